/*
 * Finds, reads and merges rule files. listRuleFiles gives the loading order, readRuleFile turns
 * each path into a WebmailRule, and loadRules walks that order, either appending each rule or
 * replacing an earlier rule that has the same module_name.
 */
#include "webmail/RuleFolder.h"

#include <dirent.h>

#include <algorithm>

#include "base/Strings.h"
#include "platform/Files.h"
#include "webmail/RuleScramble.h"

namespace viv::webmail {

WebmailRule readRuleFile(const std::string& path) {
    // A file that cannot be read, or is larger than kMaxRuleFileBytes, yields an empty rule rather
    // than an error, so loadRules still adds an entry for it.
    auto bytes = readWholeFile(path, kMaxRuleFileBytes);
    if (!bytes)
        return WebmailRule();
    if (iendsWith(path, ".eru"))
        return parseRule(unscrambleRule(*bytes));
    return parseRule(*bytes);
}

std::vector<std::string> listRuleFiles(const std::string& folder) {
    std::vector<std::string> rul, eru;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(d)) {
            std::string name = e->d_name;
            // A name of four characters or fewer has nothing before a four-character extension, so
            // a file named just ".rul" is skipped.
            if (name.size() <= 4)
                continue;
            if (iendsWith(name, ".rul"))
                rul.push_back(name);
            else if (iendsWith(name, ".eru"))
                eru.push_back(name);
        }
        ::closedir(d);
    }
    auto byName = [](const std::string& a, const std::string& b) {
        std::string la = toLower(a), lb = toLower(b);
        // Names that differ only in letter case fall back to a byte comparison, so "A.rul" comes
        // before "a.rul" and the order never depends on readdir's order.
        return la != lb ? la < lb : a < b;
    };
    std::sort(rul.begin(), rul.end(), byName);
    std::sort(eru.begin(), eru.end(), byName);
    std::vector<std::string> out;
    for (const auto& n : rul) out.push_back(joinPath(folder, n));
    for (const auto& n : eru) out.push_back(joinPath(folder, n));
    return out;
}

void loadRules(const std::string& folder, std::vector<WebmailRule>& rules, bool replaceSame) {
    for (const std::string& path : listRuleFiles(folder)) {
        WebmailRule rule = readRuleFile(path);
        if (replaceSame) {
            auto same = std::find_if(rules.begin(), rules.end(),
                                     [&](const WebmailRule& r) { return r.module_name == rule.module_name; });
            // Only the first rule with the same module_name is replaced.
            if (same != rules.end()) {
                *same = std::move(rule);
                continue;
            }
        }
        rules.push_back(std::move(rule));
    }
}

}  // namespace viv::webmail
