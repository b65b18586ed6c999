#pragma once
// The identities (POP3 UIDL, IMAP UID) of the mails an account has already
// seen, kept between runs in "uidl.ini": one section per account, keys "0",
// "1", ... in the order the last check examined the mails. Identities of
// mails stored since the section was last written wait in the journal beside
// it (IdentityJournal.h) and count as seen too.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"

namespace viv::store {

// The identities stored in `section` of the file at `uidlPath`: keys from "0"
// upwards until the first missing or empty value, then those journaled for
// the section. Any length is read. A missing or unreadable file gives an
// empty list.
std::vector<std::string> LoadSeenIds(const std::string& uidlPath, std::string_view section);

// The same, kept apart: what uidl.ini holds and what only the journal does.
struct SeenIdLists {
    std::vector<std::string> saved;
    std::vector<std::string> journaled;
};
SeenIdLists LoadSeenIdLists(const std::string& uidlPath, std::string_view section);

// Makes `id` count as seen for `section` from now on, durably, without
// rewriting uidl.ini: it is appended to the journal and flushed to the disk.
Status RememberStoredId(const std::string& uidlPath, std::string_view section, std::string_view id);

// Replaces the whole section with `ids` (keys "0" upwards, in order) in one
// atomic replace of the file, then drops the section's journal lines. CR, LF and NUL inside an identifier
// become "?" so that no identifier can add a line to the file; empty identifiers are left out (an empty value
// would end the list for the reader).
Status SaveSeenIds(const std::string& uidlPath, std::string_view section,
                   const std::vector<std::string>& ids);

// An identity as it reads back from the file after SaveSeenIds: control
// characters replaced, blanks at both ends and one pair of enclosing double
// quotes removed (what the settings-file reader does to any value).
std::string storedIdentity(std::string_view id);

// The seen test: whether an identity is among the stored ones, letter case
// ignored, in constant time per lookup. A mailbox may hold a million mails,
// so the identities sit in one block of text with an open-addressed table of
// their positions rather than one heap string each.
class SeenIdSet {
  public:
    SeenIdSet() = default;
    explicit SeenIdSet(const std::vector<std::string>& ids);
    SeenIdSet(const std::vector<std::string>& ids, const std::vector<std::string>& more);
    bool contains(std::string_view id) const;
    size_t size() const { return starts_.empty() ? 0 : starts_.size() - 1; }

  private:
    void reserve(size_t count);
    void add(const std::string& id);
    // Slot of `key` (stored form, lower case): the one holding it, or the
    // empty one where it would go.
    size_t slotOf(std::string_view key) const;
    std::string_view entry(size_t index) const {
        return std::string_view(text_).substr(starts_[index], starts_[index + 1] - starts_[index]);
    }

    std::string text_;             // every identity, one after the other
    std::vector<size_t> starts_;   // entry i is text_[starts_[i], starts_[i + 1])
    std::vector<uint32_t> slots_;  // 0 empty, else entry index + 1
};

}  // namespace viv::store
