/*
 * Drives one SMTP session over a net::Stream that the Connector opens. Connect reads the 220
 * greeting and sends HELO or EHLO, login runs AUTH LOGIN, SendMessage sends MAIL FROM, one RCPT TO
 * per recipient, DATA, the dot-stuffed file and the terminator, and Disconnect sends QUIT and
 * closes. Every command goes through sendCommand, which first runs nothingUnasked to refuse bytes
 * the server sent unprompted. Every reply is read by ReadCommandResponse through a ReplyDriver
 * feeding the shared reader_, which keeps bytes past a reply for the next read. A failure in
 * Connect or login disconnects at once; after a failed SendMessage the connection stays open until
 * the destructor sends QUIT.
 */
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

// Closes the message file's descriptor on every return path out of SendMessage; a negative
// descriptor is left alone.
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

// A reply that did not come as expected during the send: the code says so,
// the text and the kind keep what went wrong.
Error badCommand(const Status& read) {
    // Only the code is replaced: a 550 answer to RCPT TO, for example, stays Refused with the
    // server's text but carries 22 instead of 10043.
    Error e = read.error();
    e.code = kErrorBadCommand;
    return e;
}

// A failed write is a transport failure unless the stream was stopped.
Error sendFailure(const Error& e) {
    // Code and text pass through unchanged; any kind but Stopped, including Malformed or Unknown,
    // becomes Transport.
    return makeError(e.code, e.text,
                     e.kind == ErrorKind::Stopped ? ErrorKind::Stopped : ErrorKind::Transport);
}

}  // namespace

SmtpClient::SmtpClient(Connector connector) : connector_(std::move(connector)) {
    // An empty function would fail when called in Connect, so it is replaced by the default
    // transport.
    if (!connector_)
        connector_ = [](const net::ConnectOptions& o) { return net::connectStream(o); };
}

SmtpClient::~SmtpClient() {
    // QUIT is sent only while still connected; a session that failed in Connect or login is
    // already closed.
    if (connected_)
        Disconnect(true);
}

Status SmtpClient::Connect(const std::string& host, int authMethod, int port, bool useSsl,
                           bool acceptUntrusted) {
    useSsl_ = useSsl;
    lastResponse_.clear();
    responseCode_ = 0;
    // Bytes left from an earlier session are dropped; otherwise nothingUnasked would see them
    // before the first command and fail it.
    reader_.clear();
    if (connected_)
        Disconnect(true);

    net::ConnectOptions options;
    options.host = host;
    options.port = port;
    options.tls = useSsl;
    options.acceptUntrusted = acceptUntrusted;
    // The stream takes whole seconds, rounded up: 60000 ms gives 60, 1500 gives 2, 1 gives 1.
    options.timeoutSeconds = (timeoutMs_ + 999) / 1000;
    options.stop = stop_;
    Result<std::unique_ptr<net::Stream>> opened = connector_(options);
    if (!opened) {
        TraceError(
            format("SmtpClient::Connect, Could not connect to the SMTP server %s on port %d, "
                   "GetLastError returns: %d",
                   host.c_str(), port, opened.error().code));
        // Whatever kind the connector reports, a connection that could not be opened is always
        // Transport.
        return makeError(opened.error().code, opened.error().text, ErrorKind::Transport);
    }
    stream_ = std::move(opened.value());
    // Set before the greeting is read, so that Disconnect(true) on a bad greeting still sends QUIT
    // and closes the stream.
    connected_ = true;

    // The greeting is read without sendCommand's check: it is the one reply the server sends
    // unasked.
    if (Status greeting = ReadCommandResponse(220); !greeting) {
        TraceError("SmtpClient::Connect, An unexpected SMTP login response was received");
        Disconnect(true);
        return greeting;
    }
    Status greeted = authMethod != kAuthNone ? ConnectESMTP(authMethod) : ConnectSMTP();
    if (greeted)
        return greeted;
    // The returned error is the one from HELO/EHLO, not anything from the QUIT that Disconnect
    // sends.
    Disconnect(true);
    TraceError("SmtpClient::Connect, An unexpected HELO/EHLO response was received");
    return greeted;
}

Status SmtpClient::login(const std::string& user, const std::string& password) {
    // Without a stream there is nothing to close, so this returns without calling Disconnect.
    if (!connected_ || !stream_)
        return makeError(0, "not connected", ErrorKind::Transport);
    Status loggedIn = AuthLogin(user, password);
    // Any failure ends the session with QUIT, so a SendMessage after a failed login finds the
    // client not connected.
    if (!loggedIn)
        Disconnect(true);
    return loggedIn;
}

Status SmtpClient::ConnectESMTP(int method) {
    // The EHLO reply is multi-line in most servers; the reader returns all of its lines as one
    // reply with the code of the last line.
    if (Status sent = sendCommand(format("EHLO %s\r\n", kHeloName)); !sent) {
        TraceError("SmtpClient::ConnectESMTP, An unexpected error occurred while sending the EHLO command");
        return sent;
    }
    if (Status read = ReadCommandResponse(250); !read) {
        TraceError(
            "SmtpClient::ConnectESMTP, An unexpected response was received occurred while sending the "
            "EHLO command");
        return read;
    }
    if (method != kAuthLogin) {
        // No other method can log in. There is no code for that; the EHLO
        // reply is the text the "could not connect" message shows.
        return makeError(0, lastResponse_, ErrorKind::Unknown);
    }
    return Status::success();
}

Status SmtpClient::ConnectSMTP() {
    if (Status sent = sendCommand(format("HELO %s\r\n", kHeloName)); !sent) {
        TraceError("SmtpClient::ConnectSMTP, An unexpected error occurred while sending the HELO command");
        return sent;
    }
    return ReadCommandResponse(250);
}

bool SmtpClient::expectPrompt(std::string_view prompt) const {
    // Only the first line of the reply counts; its first four bytes are taken as "334 ", and the
    // rest is base64-decoded, trimmed and compared without regard to case.
    std::string_view text = lastResponse_;
    // The prompt is the first line's text after "334 ".
    size_t end = text.find("\r\n");
    if (end != std::string_view::npos)
        text = text.substr(0, end);
    // A line of four bytes or fewer leaves empty text, which matches no non-empty prompt.
    text = text.size() > 4 ? text.substr(4) : std::string_view();
    return iequals(trimView(decodeBase64(text)), prompt);
}

Status SmtpClient::AuthLogin(const std::string& user, const std::string& password) {
    // A prompt other than the one asked for: the server does not speak AUTH
    // LOGIN as this client does. Its reply is the text the user sees.
    auto wrongPrompt = [this](const char* trace) {
        TraceError(trace);
        return Status(makeError(0, lastResponse_, ErrorKind::Malformed));
    };
    if (Status sent = sendCommand("AUTH LOGIN\r\n"); !sent) {
        TraceError("SmtpClient::AuthLogin, An unexpected error occurred while sending the AUTH command");
        return sent;
    }
    // Any code other than 334, such as 504, comes back from ReadCommandResponse as Refused with
    // the server's text.
    if (Status read = ReadCommandResponse(334); !read) {
        TraceError("SmtpClient::AuthLogin, Server does not support AUTH LOGIN");
        return read;
    }
    if (!expectPrompt("username:"))
        return wrongPrompt(
            "SmtpClient::AuthLogin, An unexpected request received when expecting username request");
    // The user name goes base64-encoded on a line of its own; sendCommand first makes sure no
    // stray bytes wait.
    if (Status sent = sendCommand(encodeBase64(user) + "\r\n"); !sent) {
        TraceError("SmtpClient::AuthLogin, An unexpected error occurred while sending username");
        return sent;
    }
    if (Status read = ReadCommandResponse(334); !read) {
        TraceError("SmtpClient::AuthLogin, Server did not respond correctly to AUTH LOGIN username field");
        return read;
    }
    if (!expectPrompt("password:"))
        return wrongPrompt(
            "SmtpClient::AuthLogin, An unexpected request received when expecting password request");
    if (Status sent = sendCommand(encodeBase64(password) + "\r\n"); !sent) {
        TraceError("SmtpClient::AuthLogin, An unexpected error occurred while sending password");
        return sent;
    }
    // 235 is the only code taken as a successful login.
    if (Status read = ReadCommandResponse(235); !read) {
        TraceError("SmtpClient::AuthLogin, AUTH LOGIN authentication was unsuccessful");
        return read;
    }
    return Status::success();
}

// The check runs on the raw address, while the error text shows it with control bytes blanked so
// that the trace stays on one line.
std::optional<Error> SmtpClient::refuseAddress(const std::string& address) {
    if (isSendableAddress(address))
        return std::nullopt;
    // Refused here: it could not be sent as it is.
    Error e = makeError(kErrorBadCommand,
                        "The address \"" + blankControls(address) +
                            "\" cannot be used: it is empty or holds a blank, a control character, \"<\" "
                            "or \">\".",
                        ErrorKind::Malformed);
    TraceError("SmtpClient::SendMessage, " + e.text);
    return e;
}

Status SmtpClient::SendMessage(const std::string& messagePath, const RecipientList& recipients,
                               const MailRecipient& sender, size_t chunkSize) {
    if (!connected_ || !stream_)
        return makeError(0, "not connected", ErrorKind::Transport);
    // All addresses are checked before any byte is sent, so a bad recipient at the end of the list
    // cannot leave MAIL FROM half answered on the server.
    if (auto refused = refuseAddress(sender.address))
        return std::move(*refused);
    for (const MailRecipient& r : recipients)
        if (auto refused = refuseAddress(r.address))
            return std::move(*refused);
    // With a size of 0 each read would ask for no bytes, return 0 and end the loop before anything
    // is sent.
    if (chunkSize == 0)
        chunkSize = 4096;

    // O_NONBLOCK keeps the open from hanging on a FIFO, which the S_ISREG check then turns down;
    // reads from a regular file are not affected by it.
    int fd = ::open(messagePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // errno is taken before close can change it; a failed fstat or a file that is not regular
        // reports EINVAL.
        int code = fd < 0 ? errno : EINVAL;
        if (fd >= 0)
            ::close(fd);
        TraceError("SmtpClient::SendMessage, Could not open the file to send " + messagePath);
        return makeError(code, "Could not open the file to send " + messagePath, ErrorKind::LocalFile);
    }
    FileCloser closer(fd);
    // The size is taken once: if the file grows, only the first `total` bytes are sent; if it
    // shrinks, the read returning 0 ends the loop.
    const auto total = static_cast<uint64_t>(st.st_size);
    // An empty file is refused before MAIL FROM, so the server never sees a transaction for it.
    if (total == 0) {
        std::string reason = "Could not send the file " + messagePath + " since it is 0 bytes in size";
        TraceError("SmtpClient::SendMessage, " + reason);
        return makeError(0, std::move(reason), ErrorKind::LocalFile);
    }

    if (Status sent = sendCommand("MAIL FROM: <" + sender.address + ">\r\n"); !sent) {
        TraceError(
            format("SmtpClient::SendMessage, Failed in call to send MAIL command, GetLastError returns: %d",
                   sent.error().code));
        return sent;
    }
    if (Status read = ReadCommandResponse(250); !read) {
        TraceError("SmtpClient::SendMessage, An unexpected MAIL response was received");
        return badCommand(read);
    }
    // The first refused recipient ends the send with its badCommand error; DATA is not sent.
    for (const MailRecipient& r : recipients)
        if (Status accepted = SendRCPTForRecipient(r); !accepted)
            return accepted;
    if (Status sent = sendCommand("DATA\r\n"); !sent) {
        TraceError(
            format("SmtpClient::SendMessage, Failed in call to send MAIL command, GetLastError returns: %d",
                   sent.error().code));
        return sent;
    }
    if (Status read = ReadCommandResponse(354); !read) {
        TraceError("SmtpClient::SendMessage, An unexpected DATA response was received");
        return badCommand(read);
    }

    // One buffer serves every read; with total 10000 and chunkSize 4096 the reads ask for 4096,
    // 4096 and 1808 bytes.
    std::vector<char> chunk(chunkSize);
    uint64_t sent = 0;
    // Starts true so that a "." as the file's very first byte is doubled as well.
    dataAtLineStart_ = true;
    while (sent < total) {
        size_t want = total - sent < chunkSize ? static_cast<size_t>(total - sent) : chunkSize;
        ssize_t n = ::read(fd, chunk.data(), want);
        // A read cut short by a signal is retried without counting anything.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int code = errno;
            std::string reason = "An error occurred reading from the file to send " + messagePath;
            TraceError("SmtpClient::SendMessage, " + reason);
            return makeError(code, std::move(reason), ErrorKind::LocalFile);
        }
        if (n == 0)
            break;  // the file shrank: send what it holds
        sent += static_cast<uint64_t>(n);
        // Progress counts bytes read, before the chunk is written: after the first 4096 bytes of
        // 10000 the callback receives 40.
        if (!OnSendProgress(sent, total))
            return makeError(0, "stopped", ErrorKind::Stopped);
        if (Status data = sendData(std::string_view(chunk.data(), static_cast<size_t>(n))); !data) {
            TraceError(
                format("SmtpClient::SendMessage, Failed in call to send the message, GetLastError "
                       "returns: %d",
                       data.error().code));
            return data;
        }
        // A short read is taken as the end of the file, the same as a read returning 0.
        if (static_cast<size_t>(n) < want)
            break;
    }

    // The line break that ends the content doubles as the one in front of the
    // terminating dot; only content without one gets an extra CR LF.
    if (Status end = sendCommand(dataAtLineStart_ ? ".\r\n" : "\r\n.\r\n"); !end) {
        TraceError(
            format("SmtpClient::SendMessage, Failed in call to send end of message indicator, "
                   "GetLastError returns: %d",
                   end.error().code));
        return end;
    }
    // Only after a 250 to the terminator has the server taken the mail.
    if (Status read = ReadCommandResponse(250); !read) {
        TraceError("SmtpClient::SendMessage, An unexpected end of message response was received");
        return badCommand(read);
    }
    return Status::success();
}

Status SmtpClient::SendRCPTForRecipient(const MailRecipient& recipient) {
    // The address was checked by refuseAddress before MAIL FROM, so it holds no "<" or ">" that
    // could break the brackets.
    if (Status sent = sendCommand("RCPT TO: <" + recipient.address + ">\r\n"); !sent) {
        TraceError(
            format("SmtpClient::SendRCPTForRecipient, Failed in call to send RCPT command, GetLastError "
                   "returns: %d",
                   sent.error().code));
        return sent;
    }
    if (Status read = ReadCommandResponse(250); !read) {
        TraceError("SmtpClient::SendRCPTForRecipient, An unexpected RCPT response was received");
        return badCommand(read);
    }
    return Status::success();
}

int SmtpClient::Disconnect(bool sendQuit) {
    int was = connected_ ? 1 : 0;
    if (connected_) {
        // sendText rather than sendCommand: QUIT goes out even when unread bytes wait, and no
        // reply is read.
        if (sendQuit) {
            // A QUIT that cannot be sent is only traced: why the session
            // ended is the error the caller already holds.
            if (Status quit = sendText("QUIT\r\n"); !quit)
                TraceError(
                    format("SmtpClient::Disconnect, Failed in call to send QUIT command, GetLastError "
                           "returns: %d",
                           quit.error().code));
        }
        connected_ = false;
    } else {
        TraceError("SmtpClient::Disconnect, Already disconnected from SMTP server, doing nothing");
    }
    // The stream is closed and released whether or not connected_ was set.
    if (stream_) {
        stream_->close();
        stream_.reset();
    }
    return was;
}

bool SmtpClient::OnSendProgress(uint64_t sent, uint64_t total) {
    // The stop flag is checked first, so once it is set the callback receives no further
    // percentages.
    if (stop_ && stop_->load())
        return false;
    if (progress_ && total > 0)
        progress_(static_cast<int>(sent * 100 / total));
    return true;
}

Status SmtpClient::sendText(std::string_view text) {
    if (!stream_)
        return makeError(0, "not connected", ErrorKind::Transport);
    // Command writes get no stop flag, so a short command is written in full; only the data writes
    // in sendData can end as Stopped.
    Status s = stream_->sendAll(text, (timeoutMs_ + 999) / 1000, nullptr);
    if (!s)
        return sendFailure(s.error());
    return Status::success();
}

Status SmtpClient::sendCommand(std::string_view text) {
    // Unasked bytes fail the command before anything is written.
    if (Status quiet = nothingUnasked(); !quiet)
        return quiet;
    return sendText(text);
}

Status SmtpClient::sendData(std::string_view chunk) {
    std::string wire;
    // The reserve allows for one doubled dot per 64 bytes; the string grows if more lines start
    // with ".".
    wire.reserve(chunk.size() + chunk.size() / 64 + 1);
    for (char c : chunk) {
        // Dot stuffing: with the flag set, ".b" goes out as "..b". The flag carries over between
        // chunks, so a chunk ending in "\n" followed by one starting with "." is stuffed too.
        if (dataAtLineStart_ && c == '.')
            wire.push_back('.');
        wire.push_back(c);
        // Only LF marks a line start; a "." after a bare CR is sent as it is.
        dataAtLineStart_ = c == '\n';
    }
    // The stop flag is passed here, so a long message can be cut off in the middle of a chunk.
    Status s = stream_->sendAll(wire, (timeoutMs_ + 999) / 1000, stop_);
    if (!s)
        return sendFailure(s.error());
    return Status::success();
}

Status SmtpClient::ReadCommandResponse(int expected) {
    if (!stream_)
        return makeError(0, "not connected", ErrorKind::Transport);
    // Silence is measured from the last byte, but a line that has begun must
    // end within the time-out of its first byte, and a reply that has begun
    // must keep the minimum rate: otherwise a server sending one byte a
    // second would hold the send for days.
    net::ReplyDriver driver(stream_.get());
    // One time-out serves both the silence limit and the deadline for a line once its first byte
    // has arrived.
    driver.setTimeout(std::chrono::milliseconds(timeoutMs_));
    driver.setLowSpeed(lowSpeed_);
    driver.setLineDeadline(true);
    driver.setClock(clock_);
    // Stop must not wait for a silent server's time-out: the window that
    // asked to stop is waiting for the send to end.
    driver.setStop(stop_);
    Status read = driver.read(reader_);
    if (read) {
        // The reply's text is moved into lastResponse_, so reader_.reply() is left empty
        // afterwards.
        SmtpReply& reply = reader_.reply();
        responseCode_ = reply.code;
        lastResponse_ = std::move(reply.text);
        if (reply.code == expected)
            return Status::success();
        // A well-formed reply with the wrong code is Refused with 10043; its text is both the
        // error text and lastResponse_.
        return makeError(kWsaProtocolNotSupported, lastResponse_, ErrorKind::Refused);
    }
    switch (driver.lastFailure()) {
        // For a reply over kMaxReply, reader_.reply() holds the start of the reply, which becomes
        // lastResponse_.
        case net::ReadFailure::kReader:
            responseCode_ = 0;
            lastResponse_ = std::move(reader_.reply().text);
            TraceError("SmtpClient::ReadResponse, " + read.error().text);
            return makeError(read.error().code, read.error().text, ErrorKind::Malformed);
        case net::ReadFailure::kLineTooSlow:
            return tooSlow(format("the server's reply is too slow: a line took more than %d s",
                                  (timeoutMs_ + 999) / 1000));
        case net::ReadFailure::kTooSlow:
            return tooSlow(format("the server's reply is too slow: fewer than %zu bytes in %lld s",
                                  lowSpeed_.minBytes,
                                  static_cast<long long>((lowSpeed_.window.count() + 999) / 1000)));
        case net::ReadFailure::kSilence:
            // Whatever partial reply had arrived becomes lastResponse_, so the caller can show
            // what the server began to say.
            lastResponse_ = std::string(reader_.pending());
            TraceError("SmtpClient::ReadResponse, Timed Out waiting for response from SMTP server");
            return makeError(kWsaTimedOut, format("no reply for %d s", (timeoutMs_ + 999) / 1000),
                             ErrorKind::Transport);
        // Other failures, such as a closed connection, keep the transport's code and text; an
        // Unknown kind is reported as Transport.
        default:
            lastResponse_ = std::string(reader_.pending());
            return makeError(
                read.error().code, read.error().text,
                read.error().kind == ErrorKind::Unknown ? ErrorKind::Transport : read.error().kind);
    }
}

// Shared by both speed failures: it clears the code, keeps the partial reply as lastResponse_ and
// reports 10060 with the given reason.
Error SmtpClient::tooSlow(std::string reason) {
    responseCode_ = 0;
    lastResponse_ = std::string(reader_.pending());
    TraceError("SmtpClient::ReadResponse, " + reason);
    return makeError(kWsaTimedOut, std::move(reason), ErrorKind::Transport);
}

Status SmtpClient::nothingUnasked() {
    if (!stream_)
        return makeError(0, "not connected", ErrorKind::Transport);
    // One look without waiting: bytes are either already kept from an earlier
    // read or waiting on the connection. A real server has nothing to say
    // before it is asked; taking such bytes as the answer to the next
    // command would report, say, a refused mail as delivered.
    if (reader_.pending().empty()) {
        net::ReplyDriver driver(stream_.get());
        // Takes at most 512 bytes without waiting; whatever arrives is added to reader_'s pending
        // bytes.
        Status polled = driver.poll(reader_, 512);
        if (!polled)
            return makeError(polled.error().code, polled.error().text, ErrorKind::Transport);
    }
    if (reader_.pending().empty())
        return Status::success();
    std::string_view text = reader_.pending();
    // Only the first 200 bytes go into the message; all the bytes stay in reader_, so each later
    // command fails the same way until Connect clears the reader.
    if (text.size() > 200)
        text = text.substr(0, 200);
    responseCode_ = 0;
    lastResponse_ = std::string(text);
    std::string reason =
        "the server sent a reply that was not asked for: " + blankControls(std::string(text));
    TraceError("SmtpClient, " + reason);
    // Out of step with the server.
    return makeError(kWsaProtocolNotSupported, std::move(reason), ErrorKind::Malformed);
}

}  // namespace viv::smtp
