/*
 * Converts a MailRecord to and from its fixed 240-byte little-endian disk form, and keeps its
 * three texts as bounded char arrays. The setters go through setText and the getters through
 * getText. encode and decode put each field at a fixed offset, so bytes 225 to 227 and byte 239
 * are always zero on disk.
 */
#include "store/MailRecord.h"

#include <cstring>

namespace viv::store {

namespace {

// Clears the whole field, then copies at most N - 1 bytes, so the last byte stays NUL: a
// 25-character date put into dateText[20] keeps its first 19 characters.
template <size_t N>
void setText(char (&field)[N], std::string_view text) {
    std::memset(field, 0, N);
    size_t n = text.size() < N - 1 ? text.size() : N - 1;
    std::memcpy(field, text.data(), n);
}

template <size_t N>
std::string getText(const char (&field)[N]) {
    // strnlen stops the scan at N, so a field with no NUL yields all N bytes and nothing beyond
    // the array is read.
    return std::string(field, ::strnlen(field, N));
}

void putInt(uint8_t* p, int32_t v) {
    uint32_t u = static_cast<uint32_t>(v);
    // Least significant byte first: 0x01020304 is stored as 04 03 02 01, and a negative value
    // keeps its two's-complement bits through the unsigned cast.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t getInt(const uint8_t* p) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(p[i]) << (8 * i);
    return static_cast<int32_t>(u);
}

}  // namespace

void MailRecord::setDateText(std::string_view text) {
    setText(dateText, text);
}
void MailRecord::setParty(std::string_view text) {
    setText(party, text);
}
void MailRecord::setSubject(std::string_view text) {
    setText(subject, text);
}
std::string MailRecord::dateString() const {
    return getText(dateText);
}
std::string MailRecord::partyString() const {
    return getText(party);
}
std::string MailRecord::subjectString() const {
    return getText(subject);
}

std::array<uint8_t, MailRecord::kSize> MailRecord::encode() const {
    std::array<uint8_t, kSize> b{};
    putInt(&b[0], number);
    // Copy only up to the NUL so that bytes after it are always zero.
    std::memcpy(&b[4], dateText, ::strnlen(dateText, sizeof dateText - 1));
    std::memcpy(&b[24], party, ::strnlen(party, sizeof party - 1));
    std::memcpy(&b[124], subject, ::strnlen(subject, sizeof subject - 1));
    b[224] = hasAttachments;
    putInt(&b[228], dataOffset);
    putInt(&b[232], dataSize);
    b[236] = deleted;
    b[237] = isHtml;
    b[238] = status;
    return b;
}

MailRecord MailRecord::decode(const uint8_t* b) {
    MailRecord r;
    r.number = getInt(&b[0]);
    std::memcpy(r.dateText, &b[4], sizeof r.dateText);
    std::memcpy(r.party, &b[24], sizeof r.party);
    std::memcpy(r.subject, &b[124], sizeof r.subject);
    r.dateText[sizeof r.dateText - 1] = '\0';
    r.party[sizeof r.party - 1] = '\0';
    r.subject[sizeof r.subject - 1] = '\0';
    r.hasAttachments = b[224];
    r.dataOffset = getInt(&b[228]);
    r.dataSize = getInt(&b[232]);
    r.deleted = b[236];
    r.isHtml = b[237];
    r.status = b[238];
    return r;
}

}  // namespace viv::store
