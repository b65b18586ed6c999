#include "store/IdentityStore.h"

#include <iterator>

#include "base/Strings.h"
#include "platform/ProfileFile.h"
#include "store/IdentityJournal.h"

namespace viv {

SeenIdLists LoadSeenIdLists(const std::string& uidlPath, std::string_view section) {
    SeenIdLists lists;
    IniDocument ini = ProfileFile(uidlPath).read();
    for (size_t i = 0;; ++i) {
        std::string value = ini.getString(section, std::to_string(i));
        if (value.empty())
            break;
        lists.saved.push_back(std::move(value));
    }
    lists.journaled = LoadJournaledIds(identityJournalPathFor(uidlPath), section);
    return lists;
}

std::vector<std::string> LoadSeenIds(const std::string& uidlPath, std::string_view section) {
    SeenIdLists lists = LoadSeenIdLists(uidlPath, section);
    std::vector<std::string> ids = std::move(lists.saved);
    ids.insert(ids.end(), std::make_move_iterator(lists.journaled.begin()),
               std::make_move_iterator(lists.journaled.end()));
    return ids;
}

Status RememberStoredId(const std::string& uidlPath, std::string_view section, std::string_view id) {
    return AppendJournaledId(identityJournalPathFor(uidlPath), section, id);
}

namespace {
std::string withoutLineBreaks(std::string_view id) {
    std::string out(id);
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\0')
            c = '?';
    return out;
}
}  // namespace

std::string storedIdentity(std::string_view id) {
    std::string out = withoutLineBreaks(id);
    std::string_view t = trimView(out);
    if (t.size() >= 2 && t.front() == '"' && t.back() == '"')
        t = t.substr(1, t.size() - 2);
    return std::string(t);
}

Status SaveSeenIds(const std::string& uidlPath, std::string_view section,
                   const std::vector<std::string>& ids) {
    // The section is written as text and parsed once: adding thousands of
    // keys one by one would re-index the section after every key.
    std::string text = "[" + withoutLineBreaks(section) + "]\n";
    size_t key = 0;
    for (const std::string& id : ids) {
        std::string value = withoutLineBreaks(id);
        if (trimView(value).empty())
            continue;
        text += std::to_string(key++) + "=" + value + "\n";
    }
    ProfileFile file(uidlPath);
    Status saved = file.update([&](IniDocument& ini) {
        ini.removeSection(section);
        std::string rest = ini.serialize();
        if (!rest.empty() && rest.back() != '\n')
            rest += "\n";
        ini = IniDocument::parse(rest + text);
    });
    if (!saved)
        return saved;
    // The section now says what the journal said (and whatever the caller
    // chose to forget), so its lines there have served their purpose.
    return ClearJournaledIds(identityJournalPathFor(uidlPath), section);
}

SeenIdSet::SeenIdSet(const std::vector<std::string>& ids) {
    ids_.reserve(ids.size());
    for (const std::string& id : ids) ids_.insert(toLower(storedIdentity(id)));
}

SeenIdSet::SeenIdSet(const std::vector<std::string>& ids, const std::vector<std::string>& more) {
    ids_.reserve(ids.size() + more.size());
    for (const std::string& id : ids) ids_.insert(toLower(storedIdentity(id)));
    for (const std::string& id : more) ids_.insert(toLower(storedIdentity(id)));
}

bool SeenIdSet::contains(std::string_view id) const {
    return ids_.count(toLower(storedIdentity(id))) != 0;
}

}  // namespace viv
