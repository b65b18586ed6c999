#pragma once
// What the POP3 and IMAP clients share of a session: the connection (opened
// through a Connector, fed to one ReplyDriver), the login parameters, and the
// failure bookkeeping (what failed and of which kind, and the last reply).
// The protocol itself stays in each client.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "net/LoginParams.h"
#include "net/MessageIndex.h"
#include "net/ReplyDriver.h"
#include "net/Stream.h"

namespace viv::net {

// Whether a failure leaves the session unusable: the server refused or sent
// an unusable but whole reply (the session goes on), or the connection
// failed, was stopped, or is out of step with the server (it does not).
inline bool sessionLost(const Error& error) {
    return error.kind != ErrorKind::Refused && error.kind != ErrorKind::Malformed;
}

class MailClientCore {
  public:
    explicit MailClientCore(Connector connector) : connector_(std::move(connector)) {}

    // A new login: keeps the parameters and forgets the last failure.
    void begin(const LoginParams& params);
    // Opens the stream and points the driver at it. False with the failure's
    // code kErrCreateSocket when no socket could be made, else kErrConnect.
    bool connect();
    // Closes the stream (if any); the caller drops what its reader holds.
    void close();
    bool connected() const { return connected_ && stream_; }

    // Sends a command line. False (a transport failure) when not connected
    // or the send failed.
    bool send(std::string_view line);
    // Sends a farewell nobody waits for; a failure changes nothing reported.
    void sendQuietly(std::string_view line);
    // Notes a failed read: the server's refusal is its own words with the
    // password masked; a reply given up half-read leaves the connection out
    // of step, so to the session that is the transport's failure.
    void noteFailure(const Error& error, const std::string& replyText);
    // Notes the server's refusal in its own words (masked by the caller
    // where a password may echo). Always false.
    bool refused(std::string text);
    // Notes that the server answered but not usably (an unparsable reply, a
    // number it did not list); the connection is fine. Always false.
    bool serverFailure(std::string reason);
    // The last failure as a Status (success when ok).
    Status status(bool ok) const { return ok ? Status::success() : Status(failure); }
    Status failed() const { return failure; }

    // The identity look-ups of a loaded index; a missing entry is a server
    // failure with the reason the user sees.
    bool sizeOf(const MessageIndex& index, int64_t n, int64_t& size);
    bool uidOf(const MessageIndex& index, int64_t n, std::string& uid, const char* missing);
    bool numberOf(const MessageIndex& index, const std::string& uid, int64_t& n);

    std::string masked(std::string text) const { return maskSecret(std::move(text), params_.password); }

    ReplyDriver& driver() { return driver_; }
    const LoginParams& params() const { return params_; }

    // The last failure: a CheckError for a login or a command the caller
    // numbers, else the code underneath; the reason in plain words (the
    // password masked); and its kind. Refused and Malformed leave the
    // session usable; Transport and Stopped do not.
    Error failure;
    // The last failed or partial reply text.
    std::string lastResponse;

  private:
    Connector connector_;
    std::unique_ptr<Stream> stream_;
    ReplyDriver driver_;
    LoginParams params_;
    bool connected_ = false;
};

}  // namespace viv::net
