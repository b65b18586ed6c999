/*
 * Implements the account-dialog rules. checkMailboxName tests a name against fixed problems in a
 * set order and then against the other accounts. validateAccountForm runs that test, then the
 * field rules, and returns at the first refusal. applyAccountForm copies an accepted form into an
 * account, while portAfterSslSwitch and timeoutAfterServerEdit adjust one field after another one
 * changes.
 */
#include "checker/AccountValidation.h"

#include "base/Strings.h"

namespace viv {

namespace {

bool isMsgidFormOf(std::string_view longer, std::string_view shorter) {
    constexpr std::string_view kSuffix = "MSGID";
    // Example: longer "INBOXmsgid" and shorter "inbox" match, since 10 = 5 + 5 and both halves
    // compare without regard to case.
    return longer.size() == shorter.size() + kSuffix.size() &&
           iequals(longer.substr(0, shorter.size()), shorter) &&
           iequals(longer.substr(shorter.size()), kSuffix);
}

bool hasBadCharacter(std::string_view name) {
    // Only a leading ';' is refused; a ';' further in is allowed.
    if (!name.empty() && name.front() == ';')
        return true;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        // Bytes below 0x20 and 0x7F are the ASCII control bytes; bytes from 0x80 up pass.
        if (c == '[' || c == ']' || c == '=' || u < 0x20 || u == 0x7F)
            return true;
    }
    return false;
}

bool hasBadEdge(std::string_view name) {
    // This needs a non-empty name, which holds because checkMailboxName tests Empty first.
    if (name.front() == ' ' || name.front() == '\t' || name.back() == ' ' || name.back() == '\t')
        return true;
    // A single '"' has size 1 and does not count as a pair.
    return name.size() >= 2 && name.front() == '"' && name.back() == '"';
}

FormCheck refuse(FormField field, std::string message = {}) {
    return FormCheck{field, false, std::move(message)};
}

std::string rangeText(int lo, int hi) {
    return format("Please enter an integer between %d and %d.", lo, hi);
}

}  // namespace

bool isReservedMailboxName(std::string_view name) {
    for (std::string_view r : {"SETTING", "IMAP", "WEBMAIL", "POP3", "ALARM"})
        if (iequals(name, r))
            return true;
    return false;
}

MailboxNameProblem checkMailboxName(std::string_view name, const AccountList& list,
                                    const MailAccount* editing) {
    // The first failing test decides: "pop3" is Reserved, and a name containing '=' is
    // BadCharacter.
    if (name.empty())
        return MailboxNameProblem::Empty;
    if (isReservedMailboxName(name))
        return MailboxNameProblem::Reserved;
    if (hasBadCharacter(name))
        return MailboxNameProblem::BadCharacter;
    if (hasBadEdge(name))
        return MailboxNameProblem::BadEdge;
    for (size_t i = 0; i < list.size(); ++i) {
        const MailAccount& other = list.at(i);
        // The comparison is by address, so renaming an account to a case variant of its own name
        // passes.
        if (&other == editing)
            continue;
        if (iequals(other.name, name) || isMsgidFormOf(name, other.name) || isMsgidFormOf(other.name, name))
            return MailboxNameProblem::Duplicate;
    }
    return MailboxNameProblem::None;
}

int portAfterSslSwitch(AccountKind kind, bool sslOn, int port) {
    int plain = defaultPort(kind, false), secure = defaultPort(kind, true);
    if (kind == AccountKind::Webmail)
        return port;
    // Only a port equal to the other setting's default moves; a custom port such as 2110 stays.
    if (sslOn && port == plain)
        return secure;
    if (!sslOn && port == secure)
        return plain;
    return port;
}

int timeoutAfterServerEdit(AccountKind kind, std::string_view server, int timeoutSeconds) {
    constexpr int kSlowServerTimeout = 90;
    if (kind != AccountKind::Pop3)
        return timeoutSeconds;
    if (toLower(server).find("hanmir") == std::string::npos)
        return timeoutSeconds;
    // Example: a timeout of 60 becomes 90, while 120 stays 120.
    return timeoutSeconds < kSlowServerTimeout ? kSlowServerTimeout : timeoutSeconds;
}

std::string proposedMailboxName(const AccountList& list) {
    // With two accounts in the list this gives "mailbox3".
    return "mailbox" + std::to_string(list.size() + 1);
}

FormCheck validateAccountForm(const AccountForm& form, const AccountList& list, const MailAccount* editing) {
    switch (checkMailboxName(form.name, list, editing)) {
        case MailboxNameProblem::None:
            break;
        case MailboxNameProblem::Empty:
            return refuse(FormField::Name);
        case MailboxNameProblem::Reserved:
            // A reserved name is refused without a message, and the name is cleared.
            return FormCheck{FormField::Name, true, {}};
        case MailboxNameProblem::BadCharacter:
            return refuse(FormField::Name, "A mailbox name cannot contain [, ], = or control characters.");
        case MailboxNameProblem::BadEdge:
            return refuse(FormField::Name,
                          "A mailbox name cannot begin or end with a blank or be in quotes.");
        case MailboxNameProblem::Duplicate:
            return refuse(FormField::Name, format("A mailbox named %s already exists.", form.name.c_str()));
    }
    const bool mailServer = form.kind != AccountKind::Webmail;
    // Webmail needs a chosen type instead of server text; both refusals carry no message.
    if (mailServer ? form.server.empty() : form.webmailType < 0)
        return refuse(FormField::Server);
    if (mailServer && form.user.empty())
        return refuse(FormField::User, "Please enter the user ID.");
    if (form.kind == AccountKind::Imap && form.password.empty())
        return refuse(FormField::Password, "Please enter the password.");
    if (form.intervalMinutes < 1 || form.intervalMinutes > 1440)
        return refuse(FormField::Interval, rangeText(1, 1440));
    // Webmail is accepted here, so its timeout and port are never checked.
    if (!mailServer)
        return {};
    if (form.timeoutSeconds < MailAccount::kMinWaitSeconds ||
        form.timeoutSeconds > MailAccount::kMaxWaitSeconds)
        return refuse(FormField::Timeout,
                      rangeText(MailAccount::kMinWaitSeconds, MailAccount::kMaxWaitSeconds));
    if (form.port < 1 || form.port > 65535)
        return refuse(FormField::Port, rangeText(1, 65535));
    // A default FormCheck has focus None, which ok() reads as accepted.
    return {};
}

void applyAccountForm(const AccountForm& form, MailAccount& account) {
    account.kind = form.kind;
    account.name = form.name;
    account.user = form.user;
    account.password = form.password;
    account.intervalMinutes = form.intervalMinutes;
    account.checkEnabled = !form.doNotCheck;
    if (form.kind == AccountKind::Webmail) {
        account.webmailType = form.webmailType;
        // For webmail, server, SSL, port and wait time keep their previous values, so the stored
        // server text survives an edit.
        return;
    }
    account.server = form.server;
    account.useSsl = form.useSsl;
    account.port = form.port;
    account.waitSeconds = form.timeoutSeconds;
}

}  // namespace viv
