/*
 * Runs a one-shot check from the command line. It loads the accounts from the settings file in the
 * program folder, picks the named or enabled ones, and checks each in list order. For every
 * account, the check runs on a copy of its settings, the outcome is applied to the account, and
 * the status line and mail rows go to `out`, with failures going to `err`. Downloads are totalled
 * so the composer is notified once, and the return value separates usage errors, failed checks and
 * success.
 */
#include "checker/CheckOnce.h"

#include <csignal>
#include <ctime>

#include "base/CheckError.h"
#include "base/Strings.h"
#include "checker/AccountStore.h"
#include "checker/MailActions.h"
#include "checker/MailPage.h"
#include "checker/WebAccountCheck.h"
#include "platform/Files.h"
#include "platform/ProfileFile.h"

namespace viv {

namespace {

// Set only by the signal handler, and passed to the checks as env.stop.
std::atomic<bool> gStop{false};

extern "C" void onStopSignal(int) {
    gStop.store(true);
}

// INT and TERM end the checks at the next wait instead of killing the
// process in the middle of writing uidl.ini or a download.
void catchStopSignals() {
    struct sigaction sa {};
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
}

std::string field(std::string_view s) {
    return blankControls(s);
}

}  // namespace

std::string checkOnceRow(const MailListItem& row) {
    // Output shape: a tab, then "new" or "seen" with "+att" appended when there are attachments,
    // then from, subject, date and size, each after a tab.
    std::string line = "\t";
    line += row.isNew ? "new" : "seen";
    if (row.hasAttachments)
        line += "+att";
    for (const std::string* f : {&row.from, &row.subject, &row.dateText, &row.sizeText}) {
        line += '\t';
        line += field(*f);
    }
    return line;
}

int runCheckOnce(const std::vector<std::string>& mailboxes, const std::string& programFolder,
                 std::ostream& out, std::ostream& err) {
    AccountFiles files = accountFilesIn(programFolder);
    if (fileExists(files.settings)) {
        // An existing file that cannot be read ends the run with the usage code before anything
        // loads. A missing file skips this test.
        auto readable = readWholeFile(files.settings, ProfileFile::kMaxBytes);
        if (!readable) {
            err << "murex: cannot read " << files.settings << ": " << readable.error().text << '\n';
            return kCheckOnceUsage;
        }
    }
    IniDocument ini = ProfileFile(files.settings).read();
    CheckEnvironment env;
    env.folder = programFolder;
    env.settings = CheckerSettings::load(ini);
    env.stop = &gStop;
    AccountList list;
    auto webmailEngine = makeWebmailEngine(env);
    loadAccounts(ini, webmailTypeNamesOf(*webmailEngine), list);

    std::vector<MailAccount*> chosen;
    if (mailboxes.empty()) {
        for (size_t i = 0; i < list.size(); ++i) {
            MailAccount& a = list.at(i);
            // Without names, only enabled accounts are checked; a named account is checked even
            // when switched off.
            if (a.checkEnabled)
                chosen.push_back(&a);
        }
    } else {
        for (const std::string& name : mailboxes) {
            MailAccount* a = list.byName(name);
            if (!a) {
                err << "murex: no such mailbox: " << field(name) << '\n';
                return kCheckOnceUsage;
            }
            chosen.push_back(a);
        }
        // Account-list order, whatever order the names were given in.
        std::stable_sort(chosen.begin(), chosen.end(), [](const MailAccount* x, const MailAccount* y) {
            return x->pageIndex < y->pageIndex;
        });
        // After the sort, repeats sit next to each other. byName returns the same account for case
        // variants, so the names b, A, a check a and b once each.
        chosen.erase(std::unique(chosen.begin(), chosen.end()), chosen.end());
    }

    // This only prints a message; an empty choice still returns kCheckOnceOk.
    if (chosen.empty())
        err << "murex: no account to check in " << field(files.settings) << '\n';

    // Installed after loading, so a stop signal that arrives during loading still has its default
    // effect.
    catchStopSignals();
    bool anyFailed = false;
    int downloads = 0;
    for (MailAccount* account : chosen) {
        // The worker's part, given a copy of the settings as a worker job is...
        MailCheckState state;
        const MailAccountSettings settings = account->settings();
        const bool web = settings.kind == AccountKind::Webmail;
        CheckOutcome outcome =
            web ? CheckWebAccount(settings, env, *webmailEngine) : CheckMailAccount(settings, state, env);
        // ...and the user-interface thread's: apply the outcome and show it.
        applyCheckOutcome(account->state(), outcome, std::time(nullptr));
        downloads += outcome.downloads;
        out << field(account->name) << ": " << account->statusText << '\n';
        // A failed check prints its reason and no rows, and later accounts are still checked.
        if (checkFailed(outcome)) {
            anyFailed = true;
            err << field(account->name) << ": " << field(outcome.reason) << '\n';
            continue;
        }
        MailPage page;
        showCheckResult(page, outcome, env.settings.mailCheckType, web);
        for (const MailListItem& row : page.rows) out << checkOnceRow(row) << '\n';
        out.flush();
    }
    if (downloads > 0) {
        // One notification covers all downloads. Its failure is printed but does not change the
        // return value.
        Status notified = NotifyComposerOfDownloads(true);
        if (!notified)
            err << "murex: " << field(notified.error().text) << '\n';
    }
    return anyFailed ? kCheckOnceFailed : kCheckOnceOk;
}

}  // namespace viv
