#include "store/IdentityStore.h"

#include "base/Strings.h"
#include "platform/ProfileFile.h"

namespace viv {

std::vector<std::string> LoadSeenIds(const std::string& uidlPath, std::string_view section) {
    IniDocument ini = ProfileFile(uidlPath).read();
    std::vector<std::string> ids;
    for (size_t i = 0;; ++i) {
        std::string value = ini.getString(section, std::to_string(i));
        if (value.empty())
            break;
        ids.push_back(std::move(value));
    }
    return ids;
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
    return file.update([&](IniDocument& ini) {
        ini.removeSection(section);
        std::string rest = ini.serialize();
        if (!rest.empty() && rest.back() != '\n')
            rest += "\n";
        ini = IniDocument::parse(rest + text);
    });
}

SeenIdSet::SeenIdSet(const std::vector<std::string>& ids) {
    ids_.reserve(ids.size());
    for (const std::string& id : ids) ids_.insert(toLower(storedIdentity(id)));
}

bool SeenIdSet::contains(std::string_view id) const {
    return ids_.count(toLower(storedIdentity(id))) != 0;
}

}  // namespace viv
