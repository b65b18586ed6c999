#pragma once
// Address book groups (section "Group" of skyquill.ini, keys "GroupStr%d")
// and the recipient texts of chosen entries.
#include <string>
#include <vector>

#include "composer/AddressBookFile.h"
#include "platform/ProfileFile.h"

namespace viv::composer {

// The group names in order, up to the first missing or empty key; an empty
// list is created as "friend" (written as GroupStr0).
std::vector<std::string> readGroups(ProfileFile& settings);
// Appends a group as the next "GroupStr%d"; returns its index.
int addGroup(ProfileFile& settings, const std::vector<std::string>& groups, const std::string& name);
// The name shown for an entry's group index; an index outside the list is group 0.
std::string groupNameFor(int32_t index, const std::vector<std::string>& groups);
// The index stored for a row's group text: the last group of that name, else 0.
int32_t groupIndexFor(const std::string& name, const std::vector<std::string>& groups);

// "name <address>", the name alone, the address alone, or empty.
std::string recipientText(const std::string& name, const std::string& address);
// The recipient texts of the chosen entries, empty ones left out.
std::vector<std::string> recipientTexts(const std::vector<AddressEntry>& chosen);
// The To box after adding texts: joined with ", " to what is there.
std::string appendRecipients(const std::string& to, const std::vector<std::string>& texts);

struct AddressRow {
    std::string name;
    std::string address;
    std::string group;
};
// Saves the dialog's rows in list order (group text to index as above).
Status saveAddressRows(const std::string& folder, const std::vector<AddressRow>& rows,
                       const std::vector<std::string>& groups);

}  // namespace viv::composer
