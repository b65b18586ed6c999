#pragma once
// One 240-byte entry of a mailbox index file: where a mail lies in the data
// file and the texts the mailbox list shows. Little-endian on disk.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace viv::store {

struct MailRecord {
    static constexpr size_t kSize = 240;
    static constexpr uint8_t kStatusUnread = 2;
    static constexpr uint8_t kStatusImported = 3;  // unread, plus the bit every imported mail carries

    int32_t number = 0;
    char dateText[20]{};
    char party[100]{};
    char subject[100]{};
    uint8_t hasAttachments = 0;
    int32_t dataOffset = 0;
    int32_t dataSize = 0;
    uint8_t deleted = 0;
    uint8_t isHtml = 0;
    uint8_t status = 0;

    // Texts cut to the field's size less one; always NUL-terminated.
    void setDateText(std::string_view text);
    void setParty(std::string_view text);
    void setSubject(std::string_view text);
    std::string dateString() const;
    std::string partyString() const;
    std::string subjectString() const;
    bool isDeleted() const { return deleted != 0; }

    // The 240 bytes as stored: texts zero-filled after their NUL, padding zero.
    std::array<uint8_t, kSize> encode() const;
    // Reads 240 bytes from an untrusted file. The last byte of each text
    // field is forced to NUL; numbers are taken as they are (callers check
    // offsets against the data file before using them).
    static MailRecord decode(const uint8_t* bytes);
};

}  // namespace viv::store
