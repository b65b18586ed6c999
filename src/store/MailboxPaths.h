#pragma once
// Names of mailbox file pairs: an index ".hdx" and a data ".hdb" with one stem.
#include <string>
#include <string_view>
#include <vector>

namespace viv::store {

enum class MailboxKind { Inbox = 2, Outbox = 3, User = 4 };

inline constexpr const char* kInboxStem = "hinbox";
inline constexpr const char* kOutboxStem = "houtbox";
inline constexpr const char* kNotAMailbox = "This is not an Vivorizud mailbox!";
// An index whose count is negative, or whose records point past the end of
// the data file (or at a missing one): appending would pair old records with
// new bytes, so nothing is written until the pair is repaired.
inline constexpr const char* kDamagedMailbox =
    "The mailbox is damaged. Repair it first (\"Repair Mailbox...\").";

// The index path of a pair given by either of its paths: the last letter
// becomes "x", keeping its case ("box.HDB" -> "box.HDX").
std::string indexPathOf(const std::string& path);
// The data path: the last letter becomes "b" in the case of the index's
// extension; when that file does not exist but one with the other case of the
// extension does, that one (names are case-sensitive here).
std::string dataPathOf(const std::string& path);

// Inbox for "hinbox.hdx", Outbox for "houtbox.hdx" (any case), else User.
MailboxKind mailboxKindOf(const std::string& indexPath);
// The file name without folder and extension.
std::string stemOf(const std::string& path);
// "Inbox", "Outbox" or the stem.
std::string displayNameOf(const std::string& indexPath);

// The index path in `folder` for a name shown to the user: "Inbox" and
// "Outbox" stand for the system's two boxes, anything else is a stem.
std::string mailboxPathFor(const std::string& folder, std::string_view displayName);

// "Inbox", "Outbox", then the stems of the other ".hdx" files of `folder`
// (sorted), never "hinbox"/"houtbox" in any case.
std::vector<std::string> listMailboxes(const std::string& folder);

// Whether a user may name a new mailbox so: not empty, at most 200 bytes, no
// "/", no "..", no control characters nor \ : * ? " < > |, not the stem of
// the Inbox or the Outbox in any case, not "Inbox" or "Outbox".
bool isValidMailboxName(std::string_view name);

}  // namespace viv::store
