#pragma once
// The check of a POP3 or IMAP account: list the server's mails, tell new from
// seen by the identities kept in uidl.ini, fetch what the list needs, filter
// spam, keep new mails for the local Inbox when asked, and remember what was
// seen.
#include <atomic>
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

struct CheckOutcome {
    bool ok = false;                  // the check ran to its end without an error
    int error = 0;                    // CheckError; 0 when none
    std::string reason;               // why it failed, in plain words (never a password)
    std::vector<MailListItem> items;  // the check result list, in examination order
    int newMailCount = 0;
    int downloads = 0;  // mails stored as "dwnld<n>.eml"
};

// The login of an account.
net::LoginParams loginParamsOf(const MailAccount& account, const std::atomic<bool>* stop);

// Checks one account. Sets account.newMailCount and account.lastReason
// (empty after a good check). Only one check of an account runs at a time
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
CheckOutcome CheckPop3Account(MailAccount& account, MailCheckState& state, const CheckEnvironment& env);
CheckOutcome CheckImapAccount(MailAccount& account, MailCheckState& state, const CheckEnvironment& env);
// Either, by the account's kind (webmail accounts give error 13).
CheckOutcome CheckMailAccount(MailAccount& account, MailCheckState& state, const CheckEnvironment& env);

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
