#pragma once
// The check of a POP3 or IMAP account: list the server's mails, tell new from
// seen by the identities kept in uidl.ini, fetch what the list needs, filter
// spam, keep new mails for the local Inbox when asked, and remember what was
// seen.
#include <atomic>
#include <ctime>
#include <string>
#include <vector>

#include "checker/CheckerSettings.h"
#include "checker/MailAccount.h"
#include "checker/MailCheckState.h"
#include "checker/MailListItem.h"
#include "net/LoginParams.h"

namespace viv {

struct CheckEnvironment {
    std::string folder;  // program folder: uidl.ini and the downloaded mails
    CheckerSettings settings;
    const std::atomic<bool>* stop = nullptr;
};

// What a check found, for the user-interface thread to apply to the account
// (applyCheckOutcome) and its page (MailPage).
struct CheckOutcome {
    bool ok = false;                  // the check ran to its end without an error
    int error = 0;                    // CheckError; 0 when none
    std::string reason;               // why it failed, in plain words (never a password)
    std::vector<MailListItem> items;  // the check result list, in examination order
    int newMailCount = 0;
    int downloads = 0;  // mails stored as "dwnld<n>.eml"
    // False once a POP3 server refused UIDL in this run: its rows are found
    // by number, and deleting them needs the whole list and the user's yes.
    bool uidlSupported = true;
};

// The login of an account.
net::LoginParams loginParamsOf(const MailAccountSettings& account, const std::atomic<bool>* stop);

// Checks one account on the worker. `shownRows` is a copy of the rows the
// account's page shows: a seen mail that has one is listed from it instead of
// being fetched again. Only one check of an account runs at a time
// across processes: another waits up to the account's wait time, then fails
// with error 13 "<name> is being checked by another process". Login, count
// and identity failures end the check (errors 1-5, 10, 6) and leave uidl.ini
// as it was; a mail the server refuses or sends empty is not kept, not
// deleted and not remembered, and sets error 8 with the reason while the
// check goes on with the other mails; a mail that cannot be stored stays on
// the server, is not remembered as seen and sets error 13 with the reason.
// A mail kept for the Inbox is remembered on the disk before it may leave
// the server, so even a check that fails, stops or is killed part-way never
// stores it twice. A stop ends the check without saving anything else.
CheckOutcome CheckPop3Account(const MailAccountSettings& account, MailCheckState& state,
                              const CheckEnvironment& env, const std::vector<MailListItem>& shownRows = {});
CheckOutcome CheckImapAccount(const MailAccountSettings& account, MailCheckState& state,
                              const CheckEnvironment& env, const std::vector<MailListItem>& shownRows = {});
// Either, by the account's kind (webmail accounts give error 13).
CheckOutcome CheckMailAccount(const MailAccountSettings& account, MailCheckState& state,
                              const CheckEnvironment& env, const std::vector<MailListItem>& shownRows = {});

// On the user-interface thread: the account's count of new mails, the
// reason of a failed check (empty after a good one) and the page's status
// line at local time `now`: the check's status text, or the error's text.
void applyCheckOutcome(MailAccountState& account, const CheckOutcome& outcome, std::time_t now);
// Whether the check failed (an error, or it did not run to its end).
inline bool checkFailed(const CheckOutcome& o) {
    return o.error != 0 || !o.ok;
}

// The message numbers a check examines, highest first: the newest `limit`
// of `count` (all when limit is 0 or not smaller than count). The range is
// walked, never held: the count comes from the server.
struct ExaminedRange {
    int64_t highest = 0;
    int64_t lowest = 1;  // above highest when there is nothing to examine
};
ExaminedRange examinedRange(int64_t count, int limit);
// The same numbers as a list (for small counts).
std::vector<int64_t> examinedNumbers(int64_t count, int limit);

// uidl.ini of the program folder.
std::string uidlPathIn(const std::string& folder);

}  // namespace viv
