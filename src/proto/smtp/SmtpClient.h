#pragma once
// The SMTP client of the composer: one object per send. Connect (plain or
// implicit TLS, HELO or EHLO with AUTH LOGIN), SendMessage once, destroy
// (which sends QUIT when still connected). Free of any window code: progress
// and the stop request go through OnSendProgress and an atomic flag.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "net/LowSpeedLimit.h"
#include "net/ReplyDriver.h"
#include "net/Stream.h"
#include "proto/smtp/MailRecipient.h"
#include "proto/smtp/SmtpReplyReader.h"

namespace viv::smtp {

enum class SmtpConnectResult { kConnected, kFailed, kAuthFailed };

// Authentication methods of Connect.
constexpr int kAuthNone = 0;
constexpr int kAuthLogin = 2;

// Error numbers left in lastError().
constexpr int kErrorBadCommand = 22;  // the server answered with an unexpected code

class SmtpClient {
  public:
    using Connector = net::Connector;

    // `connector` opens the transport; by default net::connectStream.
    explicit SmtpClient(Connector connector = {});
    virtual ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    // Connects, reads the greeting (220) and greets: HELO for method 0, EHLO
    // and AUTH LOGIN for method 2. `acceptUntrusted` is skyquill.ini's
    // ACCEPTCERT: skip certificate verification. Any failure sends QUIT and
    // closes; kAuthFailed when only the login was refused.
    SmtpConnectResult Connect(const std::string& host, int authMethod, const std::string& user,
                              const std::string& password, int port, bool useSsl,
                              bool acceptUntrusted = false);

    // Sends the message file as one mail: MAIL FROM, RCPT TO for each
    // recipient (the first refusal ends the send, no DATA), DATA, the file in
    // chunks of chunkSize (lines starting with "." doubled on the wire), the
    // terminator. A stop request (OnSendProgress false) ends the send without
    // the terminator. Addresses with control bytes, blanks, "<" or ">" are
    // refused before anything is sent. The error's code is lastError(), its
    // text failureText(), and its kind tells a refusal by the server (or an
    // answer with the wrong code) from a transport failure, a stop, an
    // unusable address, a reply out of step, or a message file that could
    // not be read.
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

    // Reads one reply and tells whether its code is `expected`. The code and
    // the text are kept (responseCode, lastResponse). Fails on silence for
    // timeoutMs (error 10060), a line not complete within timeoutMs of its
    // first byte or a begun reply below the low-speed limit (10060, the
    // reason says "too slow"), a closed connection, or a reply over 64 KiB.
    bool ReadCommandResponse(int expected);

    void setStopFlag(const std::atomic<bool>* stop) { stop_ = stop; }
    void setProgressCallback(std::function<void(int percent)> callback) { progress_ = std::move(callback); }
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    // The least progress a begun reply must make (1,000 bytes in 60 s by default).
    void setLowSpeed(net::LowSpeedSettings settings) { lowSpeed_ = settings; }
    // The clock time-outs are measured on (null: the steady clock).
    void setClock(const net::Clock* clock) { clock_ = clock; }

    bool connected() const { return connected_; }
    // The server's last reply text (empty after Connect starts).
    const std::string& lastResponse() const { return lastResponse_; }
    int responseCode() const { return responseCode_; }
    // The system's error number of the last failure (22, 10060, 10043, or a
    // transport code).
    int lastError() const { return lastError_; }
    // The server's last text, or the reason of a transport failure when the
    // server gave none.
    std::string failureText() const;

    static constexpr const char* kHeloName = "vivorizud";

  private:
    bool ConnectESMTP(const std::string& user, const std::string& password, int method);
    bool ConnectSMTP();
    bool AuthLogin(const std::string& user, const std::string& password);
    bool SendRCPTForRecipient(const MailRecipient& recipient);
    bool sendWhole(const std::string& messagePath, const RecipientList& recipients,
                   const MailRecipient& sender, size_t chunkSize);
    bool sendText(std::string_view text);
    // Sends a command that expects a reply, after making sure the server has
    // not already said something nobody asked for.
    bool sendCommand(std::string_view text);
    // False (a protocol failure) when bytes from the server are waiting
    // before the client has asked for a reply.
    bool nothingUnasked();
    bool failTooSlow(std::string reason);
    bool sendData(std::string_view chunk);
    bool expectPrompt(std::string_view prompt);
    bool refuseAddress(const std::string& address);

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
    bool ehloAccepted_ = false;
    std::string lastResponse_;
    std::string reason_;
    int responseCode_ = 0;
    int lastError_ = 0;
    ErrorKind kind_ = ErrorKind::Unknown;
};

}  // namespace viv::smtp
