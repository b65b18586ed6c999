#pragma once
// Sending a composed mail: the checks of Send, the signature, building the
// message, SMTP, storing the sent mail in the Outbox and telling the mailbox
// window. Free of window code: the compose window and the headless
// "--send" run both call it.
#include <atomic>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

#include "composer/ComposeForm.h"
#include "composer/ComposerSettings.h"

namespace viv::composer {

inline constexpr const char* kNoReceiver = "The receiver is not specified.";
inline constexpr const char* kNoSubject = "Please enter subject.";
inline constexpr const char* kSendSuccess = "Mail transfer success.";
inline constexpr const char* kOutboxFailed = "Failed to save to Inbox!!";

// The first check of Send that fails: an empty To ("The receiver is not
// specified.") or Subject ("Please enter subject."); nullopt when the form
// may be sent. (An empty server is the caller's case: the window opens its
// options, the headless run says so.)
std::optional<std::string> checkForm(const ComposeForm& form);

// The body with "\r\n\r\n" and "<folder>/signature.txt" appended when the
// signature is on and the file can be read (at most 1 MB); else unchanged.
std::string bodyWithSignature(const std::string& body, bool signatureOn, const std::string& folder);

// The To text as the Outbox lists it: a leading double quote removed
// together with the next one, cut to 99 bytes.
std::string outboxParty(const std::string& to);
// The Outbox date text of a local time: "%y-%m-%d %p %I:%M", cut to 19.
std::string outboxDateText(std::time_t t);

struct SendOutcome {
    bool succeeded = false;
    std::string error;       // the message of a failed send
    bool stored = false;     // the sent mail went to the Outbox
    std::string storeError;  // kOutboxFailed when storing failed (the send still succeeded)
};

// Where a send stands, for the compose window's status line.
enum class SendStage : int {
    Preparing = 1,   // building the message
    Connecting = 2,  // reaching the server and logging in
    Sending = 3,     // the message is on its way
};

struct SendHooks {
    const std::atomic<bool>* stop = nullptr;  // the Stop command
    std::function<void(int)> progress;        // percent of the upload
    std::function<void(SendStage)> status;
};

// The send thread's work for a form that passed checkForm (the body already
// carries its signature): builds the message into a private temporary file,
// connects (and logs in when useLogin is set), sends, stores the mail in
// "<folder>/houtbox" when SaveMail is on and then posts the mailbox window's
// refresh (ReloadOutbox); the temporary file is always removed. Messages:
// "Could not set up the message.", "Could not connect to server!\nError: %s"
// (the error's text, or "%d" with its code when there is no text), "Failed to
// authenticate.\nError: %s" (the server's last reply), "Failed to
// send!\nServer responce: %s" (the error's text).
SendOutcome sendMail(const ComposerSettings& settings, const ComposeForm& form, const std::string& folder,
                     const SendHooks& hooks = {});

}  // namespace viv::composer
