// The rows a page shows for each MailCheckType: which of the check's mails,
// in the check's order, and the check result left empty.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "checker/CheckerSettings.h"
#include "checker/ListRebuild.h"
#include "checker/MailListItem.h"

namespace viv {
namespace {

TEST(ListRebuildKeepsCheckOrder, RowsForEveryCheckType) {
    struct Case {
        MailCheckType type;
        std::string shown;
    } cases[] = {
        {MailCheckType::CountOnly, ""},
        {MailCheckType::NewMail, "a c e "},
        {MailCheckType::AllMail, "a b c d e "},
        {static_cast<MailCheckType>(7), "a b c d e "},  // any other value lists every mail
    };
    for (const Case& c : cases) {
        std::vector<MailListItem> result(5);
        const char* subjects[] = {"a", "b", "c", "d", "e"};
        for (size_t i = 0; i < result.size(); ++i) {
            result[i].subject = subjects[i];
            result[i].uid = std::string("uid-") + subjects[i];
            result[i].isNew = i % 2 == 0;
        }
        const std::vector<MailListItem> before = result;
        std::vector<MailListItem> rows = rebuildList(result, c.type);
        std::string shown;
        for (const MailListItem& row : rows) {
            shown += row.subject + " ";
            // The whole row, not only its subject, is the check's.
            EXPECT_EQ(row, before[row.subject[0] - 'a']) << row.subject;
        }
        EXPECT_EQ(shown, c.shown) << static_cast<int>(c.type);
        EXPECT_TRUE(result.empty()) << static_cast<int>(c.type);
    }
}

}  // namespace
}  // namespace viv
