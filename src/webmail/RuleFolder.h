#pragma once
// Reading the rule files of the "rule" folder: every "*.rul" and then every
// "*.eru" (the extension in any letter case), each kind in name order
// ignoring case, so that which file wins is the same on every machine.
#include <string>
#include <vector>

#include "webmail/WebmailRule.h"

namespace viv::webmail {

// Rule files larger than this read as unreadable (an empty rule).
constexpr size_t kMaxRuleFileBytes = 4u << 20;

// The rule of one file; a file that cannot be read (or is too large) gives an
// empty rule. A ".eru" name (any case) is unscrambled first.
WebmailRule readRuleFile(const std::string& path);

// The paths of the rule files in folder, in loading order.
std::vector<std::string> listRuleFiles(const std::string& folder);

// Merges the files of folder into rules: a file whose module_name equals that
// of a rule already in the list replaces that rule in place (when replaceSame),
// any other is appended. At start-up replaceSame is false: every file appends.
void loadRules(const std::string& folder, std::vector<WebmailRule>& rules, bool replaceSame);

}  // namespace viv::webmail
