/*
 * Implements Send apart from any window. checkForm and bodyWithSignature prepare the form, and
 * outboxParty and outboxDateText make the Outbox listing texts. sendMail then runs the steps in
 * order: temp file, build, connect, optional login, SMTP send, optional Outbox store and refresh
 * post. Any failure returns with only `error` set. hooks.status receives Preparing, Connecting and
 * Sending as each step begins.
 */
#include "composer/SendFlow.h"

#include <unistd.h>

#include <ctime>

#include "base/Strings.h"
#include "mail/mime/MimeMessage.h"
#include "platform/Files.h"
#include "platform/MailboxRefresh.h"
#include "platform/PrivateTemp.h"
#include "proto/smtp/SmtpClient.h"
#include "store/AppendEmlFile.h"
#include "store/BuildRecord.h"

namespace viv::composer {

namespace {

// The signature read here is capped at 1 MB.
constexpr size_t kMaxSignature = 1u << 20;

// Unlinks its path when destroyed, so every return of sendMail after the temp file exists removes
// it.
class TempFileRemover {
  public:
    explicit TempFileRemover(std::string path) : path_(std::move(path)) {}
    ~TempFileRemover() { ::unlink(path_.c_str()); }

  private:
    std::string path_;
};

}  // namespace

std::optional<std::string> checkForm(const ComposeForm& form) {
    if (form.to.empty())
        return std::string(kNoReceiver);
    if (form.subject.empty())
        return std::string(kNoSubject);
    return std::nullopt;
}

std::string bodyWithSignature(const std::string& body, bool signatureOn, const std::string& folder) {
    if (!signatureOn)
        return body;
    Result<std::string> sig = readWholeFile(joinPath(folder, "signature.txt"), kMaxSignature);
    // An unreadable or oversized signature leaves the body unchanged, with no error.
    if (!sig)
        return body;
    return body + "\r\n\r\n" + *sig;
}

std::string outboxParty(const std::string& to) {
    std::string party = to;
    // Only a leading quote is handled, together with the next one. Example: "Ann" <a@b> becomes
    // Ann <a@b>.
    if (!party.empty() && party[0] == '"') {
        party.erase(0, 1);
        size_t q = party.find('"');
        if (q != std::string::npos)
            party.erase(q, 1);
    }
    return store::cutText(party, 99);
}

std::string outboxDateText(std::time_t t) {
    std::tm local{};
    ::localtime_r(&t, &local);
    char buf[64];
    size_t n = std::strftime(buf, sizeof buf, "%y-%m-%d %p %I:%M", &local);
    // strftime returns 0 when the text does not fit in 64 bytes, giving an empty string. Otherwise
    // the text is cut to 19 bytes, since %p can be longer in some locales.
    return std::string(buf, n > 19 ? 19 : n);
}

SendOutcome sendMail(const ComposerSettings& settings, const ComposeForm& form, const std::string& folder,
                     const SendHooks& hooks) {
    SendOutcome out;
    // Lets every stage report go through one call whether or not a status hook was given.
    auto status = [&](SendStage s) {
        if (hooks.status)
            hooks.status(s);
    };
    status(SendStage::Preparing);
    Result<TempFile> temp = createPrivateTempFile("SM", ".eml");
    if (!temp) {
        out.error = mime::MimeMessage::kSetupFailed;
        return out;
    }
    ::close(temp->fd);
    TempFileRemover remover(temp->path);
    mime::MimeMessage message;
    // From is "<name> <<email>>", built with the settings' name and address.
    message.setHeaders(format("%s <%s>", settings.name.c_str(), settings.email.c_str()), form.to,
                       form.subject);
    message.setHtmlBody(form.body);
    Status built = message.attachFiles(form.attach);
    if (built)
        built = message.writeToFile(temp->path);
    if (!built) {
        // The builder's text names the file that could not be attached.
        out.error = built.error().text.empty() ? mime::MimeMessage::kSetupFailed : built.error().text;
        return out;
    }

    status(SendStage::Connecting);
    smtp::SmtpClient connection;
    connection.setStopFlag(hooks.stop);
    if (hooks.progress)
        connection.setProgressCallback(hooks.progress);
    Status connected =
        connection.Connect(settings.smtp, settings.useLogin ? smtp::kAuthLogin : smtp::kAuthNone,
                           settings.port, settings.useSsl, settings.acceptCert);
    if (!connected) {
        const Error& e = connected.error();
        // Falls back to the numeric code when the connect error has no text.
        out.error = e.text.empty() ? format("Could not connect to server!\nError: %d", e.code)
                                   : "Could not connect to server!\nError: " + e.text;
        return out;
    }
    if (settings.useLogin) {
        if (Status loggedIn = connection.login(settings.loginName, settings.password); !loggedIn) {
            // Quotes the server's last reply: for a login turned down that is
            // the error's text; a connection lost during the login still shows
            // what the server said last rather than a transport reason.
            out.error = "Failed to authenticate.\nError: " + connection.lastResponse();
            return out;
        }
    }

    status(SendStage::Sending);
    smtp::RecipientList recipients;
    // The SMTP recipients are parsed from the To text alone.
    smtp::parseRecipients(form.to, recipients);
    Status sent = connection.SendMessage(temp->path, recipients,
                                         smtp::MailRecipient{settings.name, settings.email}, 4096);
    if (!sent) {
        // A refused address, a stop or a dropped connection has a reason of its own; an older
        // server reply would mislead.
        out.error = "Failed to send!\nServer responce: " + sent.error().text;
        return out;
    }
    // Set before storing, so a failed Outbox store leaves the send counted as done and is reported
    // only through storeError.
    out.succeeded = true;
    if (settings.saveMail) {
        store::MailRecord record;
        record.setDateText(outboxDateText(std::time(nullptr)));
        record.setParty(outboxParty(form.to));
        record.setSubject(store::cutText(form.subject, 99));
        // hasAttachments is 1 when the form had any attachment path and 0 otherwise.
        record.hasAttachments = form.attach.empty() ? 0 : 1;
        // Runs while the temp file still exists, because the remover deletes it only when sendMail
        // returns. The refresh post's result is not checked.
        if (store::AppendToOutbox(folder, record, temp->path)) {
            out.stored = true;
            postMailboxRefresh(RefreshCode::ReloadOutbox);
        } else {
            out.storeError = kOutboxFailed;
        }
    }
    return out;
}

}  // namespace viv::composer
