/*
 * Splits a To text into recipients at "," and ";", joining pieces until one holds an "@", so that
 * a display name containing a separator stays whole. Each joined piece is split into name and
 * address at the last blank, quote or '<' before its last "@". isSendableAddress only checks the
 * characters of an address.
 */
#include "proto/smtp/MailRecipient.h"

#include "base/Strings.h"

namespace viv::smtp {

namespace {

std::string without(std::string_view s, std::string_view chars) {
    std::string r;
    r.reserve(s.size());
    for (char c : s)
        if (chars.find(c) == std::string_view::npos)
            r.push_back(c);
    return r;
}

void addRecipient(std::string_view piece, RecipientList& list) {
    std::string_view p = trimView(piece);
    size_t at = p.rfind('@');
    if (at == std::string_view::npos)
        return;
    size_t found = std::string_view::npos;
    for (size_t i = at + 1; i-- > 0;) {
        char c = p[i];
        if (c == ' ' || c == '"' || c == '<') {
            found = i;
            break;
        }
    }
    MailRecipient r;
    if (found != std::string_view::npos) {
        r.name = trim(without(p.substr(0, found), "\"<>"));
        r.address = trim(without(p.substr(found + 1), "<>"));
    } else {
        // With no separator, the whole piece is the address, with its brackets and quotes removed.
        r.address = trim(without(p, "<>\""));
    }
    if (!r.address.empty())
        list.push_back(std::move(r));
}

}  // namespace

int parseRecipients(std::string_view toText, RecipientList& list) {
    list.clear();
    std::string piece;
    size_t pos = 0;
    // The <= lets an empty text, or a text ending in a separator, end with an empty last piece,
    // which adds nothing. For "Lee, Ann <a@b>", "Lee" is joined with the rest, giving the name
    // "Lee, Ann".
    while (pos <= toText.size()) {
        size_t end = toText.find_first_of(",;", pos);
        bool last = end == std::string_view::npos;
        if (last)
            end = toText.size();
        piece.append(toText.substr(pos, end - pos));
        if (piece.find('@') == std::string::npos && !last) {
            piece.push_back(toText[end]);  // a display name goes on past its separator
        } else {
            // A last piece without an "@" also reaches addRecipient, which drops it.
            addRecipient(piece, list);
            piece.clear();
        }
        pos = end + 1;
    }
    return static_cast<int>(list.size());
}

bool isSendableAddress(std::string_view address) {
    if (address.empty())
        return false;
    for (char c : address) {
        auto u = static_cast<unsigned char>(c);
        // Rejects control bytes, space, DEL and angle brackets; bytes of 0x80 and above pass.
        if (u < 0x21 || u == 0x7F || c == '<' || c == '>')
            return false;
    }
    return true;
}

}  // namespace viv::smtp
