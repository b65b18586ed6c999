// Loading accounts from settings text: the kinds' rules, defaults and the
// entries that are dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Scramble.h"
#include "checker/AccountStore.h"

namespace viv {
namespace {

// daum loads as webmail type 0 and notitle as type 1; a server not in this list gets type -1. The
// empty title of notitle is there to test the fallback to the type's own name.
const WebmailTypeNames kTypes = {{"daum", "Daum Mail"}, {"notitle", ""}};

// One loaded account as a line, so a case lists what it expects compactly.
std::string describe(const MailAccount& a) {
    // Joins the fields with '|': section name, name, server, user, password, interval and on/off.
    // The password is the loaded value, so a scrambled PASSWORD0 appears here in clear.
    std::string s = std::string(accountSectionName(a.kind)) + "|" + a.name + "|" + a.server + "|" + a.user +
                    "|" + a.password + "|" + std::to_string(a.intervalMinutes) + "|" +
                    (a.checkEnabled ? "on" : "off");
    // Webmail lines end with the type index alone, so no case checks SSL, port or wait for
    // webmail.
    if (a.kind == AccountKind::Webmail)
        return s + "|type=" + std::to_string(a.webmailType);
    // The wait gets an "s" suffix, and "acceptcert" is appended only when it is set, so its
    // absence means false.
    return s + "|" + (a.useSsl ? "ssl" : "plain") + "|" + std::to_string(a.port) + "|" +
           std::to_string(a.waitSeconds) + "s" + (a.acceptCert ? "|acceptcert" : "");
}

// Lines come out in the list's order, not the file's order: the KindOrder case shows WEBMAIL, then
// POP3, then IMAP, even though the text lists IMAP first.
std::vector<std::string> load(const std::string& text) {
    AccountList list;
    loadAccounts(IniDocument::parse(text), kTypes, list);
    std::vector<std::string> out;
    for (size_t i = 0; i < list.size(); ++i) out.push_back(describe(list.at(i)));
    return out;
}

// A complete POP3 entry 0 with the given extra lines.
std::string pop3(const std::string& section, const std::string& extra, const std::string& interval = "5") {
    // Builds one section with COUNT=1 and a complete entry 0. The password is
    // scramblePassword("pw"), so every expected line shows "pw". The extra lines land in the same
    // section after INTERVAL0, and the section argument lets the same text serve IMAP.
    return "[" + section +
           "]\nCOUNT=1\nMAILBOX0=box\nSERVER0=mail.test\nUSER0=joe\nPASSWORD0=" + scramblePassword("pw") +
           "\nINTERVAL0=" + interval + "\n" + extra;
}

struct LoadCase {
    const char* name;
    std::string ini;
    std::vector<std::string> expected;
};

// Each LoadCase becomes its own test. The lambda passed to INSTANTIATE_TEST_SUITE_P names each
// test after the case, so case names must stay unique and use only letters, digits and
// underscores.
class AccountLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(AccountLoad, Loads) {
    EXPECT_EQ(load(GetParam().ini), GetParam().expected);
}

// The rules these rows fix are as follows. A port of 0 or one outside 1 to 65535 falls back to the
// kind's default: 110 or 143, or 995 or 993 with SSL. A wait above 300 is read as milliseconds, so
// 50000 becomes 50s and 301 becomes 0s, which is raised to 10. A negative wait also becomes 10,
// and a huge one is capped at 300. POP3 and IMAP entries are dropped when the interval is missing
// or not positive, while webmail gets 10. A dropped entry does not shift the indexes read for
// later ones.
INSTANTIATE_TEST_SUITE_P(
    Cases, AccountLoad,
    ::testing::Values(
        LoadCase{"Empty", "", {}},
        LoadCase{"Pop3Defaults", pop3("POP3", ""), {"POP3|box|mail.test|joe|pw|5|on|plain|110|50s"}},
        LoadCase{"ImapDefaults", pop3("IMAP", ""), {"IMAP|box|mail.test|joe|pw|5|on|plain|143|50s"}},
        LoadCase{"Pop3SslPortZero",
                 pop3("POP3", "USESSL0=1\nPORT0=0\n"),
                 {"POP3|box|mail.test|joe|pw|5|on|ssl|995|50s"}},
        LoadCase{"ImapSslPortZero",
                 pop3("IMAP", "USESSL0=1\nPORT0=0\n"),
                 {"IMAP|box|mail.test|joe|pw|5|on|ssl|993|50s"}},
        LoadCase{"PortKept", pop3("POP3", "PORT0=1100\n"), {"POP3|box|mail.test|joe|pw|5|on|plain|1100|50s"}},
        LoadCase{"PortTooLargeTakesSslDefault",
                 pop3("POP3", "USESSL0=1\nPORT0=70000\n"),
                 {"POP3|box|mail.test|joe|pw|5|on|ssl|995|50s"}},
        LoadCase{"PortNegativeTakesDefault",
                 pop3("IMAP", "PORT0=-5\n"),
                 {"IMAP|box|mail.test|joe|pw|5|on|plain|143|50s"}},
        LoadCase{"WaitInMilliseconds",
                 pop3("POP3", "WAITTIME0=50000\n"),
                 {"POP3|box|mail.test|joe|pw|5|on|plain|110|50s"}},
        LoadCase{"Wait300Stays",
                 pop3("POP3", "WAITTIME0=300\n"),
                 {"POP3|box|mail.test|joe|pw|5|on|plain|110|300s"}},
        LoadCase{"Wait301ClampedUp",
                 pop3("POP3", "WAITTIME0=301\n"),
                 {"POP3|box|mail.test|joe|pw|5|on|plain|110|10s"}},
        LoadCase{"WaitNegativeClamped",
                 pop3("POP3", "WAITTIME0=-7\n"),
                 {"POP3|box|mail.test|joe|pw|5|on|plain|110|10s"}},
        LoadCase{"WaitHugeClamped",
                 pop3("POP3", "WAITTIME0=99999999999\n"),
                 {"POP3|box|mail.test|joe|pw|5|on|plain|110|300s"}},
        LoadCase{"CheckOffAndAcceptCert",
                 pop3("IMAP", "CHECK0=0\nACCEPTCERT0=1\n"),
                 {"IMAP|box|mail.test|joe|pw|5|off|plain|143|50s|acceptcert"}},
        LoadCase{"Pop3EmptyPasswordLoads",
                 "[POP3]\nCOUNT=1\nMAILBOX0=b\nSERVER0=s\nUSER0=u\nINTERVAL0=3\n",
                 {"POP3|b|s|u||3|on|plain|110|50s"}},
        LoadCase{
            "ImapEmptyPasswordDropped", "[IMAP]\nCOUNT=1\nMAILBOX0=b\nSERVER0=s\nUSER0=u\nINTERVAL0=3\n", {}},
        LoadCase{"IntervalMissingDropped", "[POP3]\nCOUNT=1\nMAILBOX0=b\nSERVER0=s\nUSER0=u\n", {}},
        LoadCase{"IntervalZeroDropped", pop3("POP3", "", "0"), {}},
        LoadCase{"IntervalNegativeDropped",
                 "[IMAP]\nCOUNT=1\nMAILBOX0=b\nSERVER0=s\nUSER0=u\nPASSWORD0=41\n"
                 "INTERVAL0=-3\n",
                 {}},
        LoadCase{"MissingFieldsDropEntryKeepIndex",
                 "[POP3]\nCOUNT=3\nMAILBOX0=a\nSERVER0=s\nUSER0=u\nINTERVAL0=1\n"
                 "MAILBOX1=b\nUSER1=u\nINTERVAL1=1\n"  // no server
                 "MAILBOX2=c\nSERVER2=s\nUSER2=u\nINTERVAL2=2\n",
                 {"POP3|a|s|u||1|on|plain|110|50s", "POP3|c|s|u||2|on|plain|110|50s"}},
        LoadCase{"CountLimitsEntries",
                 "[POP3]\nCOUNT=1\nMAILBOX0=a\nSERVER0=s\nUSER0=u\nINTERVAL0=1\n"
                 "MAILBOX1=b\nSERVER1=s\nUSER1=u\nINTERVAL1=1\n",
                 {"POP3|a|s|u||1|on|plain|110|50s"}},
        LoadCase{"WebmailKnownType",
                 "[WEBMAIL]\nCOUNT=1\nMAILBOX0=w\nSERVER0=DAUM\nUSER0=u\n",
                 {"WEBMAIL|w|DAUM|u||10|on|type=0"}},
        LoadCase{"WebmailEmptyNameTakesTitle",
                 "[WEBMAIL]\nCOUNT=1\nSERVER0=daum\n",
                 {"WEBMAIL|Daum Mail|daum|||10|on|type=0"}},
        LoadCase{"WebmailEmptyNameUntitledTakesName",
                 "[WEBMAIL]\nCOUNT=1\nSERVER0=notitle\n",
                 {"WEBMAIL|notitle|notitle|||10|on|type=1"}},
        LoadCase{"WebmailUnknownTypeKept",
                 "[WEBMAIL]\nCOUNT=1\nSERVER0=gone\nINTERVAL0=0\nCHECK0=0\n",
                 {"WEBMAIL|???|gone|||10|off|type=-1"}},
        LoadCase{"WebmailNegativeInterval",
                 "[WEBMAIL]\nCOUNT=1\nMAILBOX0=w\nSERVER0=daum\nINTERVAL0=-1\n",
                 {"WEBMAIL|w|daum|||10|on|type=0"}},
        LoadCase{"KindOrder",
                 "[IMAP]\nCOUNT=1\nMAILBOX0=i\nSERVER0=s\nUSER0=u\nPASSWORD0=41\nINTERVAL0=1\n"
                 "[POP3]\nCOUNT=1\nMAILBOX0=p\nSERVER0=s\nUSER0=u\nINTERVAL0=1\n"
                 "[WEBMAIL]\nCOUNT=1\nMAILBOX0=w\nSERVER0=daum\n",
                 {"WEBMAIL|w|daum|||10|on|type=0", "POP3|p|s|u||1|on|plain|110|50s",
                  "IMAP|i|s|u|A|1|on|plain|143|50s"}},
        LoadCase{"HugeCountBoundedByKeys",
                 "[WEBMAIL]\nCOUNT=2000000000\nSERVER0=daum\n",
                 // COUNT and SERVER0 are the only keys: at most two entries.
                 {"WEBMAIL|Daum Mail|daum|||10|on|type=0", "WEBMAIL|???||||10|on|type=-1"}},
        LoadCase{"NegativeCount", "[WEBMAIL]\nCOUNT=-4\nSERVER0=daum\n", {}},
        LoadCase{"ReservedAndOddNamesStillLoad",
                 "[POP3]\nCOUNT=2\nMAILBOX0=Alarm\nSERVER0=s\nUSER0=u\nINTERVAL0=1\n"
                 "MAILBOX1=a=b\nSERVER1=s\nUSER1=u\nINTERVAL1=1\n",
                 {"POP3|Alarm|s|u||1|on|plain|110|50s", "POP3|a=b|s|u||1|on|plain|110|50s"}}),
    [](const ::testing::TestParamInfo<LoadCase>& c) { return std::string(c.param.name); });

// Timer ids start at 7 and page indexes at 1, both following list order. The period is the
// interval in minutes times 60000, so 5 minutes gives 300000 ms.
TEST(AccountLoad, TimerIdsAndPagesFollowListOrder) {
    AccountList list;
    loadAccounts(IniDocument::parse(pop3("POP3", "") + pop3("IMAP", "")), kTypes, list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.at(0).timerId, 7);
    EXPECT_EQ(list.at(1).timerId, 8);
    EXPECT_EQ(list.at(0).pageIndex, 1);
    EXPECT_EQ(list.at(1).pageIndex, 2);
    EXPECT_EQ(list.at(0).timerPeriodMs(), 5 * 60000);
}

// The interval is capped at 2147483647 minutes. Times 60000 that is about 1.29e14 ms, which does
// not fit in 32 bits, so timerPeriodMs must compute in 64 bits.
TEST(AccountLoad, HugeIntervalGivesA64BitPeriod) {
    AccountList list;
    loadAccounts(IniDocument::parse(pop3("POP3", "", "99999999999")), kTypes, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.at(0).intervalMinutes, 2147483647);
    EXPECT_EQ(list.at(0).timerPeriodMs(), 2147483647LL * 60000);
}

// The COLUMN text is stored as it stands, including an empty middle field; it is not parsed into
// numbers.
TEST(AccountLoad, ColumnTextKept) {
    AccountList list;
    loadAccounts(IniDocument::parse(pop3("POP3", "COLUMN0=120,,110\n")), kTypes, list);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list.at(0).columnWidths, "120,,110");
}

}  // namespace
}  // namespace viv
