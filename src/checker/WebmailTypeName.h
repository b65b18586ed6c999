#pragma once
// What the account code needs to know of one webmail type (one rule file):
// the name stored in an account's SERVER key and the title shown to the user.
#include <string>
#include <vector>

namespace viv {

struct WebmailTypeName {
    std::string name;
    std::string title;
};

using WebmailTypeNames = std::vector<WebmailTypeName>;

// Position of the type called `name` (ignoring ASCII case), -1 when none.
int findWebmailType(const WebmailTypeNames& types, const std::string& name);

// How a type is shown: its title, its name when the title is empty, "???"
// when the index is not a type of the list.
std::string webmailTypeTitle(const WebmailTypeNames& types, int index);

}  // namespace viv
