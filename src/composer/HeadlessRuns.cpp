/*
 * Runs the modes that need no window: updating the mailbox from downloads, fetching banners, and
 * sending from the command line. runHeadlessSend checks, in order, the option error, the
 * configured server and the form. It then reads the body, adds the signature and sends, turning
 * each failure into one line of error text. Only a completed send sets exit code 0.
 */
#include "composer/HeadlessRuns.h"

#include <unistd.h>

#include <cerrno>

#include "composer/BannerFetch.h"
#include "composer/ComposerSettings.h"
#include "composer/SendFlow.h"
#include "platform/Files.h"
#include "platform/MailboxRefresh.h"
#include "store/ImportDownloads.h"

namespace viv::composer {

UpdateMailboxResult runUpdateMailbox(const std::string& folder, int lockWaitMs) {
    store::ImportResult r = store::importDownloads(folder, lockWaitMs);
    // The refresh is posted even when the import reports an error, so the view shows whatever was
    // imported.
    postMailboxRefresh(RefreshCode::ReloadInbox);
    UpdateMailboxResult result;
    if (!r.error.empty()) {
        // An import error gives exit code 1, with the message on one line.
        result.exitCode = 1;
        result.err = r.error + "\n";
    }
    return result;
}

void runBanner(const std::string& folder) {
    fetchBanners(bannerUrls(joinPath(folder, "murex.ini")));
}

namespace {

constexpr size_t kMaxBody = 64u << 20;

// The body comes from --body-file when one is given, else from bodyFd up to end of file; both ways
// are capped at 64 MiB.
Result<std::string> readBody(const CommandLine& command, int bodyFd) {
    if (command.hasBodyFile)
        return readWholeFile(command.bodyFile, kMaxBody);
    std::string body;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(bodyFd, buf, sizeof buf);
        // A read that a signal interrupted is retried.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Error{errno, "cannot read standard input"};
        if (n == 0)
            break;
        // The check comes before the append, so the body never grows past kMaxBody; one byte over
        // 64 MiB fails with EFBIG.
        if (body.size() + static_cast<size_t>(n) > kMaxBody)
            return Error{EFBIG, "the body is too large"};
        body.append(buf, static_cast<size_t>(n));
    }
    return body;
}

}  // namespace

HeadlessSendResult runHeadlessSend(const CommandLine& command, const std::string& folder, int bodyFd) {
    HeadlessSendResult r;
    // Parse errors, with the usage text, are reported before the settings are even read.
    if (!command.error.empty()) {
        r.err = command.error + "\n";
        return r;
    }
    ProfileFile ini(joinPath(folder, kSettingsName));
    ComposerSettings settings = loadComposerSettings(ini);
    // Only the server is checked here; an empty EMAIL is not refused at this point.
    if (settings.smtp.empty()) {
        r.err = "No SMTP server is set (\"SMTP\" in skyquill.ini).\n";
        return r;
    }
    // The form is checked before the body is read, so a bad field fails without consuming standard
    // input.
    ComposeForm form{command.to, command.subject, command.attach, {}};
    if (auto problem = checkForm(form)) {
        r.err = *problem + "\n";
        return r;
    }
    Result<std::string> body = readBody(command, bodyFd);
    if (!body) {
        r.err = "Could not read the body: " + body.error().text + "\n";
        return r;
    }
    form.body = bodyWithSignature(*body, settings.signature, folder);
    SendOutcome outcome = sendMail(settings, form, folder);
    if (!outcome.succeeded) {
        r.err = outcome.error + "\n";
        return r;
    }
    // The mail went out but storing it failed: the error is reported, yet the success line is
    // printed and the exit code is 0.
    if (!outcome.storeError.empty())
        r.err = outcome.storeError + "\n";
    r.out = std::string(kSendSuccess) + "\n";
    r.exitCode = 0;
    return r;
}

}  // namespace viv::composer
