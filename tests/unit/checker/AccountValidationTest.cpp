// The account dialogs' rules: names, the SSL port switch, the slow-server
// timeout and the required fields.
#include <gtest/gtest.h>

#include "checker/AccountValidation.h"

namespace viv {
namespace {

// Builds accounts with only kind and name set, which is all the name checks read.
AccountList listOf(std::initializer_list<std::pair<AccountKind, const char*>> accounts) {
    AccountList list;
    for (const auto& [kind, name] : accounts) {
        MailAccount a;
        a.kind = kind;
        a.name = name;
        list.add(a);
    }
    return list;
}

struct NameCase {
    const char* name;
    MailboxNameProblem expected;
};

// Reserved section names match in any case. "[", "]", "=", control bytes and a leading ";" are
// refused. Leading or trailing blanks, or quotes at both ends, are bad edges, while a lone quote
// is allowed. Duplicates match in any case. A name also clashes when it equals an existing name
// plus "MSGID", because that would share an identity section.
TEST(AccountValidation, MailboxNames) {
    AccountList list = listOf({{AccountKind::Pop3, "Home"}, {AccountKind::Webmail, "web"}});
    const NameCase cases[] = {
        {"Work", MailboxNameProblem::None},
        {"", MailboxNameProblem::Empty},
        {"pop3", MailboxNameProblem::Reserved},
        {"Alarm", MailboxNameProblem::Reserved},
        {"SETTING", MailboxNameProblem::Reserved},
        {"imap", MailboxNameProblem::Reserved},
        {"WebMail", MailboxNameProblem::Reserved},
        {"pop3x", MailboxNameProblem::None},
        {"a[b", MailboxNameProblem::BadCharacter},
        {"a]b", MailboxNameProblem::BadCharacter},
        {"a=b", MailboxNameProblem::BadCharacter},
        {"a\tb", MailboxNameProblem::BadCharacter},
        {"a\nb", MailboxNameProblem::BadCharacter},
        {"a\x7f", MailboxNameProblem::BadCharacter},
        {";note", MailboxNameProblem::BadCharacter},
        {"a;b", MailboxNameProblem::None},
        {" lead", MailboxNameProblem::BadEdge},
        {"trail ", MailboxNameProblem::BadEdge},
        {"\"quoted\"", MailboxNameProblem::BadEdge},
        {"\"", MailboxNameProblem::None},
        {"in \"the\" middle", MailboxNameProblem::None},
        {"my box", MailboxNameProblem::None},
        {"\xed\x95\x9c\xea\xb8\x80", MailboxNameProblem::None},  // UTF-8 text is not a control byte
        {"home", MailboxNameProblem::Duplicate},
        {"HOME", MailboxNameProblem::Duplicate},
        {"webMSGID", MailboxNameProblem::Duplicate},  // the webmail account's identity section
        {"WEBmsgid", MailboxNameProblem::Duplicate},
        {"HomeMSGID", MailboxNameProblem::Duplicate},  // would share with a webmail "Home"
        {"HomeMSGIDx", MailboxNameProblem::None},
    };
    for (const auto& c : cases) EXPECT_EQ(checkMailboxName(c.name, list, nullptr), c.expected) << c.name;
}

// Passing the edited account lets it keep its own name in another case. The names of other
// accounts still clash.
TEST(AccountValidation, OwnNameIsNoClashWhenEditing) {
    AccountList list = listOf({{AccountKind::Pop3, "Home"}, {AccountKind::Pop3, "Work"}});
    EXPECT_EQ(checkMailboxName("home", list, &list.at(0)), MailboxNameProblem::None);
    EXPECT_EQ(checkMailboxName("work", list, &list.at(0)), MailboxNameProblem::Duplicate);
}

// The MSGID clash works in both directions: the new name plus "MSGID" equals an existing name.
TEST(AccountValidation, NameClashingWithMsgidFormOfNewName) {
    AccountList list = listOf({{AccountKind::Pop3, "boxMSGID"}});
    EXPECT_EQ(checkMailboxName("box", list, nullptr), MailboxNameProblem::Duplicate);
}

// Only the kind's own default pair is swapped: 110 and 995 for POP3, 143 and 993 for IMAP. Any
// other port, including the other kind's defaults, is kept.
TEST(AccountValidation, SslPortSwitch) {
    struct Case {
        AccountKind kind;
        bool ssl;
        int port, expected;
    };
    const Case cases[] = {
        {AccountKind::Pop3, true, 110, 995},   {AccountKind::Pop3, false, 995, 110},
        {AccountKind::Pop3, true, 2110, 2110}, {AccountKind::Pop3, false, 110, 110},
        {AccountKind::Pop3, true, 143, 143},   {AccountKind::Imap, true, 143, 993},
        {AccountKind::Imap, false, 993, 143},  {AccountKind::Imap, true, 110, 110},
        {AccountKind::Imap, false, 995, 995},
    };
    for (const auto& c : cases)
        EXPECT_EQ(portAfterSslSwitch(c.kind, c.ssl, c.port), c.expected)
            << accountSectionName(c.kind) << " ssl=" << c.ssl << " port=" << c.port;
}

// For POP3 only, a server equal to the listed host in any case raises the timeout to at least 90
// and never lowers it. A partial match or an IMAP account leaves the timeout unchanged.
TEST(AccountValidation, SlowServerTimeout) {
    struct Case {
        AccountKind kind;
        const char* server;
        int timeout, expected;
    };
    const Case cases[] = {
        {AccountKind::Pop3, "pop.hanmir.com", 50, 90},  {AccountKind::Pop3, "POP.HanMir.com", 10, 90},
        {AccountKind::Pop3, "pop.hanmir.com", 90, 90},  {AccountKind::Pop3, "pop.hanmir.com", 120, 120},
        {AccountKind::Pop3, "pop.example.com", 50, 50}, {AccountKind::Imap, "imap.hanmir.com", 50, 50},
        {AccountKind::Pop3, "hanmi", 20, 20},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timeoutAfterServerEdit(c.kind, c.server, c.timeout), c.expected)
            << c.server << " " << c.timeout;
}

// The number is the page count: one for the alarm page plus one per account. An empty list gives
// mailbox1, and two accounts give mailbox3.
TEST(AccountValidation, ProposedNameCountsTheAlarmPage) {
    AccountList list;
    EXPECT_EQ(proposedMailboxName(list), "mailbox1");
    list.add(MailAccount{});
    list.add(MailAccount{});
    EXPECT_EQ(proposedMailboxName(list), "mailbox3");
}

// Every case starts from this form, so its defaults for interval, timeout and port must already
// pass; "good pop3" expects no focus.
AccountForm goodForm(AccountKind kind) {
    AccountForm f;
    f.kind = kind;
    f.name = "new";
    f.server = "mail.test";
    f.webmailType = 0;
    f.user = "joe";
    f.password = "pw";
    return f;
}

// Each case breaks one field and expects focus on it. The rows fix these rules: webmail needs no
// user, POP3 needs no password, the interval must be 1 to 1440, the timeout 10 to 300 except for
// webmail, and the port 1 to 65535. clearName is set only for a reserved name.
TEST(AccountValidation, FormRules) {
    AccountList list = listOf({{AccountKind::Pop3, "Home"}});
    struct Case {
        const char* label;
        AccountKind kind;
        void (*change)(AccountForm&);
        FormField focus;
        bool clearName;
    };
    const Case cases[] = {
        {"good pop3", AccountKind::Pop3, [](AccountForm&) {}, FormField::None, false},
        {"good imap", AccountKind::Imap, [](AccountForm&) {}, FormField::None, false},
        {"good webmail", AccountKind::Webmail, [](AccountForm& f) { f.user.clear(); }, FormField::None,
         false},
        {"empty name", AccountKind::Pop3, [](AccountForm& f) { f.name.clear(); }, FormField::Name, false},
        {"reserved name", AccountKind::Pop3, [](AccountForm& f) { f.name = "Pop3"; }, FormField::Name, true},
        {"duplicate", AccountKind::Imap, [](AccountForm& f) { f.name = "home"; }, FormField::Name, false},
        {"bad char", AccountKind::Imap, [](AccountForm& f) { f.name = "x]"; }, FormField::Name, false},
        {"bad edge", AccountKind::Pop3, [](AccountForm& f) { f.name = "x "; }, FormField::Name, false},
        {"no server", AccountKind::Pop3, [](AccountForm& f) { f.server.clear(); }, FormField::Server, false},
        {"no type", AccountKind::Webmail, [](AccountForm& f) { f.webmailType = -1; }, FormField::Server,
         false},
        {"no user", AccountKind::Pop3, [](AccountForm& f) { f.user.clear(); }, FormField::User, false},
        {"pop3 no password", AccountKind::Pop3, [](AccountForm& f) { f.password.clear(); }, FormField::None,
         false},
        {"imap no password", AccountKind::Imap, [](AccountForm& f) { f.password.clear(); },
         FormField::Password, false},
        {"interval 0", AccountKind::Pop3, [](AccountForm& f) { f.intervalMinutes = 0; }, FormField::Interval,
         false},
        {"interval 1441", AccountKind::Webmail, [](AccountForm& f) { f.intervalMinutes = 1441; },
         FormField::Interval, false},
        {"interval 1440", AccountKind::Pop3, [](AccountForm& f) { f.intervalMinutes = 1440; },
         FormField::None, false},
        {"timeout 9", AccountKind::Pop3, [](AccountForm& f) { f.timeoutSeconds = 9; }, FormField::Timeout,
         false},
        {"timeout 301", AccountKind::Imap, [](AccountForm& f) { f.timeoutSeconds = 301; }, FormField::Timeout,
         false},
        {"webmail ignores timeout", AccountKind::Webmail, [](AccountForm& f) { f.timeoutSeconds = 0; },
         FormField::None, false},
        {"port 0", AccountKind::Pop3, [](AccountForm& f) { f.port = 0; }, FormField::Port, false},
        {"port 65536", AccountKind::Imap, [](AccountForm& f) { f.port = 65536; }, FormField::Port, false},
    };
    // A fresh form for each case keeps one case's change from leaking into the next.
    for (const auto& c : cases) {
        AccountForm f = goodForm(c.kind);
        c.change(f);
        FormCheck r = validateAccountForm(f, list, nullptr);
        EXPECT_EQ(r.focus, c.focus) << c.label;
        EXPECT_EQ(r.clearName, c.clearName) << c.label;
        // ok() must agree with the focus: it is true exactly when no field is flagged.
        EXPECT_EQ(r.ok(), c.focus == FormField::None) << c.label;
    }
}

// A timeout of 5 fails, and the message quotes the 10 to 300 bounds.
TEST(AccountValidation, RangeMessagesNameTheRange) {
    AccountForm f = goodForm(AccountKind::Pop3);
    f.timeoutSeconds = 5;
    EXPECT_EQ(validateAccountForm(f, AccountList{}, nullptr).message,
              "Please enter an integer between 10 and 300.");
}

// The form's timeout becomes waitSeconds, and doNotCheck is inverted into checkEnabled.
TEST(AccountValidation, ApplyFormCopiesTheFields) {
    AccountForm f = goodForm(AccountKind::Imap);
    f.useSsl = true;
    f.port = 993;
    f.timeoutSeconds = 120;
    f.doNotCheck = true;
    MailAccount a;
    applyAccountForm(f, a);
    EXPECT_EQ(a.kind, AccountKind::Imap);
    EXPECT_EQ(a.name, "new");
    EXPECT_EQ(a.server, "mail.test");
    EXPECT_EQ(a.password, "pw");
    EXPECT_TRUE(a.useSsl);
    EXPECT_EQ(a.port, 993);
    EXPECT_EQ(a.waitSeconds, 120);
    EXPECT_FALSE(a.checkEnabled);
}

}  // namespace
}  // namespace viv
