#pragma once
// One row of a check result: what the report list shows for a mail, the
// values its Date and Size columns sort by, and how the actions find it again
// on the server.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>

namespace viv {

// A row's state as the list carries it; every row the core makes is Normal.
enum class MailRowState : int { Normal = 0 };

// The small picture in front of a row; the numbers are the image indices.
enum class MailRowImage : int { New = 0, Seen = 1, NewWithAttachments = 2, SeenWithAttachments = 3 };

struct MailListItem {
    std::string from;      // decoded From header
    std::string subject;   // decoded Subject header
    std::string dateText;  // formatted for the list ("hh:mm:ss" today, else "yyyy.mm.dd")
    std::string sizeText;  // formatted for the list ("1023", "1.0K", "1.0M")
    // The moment dateText shows; none when the mail has no date at all (or a
    // site's date text cannot be read), which sorts as older than any date.
    std::optional<std::time_t> date;
    // The size in bytes sizeText shows; none when a site's size text cannot
    // be read, which sorts as smaller than any size.
    std::optional<int64_t> sizeBytes;
    int64_t number = 0;  // message number on the server, 1-based
    int mailbox = 0;     // webmail: the rule mailbox whose pages listed it
    std::string uid;     // identity on the server; empty for POP3 without UIDL
    bool hasAttachments = false;
    MailRowState state = MailRowState::Normal;
    bool isNew = false;

    bool operator==(const MailListItem&) const = default;
};

}  // namespace viv
