#pragma once
// One mail account as the checker holds it in memory, in two parts with two
// owners (see README.md in this folder):
// - MailAccountSettings: what murex.ini stores for it. The worker receives a
//   copy with each job and never sees the account itself.
// - MailAccountState: what a run learns and shows (page, timer, busy, the
//   last check's count and reason, the status line). Only the user-interface
//   thread reads or writes it; the worker's results reach it as outcomes.
// GUI-free; the report page that shows the account refers to it by
// pageIndex.
#include <cstdint>
#include <string>

#include "checker/AccountKind.h"

namespace viv {

struct MailAccountSettings {
    // Timeout used when none is stored, seconds.
    static constexpr int kDefaultWaitSeconds = 50;
    static constexpr int kMinWaitSeconds = 10;
    static constexpr int kMaxWaitSeconds = 300;
    // Check period of a webmail account without a usable INTERVAL, minutes.
    static constexpr int kDefaultWebmailInterval = 10;

    AccountKind kind = AccountKind::Pop3;

    std::string name;  // MAILBOX: display name, and the account's key elsewhere
    // SERVER: the mail server's host for POP3 and IMAP; for webmail the type
    // name as stored, kept so that an account whose type is unknown for now
    // is written back unchanged.
    std::string server;
    std::string user;
    std::string password;  // in clear; scrambled only in the file
    int intervalMinutes = 0;
    bool checkEnabled = true;  // CHECK; false = "Do not check"
    // COLUMN text as loaded or last saved ("120,220,110,60"; empty elements
    // keep the default width).
    std::string columnWidths;

    // Webmail only: position in the list of webmail types, -1 when the
    // stored type name matches none.
    int webmailType = -1;

    // POP3 and IMAP only.
    bool useSsl = false;
    int port = 0;
    int waitSeconds = kDefaultWaitSeconds;
    // ACCEPTCERT: connect even when the server's certificate cannot be
    // verified. Off unless the user set it for this account.
    bool acceptCert = false;

    // A stored WAITTIME as seconds: above 300 it was written in milliseconds
    // and is divided by 1000; the result is clamped to 10..300.
    static int waitSecondsFromStored(int stored);
    // A stored PORT, or the kind's default for the SSL setting when it is
    // outside 1..65535 (0 means "not set").
    static int portFromStored(AccountKind kind, bool useSsl, int stored);

    // The check timer's period, ms; computed in 64 bits, as a stored
    // interval may be as large as the int range.
    int64_t timerPeriodMs() const { return static_cast<int64_t>(intervalMinutes) * 60000; }

    // Section of uidl.ini holding the identities of the account's mails:
    // the name, with "MSGID" appended for webmail.
    std::string uidlSection() const { return uidlSectionFor(kind, name); }
    static std::string uidlSectionFor(AccountKind kind, const std::string& name) {
        return kind == AccountKind::Webmail ? name + "MSGID" : name;
    }
};

// Run-time state, never stored; the user-interface thread's alone.
struct MailAccountState {
    // Position of the account's page in the report window; page 0 is the
    // alarm page, so accounts hold 1..n. Kept up to date by AccountList.
    int pageIndex = 0;
    // Id of the account's check timer: unique in a run and never reused.
    // Assigned by AccountList when the account is added.
    int timerId = 0;

    int newMailCount = 0;
    bool busy = false;       // a check or mail operation is under way
    std::string lastReason;  // why the last check failed; empty after a good one
    std::string statusText;  // the page's status line after the last check
};

// Both parts together, as the account list keeps them. The fields read as
// before (account.name, account.newMailCount); settings() is what a worker
// job copies.
struct MailAccount : MailAccountSettings, MailAccountState {
    const MailAccountSettings& settings() const { return *this; }
    MailAccountSettings& settings() { return *this; }
    const MailAccountState& state() const { return *this; }
    MailAccountState& state() { return *this; }
};

}  // namespace viv
