/*
 * Writes and reads the value of one header field. encode blanks control bytes and converts the
 * value to the mail charset with toMailCharset. It then walks the value in segments that end at
 * white space, at specials or at the closer of a quoted string, comment or angle address. Segments
 * with 8-bit bytes become encoded words, and all output passes through FoldingWriter. decode
 * undoes encoded words and, with autoFolding, unfolds line breaks; subclasses choose splitting and
 * delimiters.
 */
#include "mail/mime/FieldCoder.h"

#include "mail/mime/CharsetText.h"
#include "mail/mime/EncodedWords.h"
#include "mail/mime/MimeChars.h"
#include "mail/mime/MimeOptions.h"

namespace viv::mime {

namespace {

constexpr size_t kFoldColumn = 75;

// Appends text while counting columns; with folding on, a line that passes
// column 75 is broken with CR LF TAB before its last white space.
class FoldingWriter {
  public:
    FoldingWriter(std::string& out, bool folding) : out_(out), folding_(folding) {}

    void put(char c) {
        out_.push_back(c);
        if (!folding_)
            return;
        if (c == '\r' || c == '\n') {
            column_ = 0;
            candidate_ = std::string::npos;
            return;
        }
        // Remembers the offset in out_ of the last white space that is not at line start. The fold
        // goes in front of it, so that space begins the continuation line.
        if (isMimeWhite(c) && column_ > 0)
            candidate_ = out_.size() - 1;
        ++column_;
        if (column_ > kFoldColumn && candidate_ != std::string::npos) {
            out_.insert(candidate_, "\r\n\t");
            // The column counts the TAB plus everything from the moved space on. With a space at
            // offset 70 and 76 bytes written, the insert gives 79 bytes, and the column is 1 + 79
            // - 73 = 7.
            column_ = 1 + out_.size() - (candidate_ + 3);
            candidate_ = std::string::npos;
        }
    }
    void put(std::string_view s) {
        if (!folding_) {
            out_.append(s);
            return;
        }
        for (char c : s) put(c);
    }
    // The fold after a delimiter, written whether or not folding is on.
    void breakLine() {
        out_.append("\r\n\t");
        column_ = 1;
        candidate_ = std::string::npos;
    }

  private:
    std::string& out_;
    bool folding_;
    size_t column_ = 0;
    size_t candidate_ = std::string::npos;
};

std::string blankControlBytes(std::string_view s) {
    std::string r(s);
    for (char& c : r) {
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F)
            c = ' ';
    }
    return r;
}

}  // namespace

void FieldCoder::encode(const MimeField& field, const MimeOptions& options, std::string& out) const {
    std::string value = blankControlBytes(field.value);
    std::string charset = field.charset.empty() ? options.defaultCharset : field.charset;
    if (charset.empty() && !options.autoFolding) {
        out.append(value);
        return;
    }
    // valueInCharset marks bytes that are already in the charset, as decode leaves them, so they
    // are not converted again.
    if (!charset.empty() && !field.valueInCharset) {
        CharsetText converted = toMailCharset(value, charset);
        value = std::move(converted.bytes);
        charset = std::move(converted.charset);
    }

    FoldingWriter writer(out, options.autoFolding);
    const bool splitting = splitsAtSpecials();
    char closer = 0;  // non-zero inside a quoted string, comment or angle address
    size_t i = 0;
    const size_t n = value.size();
    while (i < n) {
        size_t start = i;
        size_t eightBit = 0;
        bool stopped = false;
        // Without splitting the whole value is one segment, so the outer loop runs once.
        if (!splitting) {
            for (; i < n; ++i) eightBit += isEightBit(value[i]);
        } else if (closer == 0) {
            for (; i < n; ++i) {
                char c = value[i];
                if (isEightBit(c)) {
                    ++eightBit;
                } else if (isMimeWhite(c) || isMimeSpecial(c)) {
                    stopped = true;
                    break;
                }
            }
        } else {
            for (; i < n; ++i) {
                char c = value[i];
                if (c == closer) {
                    stopped = true;
                    break;
                }
                // A quoted pair is taken whole, so an escaped quote does not end the quoted
                // string.
                if (closer == '"' && c == '\\' && i + 1 < n) {
                    ++i;
                    eightBit += isEightBit(value[i]);
                    continue;
                }
                eightBit += isEightBit(c);
            }
        }
        std::string_view segment(value.data() + start, i - start);
        if (eightBit > 0 && !charset.empty()) {
            // Inside a quoted string the words carry the quoted pairs as they
            // are: decoded in place they give back the same quoted string.
            std::string words;
            appendEncodedWords(segment, charset, closer == '"', words);
            writer.put(words);
        } else {
            writer.put(segment);
        }
        if (!stopped)
            break;
        char stop = value[i++];
        writer.put(stop);
        // When the stop was the closer, it is written as it is and checked neither as an opener
        // nor as a delimiter.
        if (closer != 0) {
            closer = 0;
            continue;
        }
        if (stop == '"')
            closer = '"';
        else if (stop == '(')
            closer = ')';
        else if (stop == '<')
            closer = '>';
        // The white space after a delimiter is skipped, and the CR LF TAB just written takes its
        // place.
        if (isDelimiter(stop)) {
            writer.breakLine();
            while (i < n && isMimeWhite(value[i])) ++i;
        }
    }
}

void FieldCoder::decode(std::string_view raw, const MimeOptions& options, MimeField& field) const {
    DecodedText decoded = decodeEncodedWords(raw);
    field.charset = std::move(decoded.charset);
    field.valueInCharset = !field.charset.empty();
    if (!options.autoFolding) {
        field.value = std::move(decoded.value);
        return;
    }
    std::string& v = decoded.value;
    std::string unfolded;
    unfolded.reserve(v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        bool crlf = v[i] == '\r' && i + 1 < v.size() && v[i + 1] == '\n';
        if (crlf || v[i] == '\n') {
            // Skips the break and the SP or TAB after it, writes one blank, and steps back one
            // because the for loop increments. "a\r\n\tb" becomes "a b".
            i += crlf ? 2 : 1;
            while (i < v.size() && (v[i] == ' ' || v[i] == '\t')) ++i;
            unfolded.push_back(' ');
            --i;
            continue;
        }
        unfolded.push_back(v[i]);
    }
    field.value = std::move(unfolded);
}

}  // namespace viv::mime
