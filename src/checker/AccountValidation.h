#pragma once
// The rules of the account dialogs as plain functions: the dialogs call them
// and only move the focus, clear a field or show the message they return.
#include <string>
#include <string_view>

#include "checker/AccountList.h"

namespace viv {

// SETTING, IMAP, WEBMAIL, POP3 or ALARM, ignoring ASCII case: section names of
// the settings file, which a mailbox may not take.
bool isReservedMailboxName(std::string_view name);

enum class MailboxNameProblem { None, Empty, Reserved, BadCharacter, BadEdge, Duplicate };

// Whether `name` may be given to an account. `editing` is the account being
// changed (its own current name is no clash) or nullptr when adding.
// BadCharacter: "[", "]", "=", a control byte, or a leading ";" (the name is
// a section name in uidl.ini and a key in WEBPAGE, where these would break the
// line or turn it into a comment). BadEdge: a blank at either end, or a pair
// of enclosing double quotes, which the settings file drops on reading, so the
// name would come back different. Duplicate: equal, ignoring case, to another
// account's name, or one of the two is the other followed by "MSGID" (the
// identity section of a webmail account), so two accounts never share an
// identity section.
MailboxNameProblem checkMailboxName(std::string_view name, const AccountList& list,
                                    const MailAccount* editing);

// The port after "Use secure connection (SSL)" is switched: 110<->995 for
// POP3, 143<->993 for IMAP; any other port is left alone.
int portAfterSslSwitch(AccountKind kind, bool sslOn, int port);

// POP3 only: a server whose lower-cased name contains "hanmir" needs at least
// 90 seconds, so a smaller timeout is raised to 90. Otherwise unchanged.
int timeoutAfterServerEdit(AccountKind kind, std::string_view server, int timeoutSeconds);

// The name proposed for a new account: "mailbox<number of report pages>",
// counting the alarm page, so the first account is "mailbox1".
std::string proposedMailboxName(const AccountList& list);

// What an account dialog holds when OK is pressed.
struct AccountForm {
    AccountKind kind = AccountKind::Pop3;
    std::string name;
    std::string server;    // POP3 and IMAP
    int webmailType = -1;  // webmail: the chosen type, -1 when none
    std::string user;
    std::string password;
    int intervalMinutes = 10;
    int timeoutSeconds = MailAccount::kDefaultWaitSeconds;  // POP3 and IMAP
    int port = 110;                                         // POP3 and IMAP
    bool useSsl = false;
    bool doNotCheck = false;
};

enum class FormField { None, Name, Server, User, Password, Interval, Timeout, Port };

struct FormCheck {
    FormField focus = FormField::None;  // the field to return to; None = accepted
    bool clearName = false;             // a reserved name is cleared first
    std::string message;                // shown to the user when not empty
    bool ok() const { return focus == FormField::None; }
};

// The OK rules: a mailbox name that checkMailboxName accepts; a server (or a
// webmail type); for POP3 and IMAP a user id, and for IMAP a password (the
// loader drops entries without them, so such an account would vanish at the
// next start); a period of 1..1440 minutes; for POP3 and IMAP a timeout of
// 10..300 seconds and a port of 1..65535.
FormCheck validateAccountForm(const AccountForm& form, const AccountList& list, const MailAccount* editing);

// Copies an accepted form into an account (name, server or type, user,
// password, period, check flag, and for POP3/IMAP SSL, port and timeout).
void applyAccountForm(const AccountForm& form, MailAccount& account);

}  // namespace viv
