#pragma once
// The identities (POP3 UIDL, IMAP UID) of the mails an account has already
// seen, kept between runs in "uidl.ini": one section per account, keys "0",
// "1", ... in the order the last check examined the mails.
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/Result.h"

namespace viv {

// The identities stored in `section` of the file at `uidlPath`: keys from "0"
// upwards until the first missing or empty value. Any length is read. A
// missing or unreadable file gives an empty list.
std::vector<std::string> LoadSeenIds(const std::string& uidlPath, std::string_view section);

// Replaces the whole section with `ids` (keys "0" upwards, in order) in one
// atomic replace of the file. CR, LF and NUL inside an identifier become "?"
// so that no identifier can add a line to the file; empty identifiers are
// left out (an empty value would end the list for the reader).
Status SaveSeenIds(const std::string& uidlPath, std::string_view section,
                   const std::vector<std::string>& ids);

// An identity as it reads back from the file after SaveSeenIds: control
// characters replaced, blanks at both ends and one pair of enclosing double
// quotes removed (what the settings-file reader does to any value).
std::string storedIdentity(std::string_view id);

// The seen test: whether an identity is among the stored ones, letter case
// ignored, in constant time per lookup.
class SeenIdSet {
  public:
    SeenIdSet() = default;
    explicit SeenIdSet(const std::vector<std::string>& ids);
    bool contains(std::string_view id) const;
    size_t size() const { return ids_.size(); }

  private:
    std::unordered_set<std::string> ids_;
};

}  // namespace viv
