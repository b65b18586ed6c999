#include "proto/smtp/SmtpClient.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "base/Base64.h"
#include "base/CheckError.h"
#include "base/Strings.h"

namespace viv::smtp {

namespace {

class FileCloser {
  public:
    explicit FileCloser(int fd) : fd_(fd) {}
    ~FileCloser() {
        if (fd_ >= 0)
            ::close(fd_);
    }

  private:
    int fd_;
};

}  // namespace

SmtpClient::SmtpClient(Connector connector) : connector_(std::move(connector)) {
    if (!connector_)
        connector_ = [](const net::ConnectOptions& o) { return net::connectStream(o); };
}

SmtpClient::~SmtpClient() {
    if (connected_)
        Disconnect(true);
}

std::string SmtpClient::failureText() const {
    return reason_.empty() ? lastResponse_ : reason_;
}

SmtpConnectResult SmtpClient::Connect(const std::string& host, int authMethod, const std::string& user,
                                      const std::string& password, int port, bool useSsl,
                                      bool acceptUntrusted) {
    useSsl_ = useSsl;
    lastResponse_.clear();
    reason_.clear();
    responseCode_ = 0;
    lastError_ = 0;
    kind_ = ErrorKind::Unknown;
    reader_.clear();
    if (connected_)
        Disconnect(true);

    net::ConnectOptions options;
    options.host = host;
    options.port = port;
    options.tls = useSsl;
    options.acceptUntrusted = acceptUntrusted;
    options.timeoutSeconds = (timeoutMs_ + 999) / 1000;
    options.stop = stop_;
    Result<std::unique_ptr<net::Stream>> opened = connector_(options);
    if (!opened) {
        lastError_ = opened.error().code;
        kind_ = ErrorKind::Transport;
        reason_ = opened.error().text;
        TraceError(
            format("SmtpClient::Connect, Could not connect to the SMTP server %s on port %d, "
                   "GetLastError returns: %d",
                   host.c_str(), port, lastError_));
        return SmtpConnectResult::kFailed;
    }
    stream_ = std::move(opened.value());
    connected_ = true;

    if (!ReadCommandResponse(220)) {
        TraceError("SmtpClient::Connect, An unexpected SMTP login response was received");
        Disconnect(true);
        return SmtpConnectResult::kFailed;
    }
    ehloAccepted_ = false;
    bool ok = authMethod != kAuthNone ? ConnectESMTP(user, password, authMethod) : ConnectSMTP();
    if (ok)
        return SmtpConnectResult::kConnected;
    Disconnect(true);
    if (ehloAccepted_ && authMethod == kAuthLogin)
        return SmtpConnectResult::kAuthFailed;
    TraceError("SmtpClient::Connect, An unexpected HELO/EHLO response was received");
    return SmtpConnectResult::kFailed;
}

bool SmtpClient::ConnectESMTP(const std::string& user, const std::string& password, int method) {
    if (!sendCommand(format("EHLO %s\r\n", kHeloName))) {
        TraceError("SmtpClient::ConnectESMTP, An unexpected error occurred while sending the EHLO command");
        return false;
    }
    if (!ReadCommandResponse(250)) {
        TraceError(
            "SmtpClient::ConnectESMTP, An unexpected response was received occurred while sending the "
            "EHLO command");
        return false;
    }
    ehloAccepted_ = true;
    if (method != kAuthLogin)
        return false;
    return AuthLogin(user, password);
}

bool SmtpClient::ConnectSMTP() {
    if (!sendCommand(format("HELO %s\r\n", kHeloName))) {
        TraceError("SmtpClient::ConnectSMTP, An unexpected error occurred while sending the HELO command");
        return false;
    }
    return ReadCommandResponse(250);
}

bool SmtpClient::expectPrompt(std::string_view prompt) {
    std::string_view text = lastResponse_;
    // The prompt is the first line's text after "334 ".
    size_t end = text.find("\r\n");
    if (end != std::string_view::npos)
        text = text.substr(0, end);
    text = text.size() > 4 ? text.substr(4) : std::string_view();
    return iequals(trimView(decodeBase64(text)), prompt);
}

bool SmtpClient::AuthLogin(const std::string& user, const std::string& password) {
    if (!sendCommand("AUTH LOGIN\r\n")) {
        TraceError("SmtpClient::AuthLogin, An unexpected error occurred while sending the AUTH command");
        return false;
    }
    if (!ReadCommandResponse(334)) {
        TraceError("SmtpClient::AuthLogin, Server does not support AUTH LOGIN");
        return false;
    }
    if (!expectPrompt("username:")) {
        TraceError("SmtpClient::AuthLogin, An unexpected request received when expecting username request");
        return false;
    }
    if (!sendCommand(encodeBase64(user) + "\r\n")) {
        TraceError("SmtpClient::AuthLogin, An unexpected error occurred while sending username");
        return false;
    }
    if (!ReadCommandResponse(334)) {
        TraceError("SmtpClient::AuthLogin, Server did not respond correctly to AUTH LOGIN username field");
        return false;
    }
    if (!expectPrompt("password:")) {
        TraceError("SmtpClient::AuthLogin, An unexpected request received when expecting password request");
        return false;
    }
    if (!sendCommand(encodeBase64(password) + "\r\n")) {
        TraceError("SmtpClient::AuthLogin, An unexpected error occurred while sending password");
        return false;
    }
    if (!ReadCommandResponse(235)) {
        TraceError("SmtpClient::AuthLogin, AUTH LOGIN authentication was unsuccessful");
        return false;
    }
    return true;
}

bool SmtpClient::refuseAddress(const std::string& address) {
    if (isSendableAddress(address))
        return false;
    lastError_ = kErrorBadCommand;
    kind_ = ErrorKind::Malformed;  // refused here: it could not be sent as it is
    reason_ = "The address \"" + blankControls(address) +
              "\" cannot be used: it is empty or holds a blank, a control character, \"<\" or \">\".";
    TraceError("SmtpClient::SendMessage, " + reason_);
    return true;
}

Status SmtpClient::SendMessage(const std::string& messagePath, const RecipientList& recipients,
                               const MailRecipient& sender, size_t chunkSize) {
    if (sendWhole(messagePath, recipients, sender, chunkSize))
        return Status::success();
    return makeError(lastError_, failureText(), kind_);
}

bool SmtpClient::sendWhole(const std::string& messagePath, const RecipientList& recipients,
                           const MailRecipient& sender, size_t chunkSize) {
    reason_.clear();
    if (!connected_ || !stream_) {
        reason_ = "not connected";
        kind_ = ErrorKind::Transport;
        return false;
    }
    if (refuseAddress(sender.address))
        return false;
    for (const MailRecipient& r : recipients)
        if (refuseAddress(r.address))
            return false;
    if (chunkSize == 0)
        chunkSize = 4096;

    int fd = ::open(messagePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        lastError_ = fd < 0 ? errno : EINVAL;
        kind_ = ErrorKind::LocalFile;
        if (fd >= 0)
            ::close(fd);
        reason_ = "Could not open the file to send " + messagePath;
        TraceError("SmtpClient::SendMessage, Could not open the file to send " + messagePath);
        return false;
    }
    FileCloser closer(fd);
    const auto total = static_cast<uint64_t>(st.st_size);
    if (total == 0) {
        reason_ = "Could not send the file " + messagePath + " since it is 0 bytes in size";
        kind_ = ErrorKind::LocalFile;
        TraceError("SmtpClient::SendMessage, " + reason_);
        return false;
    }

    if (!sendCommand("MAIL FROM: <" + sender.address + ">\r\n")) {
        TraceError(
            format("SmtpClient::SendMessage, Failed in call to send MAIL command, GetLastError returns: %d",
                   lastError_));
        return false;
    }
    if (!ReadCommandResponse(250)) {
        lastError_ = kErrorBadCommand;
        TraceError("SmtpClient::SendMessage, An unexpected MAIL response was received");
        return false;
    }
    for (const MailRecipient& r : recipients)
        if (!SendRCPTForRecipient(r))
            return false;
    if (!sendCommand("DATA\r\n")) {
        TraceError(
            format("SmtpClient::SendMessage, Failed in call to send MAIL command, GetLastError returns: %d",
                   lastError_));
        return false;
    }
    if (!ReadCommandResponse(354)) {
        lastError_ = kErrorBadCommand;
        TraceError("SmtpClient::SendMessage, An unexpected DATA response was received");
        return false;
    }

    std::vector<char> chunk(chunkSize);
    uint64_t sent = 0;
    dataAtLineStart_ = true;
    while (sent < total) {
        size_t want = total - sent < chunkSize ? static_cast<size_t>(total - sent) : chunkSize;
        ssize_t n = ::read(fd, chunk.data(), want);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            lastError_ = errno;
            kind_ = ErrorKind::LocalFile;
            reason_ = "An error occurred reading from the file to send " + messagePath;
            TraceError("SmtpClient::SendMessage, " + reason_);
            return false;
        }
        if (n == 0)
            break;  // the file shrank: send what it holds
        sent += static_cast<uint64_t>(n);
        if (!OnSendProgress(sent, total)) {
            reason_ = "stopped";
            kind_ = ErrorKind::Stopped;
            return false;
        }
        if (!sendData(std::string_view(chunk.data(), static_cast<size_t>(n)))) {
            TraceError(
                format("SmtpClient::SendMessage, Failed in call to send the message, GetLastError "
                       "returns: %d",
                       lastError_));
            return false;
        }
        if (static_cast<size_t>(n) < want)
            break;
    }

    // The line break that ends the content doubles as the one in front of the
    // terminating dot; only content without one gets an extra CR LF.
    if (!sendCommand(dataAtLineStart_ ? ".\r\n" : "\r\n.\r\n")) {
        TraceError(
            format("SmtpClient::SendMessage, Failed in call to send end of message indicator, "
                   "GetLastError returns: %d",
                   lastError_));
        return false;
    }
    if (!ReadCommandResponse(250)) {
        lastError_ = kErrorBadCommand;
        TraceError("SmtpClient::SendMessage, An unexpected end of message response was received");
        return false;
    }
    return true;
}

bool SmtpClient::SendRCPTForRecipient(const MailRecipient& recipient) {
    if (!sendCommand("RCPT TO: <" + recipient.address + ">\r\n")) {
        TraceError(
            format("SmtpClient::SendRCPTForRecipient, Failed in call to send RCPT command, GetLastError "
                   "returns: %d",
                   lastError_));
        return false;
    }
    if (!ReadCommandResponse(250)) {
        lastError_ = kErrorBadCommand;
        TraceError("SmtpClient::SendRCPTForRecipient, An unexpected RCPT response was received");
        return false;
    }
    return true;
}

int SmtpClient::Disconnect(bool sendQuit) {
    int was = connected_ ? 1 : 0;
    if (connected_) {
        // A QUIT that cannot be sent must not hide why the session ended.
        int savedError = lastError_;
        ErrorKind savedKind = kind_;
        std::string savedReason = reason_;
        if (sendQuit && !sendText("QUIT\r\n"))
            TraceError(
                format("SmtpClient::Disconnect, Failed in call to send QUIT command, GetLastError "
                       "returns: %d",
                       lastError_));
        lastError_ = savedError;
        kind_ = savedKind;
        reason_ = std::move(savedReason);
        connected_ = false;
    } else {
        TraceError("SmtpClient::Disconnect, Already disconnected from SMTP server, doing nothing");
    }
    if (stream_) {
        stream_->close();
        stream_.reset();
    }
    return was;
}

bool SmtpClient::OnSendProgress(uint64_t sent, uint64_t total) {
    if (stop_ && stop_->load())
        return false;
    if (progress_ && total > 0)
        progress_(static_cast<int>(sent * 100 / total));
    return true;
}

bool SmtpClient::sendText(std::string_view text) {
    if (!stream_)
        return false;
    Status s = stream_->sendAll(text, (timeoutMs_ + 999) / 1000, nullptr);
    if (!s) {
        lastError_ = s.error().code;
        kind_ = s.error().kind == ErrorKind::Stopped ? ErrorKind::Stopped : ErrorKind::Transport;
        reason_ = s.error().text;
        return false;
    }
    return true;
}

bool SmtpClient::sendCommand(std::string_view text) {
    return nothingUnasked() && sendText(text);
}

bool SmtpClient::sendData(std::string_view chunk) {
    std::string wire;
    wire.reserve(chunk.size() + chunk.size() / 64 + 1);
    for (char c : chunk) {
        if (dataAtLineStart_ && c == '.')
            wire.push_back('.');
        wire.push_back(c);
        dataAtLineStart_ = c == '\n';
    }
    Status s = stream_->sendAll(wire, (timeoutMs_ + 999) / 1000, stop_);
    if (!s) {
        lastError_ = s.error().code;
        kind_ = s.error().kind == ErrorKind::Stopped ? ErrorKind::Stopped : ErrorKind::Transport;
        reason_ = s.error().text;
        return false;
    }
    return true;
}

bool SmtpClient::ReadCommandResponse(int expected) {
    if (!stream_)
        return false;
    // Silence is measured from the last byte, but a line that has begun must
    // end within the time-out of its first byte, and a reply that has begun
    // must keep the minimum rate: otherwise a server sending one byte a
    // second would hold the send for days.
    net::ReplyDriver driver(stream_.get());
    driver.setTimeout(std::chrono::milliseconds(timeoutMs_));
    driver.setLowSpeed(lowSpeed_);
    driver.setLineDeadline(true);
    driver.setClock(clock_);
    Status read = driver.read(reader_);
    if (read) {
        SmtpReply& reply = reader_.reply();
        responseCode_ = reply.code;
        lastResponse_ = std::move(reply.text);
        reason_.clear();
        if (reply.code == expected)
            return true;
        lastError_ = kWsaProtocolNotSupported;
        kind_ = ErrorKind::Refused;
        return false;
    }
    switch (driver.lastFailure()) {
        case net::ReadFailure::kReader:
            responseCode_ = 0;
            lastResponse_ = std::move(reader_.reply().text);
            lastError_ = read.error().code;
            kind_ = ErrorKind::Malformed;
            reason_ = read.error().text;
            TraceError("SmtpClient::ReadResponse, " + reason_);
            return false;
        case net::ReadFailure::kLineTooSlow:
            return failTooSlow(format("the server's reply is too slow: a line took more than %d s",
                                      (timeoutMs_ + 999) / 1000));
        case net::ReadFailure::kTooSlow:
            return failTooSlow(format("the server's reply is too slow: fewer than %zu bytes in %lld s",
                                      lowSpeed_.minBytes,
                                      static_cast<long long>((lowSpeed_.window.count() + 999) / 1000)));
        case net::ReadFailure::kSilence:
            lastError_ = kWsaTimedOut;
            kind_ = ErrorKind::Transport;
            lastResponse_ = std::string(reader_.pending());
            reason_ = format("no reply for %d s", (timeoutMs_ + 999) / 1000);
            TraceError("SmtpClient::ReadResponse, Timed Out waiting for response from SMTP server");
            return false;
        default:
            lastError_ = read.error().code;
            kind_ = read.error().kind == ErrorKind::Unknown ? ErrorKind::Transport : read.error().kind;
            lastResponse_ = std::string(reader_.pending());
            reason_ = read.error().text;
            return false;
    }
}

bool SmtpClient::failTooSlow(std::string reason) {
    lastError_ = kWsaTimedOut;
    kind_ = ErrorKind::Transport;
    responseCode_ = 0;
    lastResponse_ = std::string(reader_.pending());
    reason_ = std::move(reason);
    TraceError("SmtpClient::ReadResponse, " + reason_);
    return false;
}

bool SmtpClient::nothingUnasked() {
    if (!stream_)
        return false;
    // One look without waiting: bytes are either already kept from an earlier
    // read or waiting on the connection. A real server has nothing to say
    // before it is asked; taking such bytes as the answer to the next
    // command would report, say, a refused mail as delivered.
    if (reader_.pending().empty()) {
        net::ReplyDriver driver(stream_.get());
        Status polled = driver.poll(reader_, 512);
        if (!polled) {
            lastError_ = polled.error().code;
            kind_ = ErrorKind::Transport;
            reason_ = polled.error().text;
            return false;
        }
    }
    if (reader_.pending().empty())
        return true;
    std::string_view text = reader_.pending();
    if (text.size() > 200)
        text = text.substr(0, 200);
    lastError_ = kWsaProtocolNotSupported;
    kind_ = ErrorKind::Malformed;  // out of step with the server
    responseCode_ = 0;
    lastResponse_ = std::string(text);
    reason_ = "the server sent a reply that was not asked for: " + blankControls(std::string(text));
    TraceError("SmtpClient, " + reason_);
    return false;
}

}  // namespace viv::smtp
