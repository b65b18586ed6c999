/*
 * Moves addresses between the book and line-based text files. importText splits a file into lines,
 * parseAddressLine turns each line into an entry, and appendAddresses adds them all in one open of
 * the book. exportText writes the book's entries back out as lines.
 */
#include "composer/AddressImport.h"

#include "base/Strings.h"
#include "platform/Files.h"

namespace viv::composer {

namespace {

constexpr size_t kMaxLine = 1023;
constexpr size_t kMaxFile = 64u << 20;

bool isSeparator(char c) {
    return c == ',' || c == '\t';
}

std::string cleanField(std::string_view f) {
    while (!f.empty() && (f.back() == '\r' || f.back() == '\n' || f.back() == ' ')) f.remove_suffix(1);
    return std::string(f);
}

bool hasControl(const std::string& f) {
    for (unsigned char c : f) {
        if (c < 0x20 || c == 0x7F)
            return true;
    }
    return false;
}

bool looksLikeAddress(const std::string& f) {
    size_t at = f.find('@');
    return at != std::string::npos && at > 0 && f.find(' ') == std::string::npos;
}

}  // namespace

std::optional<AddressEntry> parseAddressLine(std::string_view line) {
    size_t sep = line.size();
    // Starting at index 1 keeps a separator in the first byte inside the first field: ",a@b" has
    // no separator after it, so the whole text ",a@b" is the address and the name is empty.
    for (size_t i = 1; i < line.size(); ++i) {
        if (isSeparator(line[i])) {
            sep = i;
            break;
        }
    }
    std::string first = cleanField(line.substr(0, sep));
    std::string second;
    if (sep < line.size()) {
        size_t start = sep;
        while (start < line.size() && isSeparator(line[start])) ++start;
        size_t end = start;
        while (end < line.size() && !isSeparator(line[end])) ++end;
        second = cleanField(line.substr(start, end - start));
    }
    if (hasControl(first) || hasControl(second))
        return std::nullopt;
    if (looksLikeAddress(first))
        return AddressEntry{second, first, 0};
    if (looksLikeAddress(second))
        return AddressEntry{first, second, 0};
    return std::nullopt;
}

Result<std::string> importText(const std::string& folder, const std::string& textPath) {
    Result<std::string> text = readWholeFile(textPath, kMaxFile);
    if (!text)
        return makeError(text.error().code, format("Could not open the file %s.", textPath.c_str()),
                         ErrorKind::LocalFile);
    std::vector<AddressEntry> entries;
    std::string_view rest = *text;
    while (!rest.empty()) {
        // Lines are taken at most 1023 bytes at a time, as a line reader with
        // a fixed buffer would.
        size_t lf = rest.find('\n');
        // A line keeps its LF, which cleanField strips. A longer line is split into 1023-byte
        // pieces, each parsed on its own, so a 1500-byte line gives pieces of 1023 and 477.
        size_t len = lf == std::string_view::npos ? rest.size() : lf + 1;
        if (len > kMaxLine)
            len = kMaxLine;
        if (auto e = parseAddressLine(rest.substr(0, len)))
            entries.push_back(*e);
        rest.remove_prefix(len);
    }
    // All entries go to the book in one call; an empty file still opens the book and yields "0
    // item(s) added.".
    Result<int> added = appendAddresses(folder, entries);
    if (!added)
        return added.error();
    return format("%d item(s) added.", *added);
}

Status exportText(const std::string& folder, const std::string& textPath) {
    Result<std::vector<AddressEntry>> entries = readAddressBook(folder);
    if (!entries)
        return entries.error();
    bool csv = iendsWith(textPath, ".csv");
    std::string out;
    // Names and addresses are written without quoting or escaping, one entry per CR LF line.
    for (const auto& e : *entries) out += e.name + (csv ? "," : "\t") + e.address + "\r\n";
    Status st = writeFileAtomically(textPath, out, 0644);
    if (!st)
        return makeError(st.error().code, format("Could not write the file %s.", textPath.c_str()),
                         ErrorKind::LocalFile);
    return Status::success();
}

Status importWab() {
    return makeError(0, "Could not read Outlook Addressbook.", ErrorKind::LocalFile);
}

}  // namespace viv::composer
