#pragma once
// The SMTP client of the composer: one object per send. Connect (plain or
// implicit TLS, HELO or EHLO), login (AUTH LOGIN) after EHLO, SendMessage
// once, destroy (which sends QUIT when still connected). Each step returns
// its own Status, so the step that failed tells "could not connect" from "the
// login failed". Free of any window code: progress and the stop request go
// through OnSendProgress and an atomic flag.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "net/LowSpeedLimit.h"
#include "net/ReplyDriver.h"
#include "net/Stream.h"
#include "proto/smtp/MailRecipient.h"
#include "proto/smtp/SmtpReplyReader.h"

namespace viv::smtp {

// Authentication methods (skyquill.ini's values). Connect greets by the
// method; with kAuthLogin the caller then calls login.
constexpr int kAuthNone = 0;
constexpr int kAuthLogin = 2;

// The error codes of the client besides the transport's own codes and the
// errno of a message file that cannot be read: kWsaTimedOut (10060) for a
// reply that is silent or too slow, kWsaProtocolNotSupported (10043) for a
// reply with another code than expected or one nobody asked for, and this:
constexpr int kErrorBadCommand = 22;  // SendMessage: an unexpected reply, or an address it refuses

class SmtpClient {
  public:
    using Connector = net::Connector;

    // `connector` opens the transport; by default net::connectStream.
    explicit SmtpClient(Connector connector = {});
    virtual ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    // Connects, reads the greeting (220) and greets: HELO for kAuthNone, EHLO
    // for kAuthLogin; any other method fails after EHLO (code 0, kind
    // Unknown), as there is no way to log in with it. `acceptUntrusted` is
    // skyquill.ini's ACCEPTCERT: skip certificate verification. Success, or
    // an error after which QUIT was sent and the connection closed:
    //   Transport  the server cannot be reached (the transport's code and
    //              reason), the connection failed, or a reply was silent or
    //              too slow (10060);
    //   Refused    the greeting or the answer to HELO/EHLO has another code
    //              (10043; the text is the server's reply);
    //   Malformed  a reply cannot be read (the reader's code), or came before
    //              it was asked for (10043).
    Status Connect(const std::string& host, int authMethod, int port, bool useSsl,
                   bool acceptUntrusted = false);

    // AUTH LOGIN with the user name and password, after Connect with
    // kAuthLogin. Success, or an error after which QUIT was sent and the
    // connection closed: Refused (10043, the text the server's reply) when
    // the server turns the login down; Malformed (code 0, the text the
    // server's reply) when its base64 prompt is not "Username:" or
    // "Password:"; the errors of Connect when the connection fails during the
    // login. Any failure here is a failed login, not a failed connection.
    Status login(const std::string& user, const std::string& password);

    // Sends the message file as one mail: MAIL FROM, RCPT TO for each
    // recipient (the first refusal ends the send, no DATA), DATA, the file in
    // chunks of chunkSize (lines starting with "." doubled on the wire), the
    // terminator. Success, or an error whose text is the reason of the
    // failure, or the server's reply when it answered with another code:
    //   Refused    a reply with another code (kErrorBadCommand);
    //   Transport  not connected (code 0), a failed write (the transport's
    //              code), a failed, silent or too slow reply (kErrorBadCommand);
    //   Stopped    a stop request (OnSendProgress false; code 0), or the stop
    //              flag during a write: the terminator is not sent;
    //   Malformed  an address with control bytes, blanks, "<" or ">"
    //              (kErrorBadCommand; refused before anything is sent), a reply
    //              nobody asked for (10043) or one that cannot be read
    //              (kErrorBadCommand);
    //   LocalFile  the message file cannot be opened or read (errno), or is
    //              empty (code 0).
    Status SendMessage(const std::string& messagePath, const RecipientList& recipients,
                       const MailRecipient& sender, size_t chunkSize = 4096);

    // Sends QUIT (when asked and connected) without reading a reply, and
    // closes. Returns 1 when it was connected, 0 otherwise.
    int Disconnect(bool sendQuit);

    // Called before each chunk with the bytes read so far and the file size.
    // The default returns false once the stop flag is set, and otherwise
    // reports sent * 100 / total (computed in 64 bits) to the progress callback.
    virtual bool OnSendProgress(uint64_t sent, uint64_t total);
    // Receives a trace text at each failure; does nothing here.
    virtual void TraceError(const std::string& text) {}

    // Reads one reply and succeeds when its code is `expected`. The code and
    // the text are kept (responseCode, lastResponse). Errors: another code
    // (Refused, 10043, the reply's text); silence for timeoutMs (Transport,
    // 10060, "no reply for N s"); a line not complete within timeoutMs of its
    // first byte or a begun reply below the low-speed limit (Transport, 10060,
    // the reason says "too slow"); a reply that cannot be read, such as one
    // over 64 KiB (Malformed, the reader's code); a closed connection
    // (Transport, the transport's code).
    Status ReadCommandResponse(int expected);

    void setStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
    void setProgressCallback(std::function<void(int percent)> callback) { progress_ = std::move(callback); }
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    // The least progress a begun reply must make (1,000 bytes in 60 s by default).
    void setLowSpeed(net::LowSpeedSettings settings) { lowSpeed_ = settings; }
    // The clock time-outs are measured on (null: the steady clock).
    void setClock(const net::Clock* clock) { clock_ = clock; }

    bool connected() const { return connected_; }
    // The server's last reply text (empty after Connect starts) and its code.
    const std::string& lastResponse() const { return lastResponse_; }
    int responseCode() const { return responseCode_; }

    static constexpr const char* kHeloName = "vivorizud";

  private:
    Status ConnectESMTP(int method);
    Status ConnectSMTP();
    Status AuthLogin(const std::string& user, const std::string& password);
    Status SendRCPTForRecipient(const MailRecipient& recipient);
    Status sendText(std::string_view text);
    // Sends a command that expects a reply, after making sure the server has
    // not already said something nobody asked for.
    Status sendCommand(std::string_view text);
    // An error (a protocol failure) when bytes from the server are waiting
    // before the client has asked for a reply.
    Status nothingUnasked();
    Error tooSlow(std::string reason);
    Status sendData(std::string_view chunk);
    bool expectPrompt(std::string_view prompt) const;
    // The error for an address that cannot be put on the wire as it is, or
    // nothing when it can.
    std::optional<Error> refuseAddress(const std::string& address);

    Connector connector_;
    std::unique_ptr<net::Stream> stream_;
    SmtpReplyReader reader_;
    const net::Clock* clock_ = nullptr;
    const std::atomic<bool>* stop_ = nullptr;
    std::function<void(int)> progress_;
    int timeoutMs_ = 60000;
    net::LowSpeedSettings lowSpeed_;
    bool connected_ = false;
    bool useSsl_ = false;
    bool dataAtLineStart_ = true;
    std::string lastResponse_;
    int responseCode_ = 0;
};

}  // namespace viv::smtp
