#include "store/IdentityStore.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "base/Strings.h"
#include "platform/Files.h"
#include "platform/ProfileFile.h"
#include "store/IdentityJournal.h"

namespace viv::store {

namespace {

// The number a key "0", "1", ... stands for; -1 for any other key (the list
// is read by looking those exact names up).
long long listIndexOf(std::string_view key) {
    if (key.empty() || key.size() > 12 || (key.size() > 1 && key[0] == '0'))
        return -1;
    long long n = 0;
    for (char c : key) {
        if (c < '0' || c > '9')
            return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

}  // namespace

SeenIdLists LoadSeenIdLists(const std::string& uidlPath, std::string_view section) {
    SeenIdLists lists;
    // The section of a large mailbox holds a million lines: it is scanned in
    // place instead of being modelled as a document.
    auto text = readWholeFile(uidlPath, ProfileFile::kMaxBytes);
    if (text) {
        // A key can only count when every key below it exists, so none can
        // be larger than the number of lines: that bounds the table.
        const size_t lines = static_cast<size_t>(std::count(text->begin(), text->end(), '\n')) + 1;
        std::vector<std::string> values;
        std::vector<bool> present;
        IniDocument::forEachKey(*text, section, [&](std::string_view key, std::string value) {
            long long n = listIndexOf(key);
            if (n < 0 || static_cast<size_t>(n) >= lines)
                return;
            const size_t i = static_cast<size_t>(n);
            if (i >= values.size()) {
                values.resize(i + 1);
                present.resize(i + 1, false);
            }
            if (!present[i]) {  // the first of duplicate keys wins
                present[i] = true;
                values[i] = std::move(value);
            }
        });
        for (size_t i = 0; i < values.size() && present[i] && !values[i].empty(); ++i)
            lists.saved.push_back(std::move(values[i]));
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
    reserve(ids.size());
    for (const std::string& id : ids) add(id);
}

SeenIdSet::SeenIdSet(const std::vector<std::string>& ids, const std::vector<std::string>& more) {
    reserve(ids.size() + more.size());
    for (const std::string& id : ids) add(id);
    for (const std::string& id : more) add(id);
}

void SeenIdSet::reserve(size_t count) {
    size_t slots = 16;
    while (slots < count * 2) slots *= 2;
    slots_.assign(slots, 0);
    starts_.assign(1, 0);
    starts_.reserve(count + 1);
}

void SeenIdSet::add(const std::string& id) {
    const std::string key = toLower(storedIdentity(id));
    const size_t slot = slotOf(key);
    if (slots_[slot] != 0 || size() >= UINT32_MAX - 1)
        return;
    text_ += key;
    starts_.push_back(text_.size());
    slots_[slot] = static_cast<uint32_t>(size());
}

size_t SeenIdSet::slotOf(std::string_view key) const {
    const size_t mask = slots_.size() - 1;
    size_t slot = std::hash<std::string_view>{}(key)&mask;
    while (slots_[slot] != 0 && entry(slots_[slot] - 1) != key) slot = (slot + 1) & mask;
    return slot;
}

bool SeenIdSet::contains(std::string_view id) const {
    if (slots_.empty())
        return false;
    return slots_[slotOf(toLower(storedIdentity(id)))] != 0;
}

}  // namespace viv::store
