/*
 * Checks that parseRule reads the key=value rule format, including numbered step keys, comments,
 * CRLF endings and the bounds on hostile values. It also checks how a rule folder is listed and
 * loaded, both fresh and as a reload that replaces rules by module_name. The last test checks that
 * scrambled rule text unscrambles back up to its first NUL.
 */
#include <gtest/gtest.h>

#include "testing/TempDir.h"
#include "webmail/RuleFolder.h"
#include "webmail/RuleScramble.h"
#include "webmail/WebmailRule.h"

namespace viv::webmail {
namespace {

TEST(WebmailRule, StepsAndNumberedKeysFollowFileOrder) {
    // Each before_path line starts a new step in file order, so before_path2 becomes step 0. A
    // number on another key picks the step by position, which is why before_data1 lands on step 0.
    // before_data3 has no third step to attach to.
    auto r = parseRule(
        "before_path2=http://h/two\r\n"
        "before_path1=http://h/one\n"
        "before_data1=a=1\n"
        "before_data3=x\n"
        "before_header2=X-A: 1\n"
        "before_key_find2=sid=\n"
        "login_data=id=[USER]\n"
        "login_path=http://h/l1\n"
        "login_data1=[USER]\n"
        "# before_path=x\n"
        "   #x=y\n"
        "mailbox_name=NotYet\n"
        "mail_url=http://h/list\n"
        "mailbox_name=Inbox\n"
        "mail_url2=\n"
        "mailbox_name2=Sent\n"
        "mailbox_name3=None\n"
        "key = value \n"
        "no equals sign\n"
        "item_splitter=</td>^p\n"
        "item_uid=3\n"
        "item_subject=5\n"
        "debug_mode=yes");  // no final newline
    ASSERT_EQ(r.before.size(), 2u);
    EXPECT_EQ(r.before[0].path, "http://h/two");
    EXPECT_EQ(r.before[0].data, "a=1");
    EXPECT_EQ(r.before[1].header, "X-A: 1");
    EXPECT_EQ(r.before[1].keyFind, "sid=");
    EXPECT_EQ(r.login_data, "id=[USER]");
    ASSERT_EQ(r.login.size(), 1u);
    EXPECT_EQ(r.login[0].data, "[USER]");
    // mailbox_name names the mailbox of the latest mail_url. An empty mail_url2 still makes a
    // mailbox, but mailbox_name3 has no third mailbox to name.
    ASSERT_EQ(r.mailboxes.size(), 2u);
    EXPECT_EQ(r.mailboxes[0].name, "Inbox");
    EXPECT_EQ(r.mailboxes[1].url, "");
    EXPECT_EQ(r.mailboxes[1].name, "Sent");
    // "^p" in a value stands for a newline, and fieldCount is the highest field number plus one:
    // item_subject=5 gives 6.
    EXPECT_EQ(r.item_splitter, "</td>\n");
    EXPECT_EQ(r.fieldCount, 6);
    // Only "1" turns debug_mode on; "yes" leaves it off.
    EXPECT_FALSE(r.debug_mode);
    EXPECT_TRUE(parseRule("debug_mode=1").debug_mode);
}

TEST(WebmailRule, HostileValuesAreBounded) {
    // A huge field number is capped at kMaxField, a negative one falls to -1, an overflowing count
    // clamps to the int maximum, and text that is not a number reads as 0.
    EXPECT_EQ(parseRule("item_uid=2147483647").item_uid, WebmailRule::kMaxField);
    EXPECT_EQ(parseRule("item_uid=2147483647").fieldCount, WebmailRule::kMaxField + 1);
    EXPECT_EQ(parseRule("item_uid=-99999999999").item_uid, -1);
    EXPECT_EQ(parseRule("nextpage_inc=99999999999").nextpage_inc, 2147483647);
    EXPECT_EQ(parseRule("nextpage_inc=x").nextpage_inc, 0);
    // The NUL ends the text read, so the base_url line after it is never parsed.
    EXPECT_EQ(parseRule(std::string("module_name=a\0b\nbase_url=x", 27)).base_url, "");
    std::string many;
    for (int i = 0; i < 100000; ++i) many += "before_path=http://h/\n";
    // Steps past kMaxSteps are dropped, but a 10 MiB line is kept whole.
    EXPECT_EQ(parseRule(many).before.size(), WebmailRule::kMaxSteps);
    std::string longLine = "item_start=" + std::string(10u << 20, 'x');
    EXPECT_EQ(parseRule(longLine).item_start.size(), 10u << 20);
}

TEST(RuleFolder, OrderScramblingAndReload) {
    TempDir dir;
    dir.write("b.rul", "module_name=b\nbase_url=http://b/\n");
    dir.write("A.RUL", "module_name=a\n");
    dir.write("c.Eru", scrambleRule("module_name=b\nbase_url=http://from-eru/\n"));
    dir.write("big.rul", "module_name=big\n" + std::string(kMaxRuleFileBytes, '#'));
    dir.write("notes.txt", "module_name=txt\n");
    // Only .rul and .eru files, in any letter case, are listed, in the order A.RUL, b.rul,
    // big.rul, c.Eru; notes.txt is left out.
    auto files = listRuleFiles(dir.path());
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0], dir.file("A.RUL"));
    EXPECT_EQ(files[3], dir.file("c.Eru"));
    std::vector<WebmailRule> rules;
    loadRules(dir.path(), rules, false);
    ASSERT_EQ(rules.size(), 4u);
    EXPECT_EQ(rules[2].module_name, "");  // the oversized file reads as an empty rule
    EXPECT_EQ(rules[3].base_url, "http://from-eru/");
    // A reload replaces by module_name in place: the later ".eru" wins over "b.rul".
    std::vector<WebmailRule> reloaded = {parseRule("module_name=b\n"), parseRule("module_name=zzz\n")};
    loadRules(dir.path(), reloaded, true);
    EXPECT_EQ(reloaded[0].base_url, "http://from-eru/");
    EXPECT_EQ(reloaded[1].module_name, "zzz");
    EXPECT_EQ(reloaded.size(), 4u);  // "a" and the empty one appended
}

TEST(RuleScramble, RoundTripEndsAtNul) {
    std::string text = "module_name=x\n";
    // Scrambled text differs from the input, and unscrambling stops at the first NUL.
    std::string s = scrambleRule(text);
    EXPECT_NE(s, text);
    EXPECT_EQ(unscrambleRule(s), text);
    EXPECT_EQ(unscrambleRule(scrambleRule(std::string("ab\0cd", 5))), "ab");
}

}  // namespace
}  // namespace viv::webmail
