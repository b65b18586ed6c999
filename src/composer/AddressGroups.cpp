/*
 * Maps address book groups between the names kept in the settings and the indexes stored in book
 * entries, and builds recipient texts for the To box. readGroups fills the list the other group
 * functions index into, and saveAddressRows turns dialog rows into entries for saveAddressBook.
 */
#include "composer/AddressGroups.h"

#include "base/Strings.h"

namespace viv::composer {

std::vector<std::string> readGroups(ProfileFile& settings) {
    IniDocument ini = settings.read();
    std::vector<std::string> groups;
    // Keys are read from 0 upward and the first gap ends the list, so GroupStr0, GroupStr1 and
    // GroupStr3 give two groups.
    for (int i = 0;; ++i) {
        std::string name = ini.getString("Group", format("GroupStr%d", i));
        if (name.empty())
            break;
        groups.push_back(name);
    }
    if (groups.empty()) {
        groups.push_back("friend");
        (void)settings.writeString("Group", "GroupStr0", std::string_view("friend"));
    }
    return groups;
}

int addGroup(ProfileFile& settings, const std::vector<std::string>& groups, const std::string& name) {
    // The new index is the current list size, so the caller must append the name to its own list
    // afterwards to keep the two aligned.
    int index = static_cast<int>(groups.size());
    (void)settings.writeString("Group", format("GroupStr%d", index), std::string_view(name));
    return index;
}

std::string groupNameFor(int32_t index, const std::vector<std::string>& groups) {
    if (groups.empty())
        return {};
    if (index < 0 || static_cast<size_t>(index) >= groups.size())
        return groups[0];
    return groups[static_cast<size_t>(index)];
}

int32_t groupIndexFor(const std::string& name, const std::vector<std::string>& groups) {
    // The loop never stops early. With groups {a, b, a}, "a" gives 2 and "c" gives 0.
    int32_t found = 0;
    for (size_t i = 0; i < groups.size(); ++i) {
        if (groups[i] == name)
            found = static_cast<int32_t>(i);
    }
    return found;
}

std::string recipientText(const std::string& name, const std::string& address) {
    if (!name.empty() && !address.empty())
        return name + " <" + address + ">";
    return name.empty() ? address : name;
}

std::vector<std::string> recipientTexts(const std::vector<AddressEntry>& chosen) {
    std::vector<std::string> out;
    for (const auto& e : chosen) {
        std::string t = recipientText(e.name, e.address);
        if (!t.empty())
            out.push_back(t);
    }
    return out;
}

std::string appendRecipients(const std::string& to, const std::vector<std::string>& texts) {
    std::string out = to;
    for (const auto& t : texts) {
        // A separator is added only when the box is not empty, so adding two texts to an empty box
        // gives "a, b" with no leading comma.
        if (!out.empty())
            out += ", ";
        out += t;
    }
    return out;
}

Status saveAddressRows(const std::string& folder, const std::vector<AddressRow>& rows,
                       const std::vector<std::string>& groups) {
    std::vector<AddressEntry> entries;
    for (const auto& r : rows)
        entries.push_back(AddressEntry{r.name, r.address, groupIndexFor(r.group, groups)});
    return saveAddressBook(folder, entries);
}

}  // namespace viv::composer
