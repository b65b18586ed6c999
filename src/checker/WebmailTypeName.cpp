/*
 * Looks up a webmail type by name, ignoring case, and gives the text a type is shown with; both
 * functions read the same list of names and titles.
 */
#include "checker/WebmailTypeName.h"

#include "base/Strings.h"

namespace viv {

int findWebmailType(const WebmailTypeNames& types, const std::string& name) {
    for (size_t i = 0; i < types.size(); ++i)
        if (iequals(types[i].name, name))
            return static_cast<int>(i);
    return -1;
}

std::string webmailTypeTitle(const WebmailTypeNames& types, int index) {
    if (index < 0 || static_cast<size_t>(index) >= types.size())
        return "???";
    const auto& t = types[static_cast<size_t>(index)];
    return t.title.empty() ? t.name : t.title;
}

}  // namespace viv
