/*
 * Holds one session's connection and failure state for the protocol clients. begin stores the
 * login and clears failure, connect opens a stream through the connector and hands it to the
 * driver, send writes commands, and close tears both down. Every failing path writes failure,
 * tagging its kind so sessionLost can tell whether the session goes on, and returns false for the
 * caller to pass up.
 */
#include "net/MailClientCore.h"

#include <chrono>

#include "base/CheckError.h"
#include "base/Strings.h"

namespace viv::net {

void MailClientCore::begin(const LoginParams& params) {
    params_ = params;
    failure = Error{};
}

bool MailClientCore::connect() {
    ConnectOptions options{params_.host,           params_.port, params_.tls, params_.acceptUntrusted,
                           params_.timeoutSeconds, params_.stop};
    auto made = connector_(options);
    if (!made) {
        // Only a failure to create a socket keeps its code; any other connector error becomes
        // kErrConnect, always a transport failure.
        int code = made.error().code == kErrCreateSocket ? kErrCreateSocket : kErrConnect;
        failure = makeError(code, made.error().text, ErrorKind::Transport);
        return false;
    }
    stream_ = std::move(made.value());
    driver_.setStream(stream_.get());
    driver_.setTimeout(std::chrono::seconds(params_.timeoutSeconds));
    driver_.setStop(params_.stop);
    connected_ = true;
    return true;
}

void MailClientCore::close() {
    if (stream_)
        stream_->close();
    // The driver lets go of the stream before it is freed, so it never holds a dangling pointer.
    driver_.setStream(nullptr);
    stream_.reset();
    connected_ = false;
}

bool MailClientCore::send(std::string_view line) {
    if (!connected()) {
        failure = makeError(kErrConnect, "not connected", ErrorKind::Transport);
        return false;
    }
    Status sent = stream_->sendAll(line, params_.timeoutSeconds, params_.stop);
    if (!sent) {
        failure = sent.error();
        // A stop stays Stopped; any other send error means the connection is unusable.
        if (failure.kind != ErrorKind::Stopped)
            failure.kind = ErrorKind::Transport;
        return false;
    }
    return true;
}

void MailClientCore::sendQuietly(std::string_view line) {
    if (connected())
        (void)stream_->sendAll(line, params_.timeoutSeconds, params_.stop);
}

void MailClientCore::noteFailure(const Error& error, const std::string& replyText) {
    lastResponse = masked(replyText);
    failure = error;
    // Only the server's own words can echo the password; our reasons cannot.
    if (error.kind == ErrorKind::Refused)
        failure.text = masked(error.text);
    else if (error.kind != ErrorKind::Stopped)
        failure.kind = ErrorKind::Transport;
}

bool MailClientCore::refused(std::string text) {
    failure = makeError(0, std::move(text), ErrorKind::Refused);
    return false;
}

bool MailClientCore::serverFailure(std::string why) {
    failure = makeError(kErrOperation, std::move(why), ErrorKind::Malformed);
    return false;
}

bool MailClientCore::sizeOf(const MessageIndex& index, int64_t n, int64_t& size) {
    const int64_t* listed = index.size(n);
    if (!listed)
        return serverFailure(format("message %lld is not listed", static_cast<long long>(n)));
    size = *listed;
    return true;
}

bool MailClientCore::uidOf(const MessageIndex& index, int64_t n, std::string& uid, const char* missing) {
    auto listed = index.uid(n);
    if (!listed)
        return serverFailure(format("message %lld %s", static_cast<long long>(n), missing));
    uid.assign(*listed);
    return true;
}

bool MailClientCore::numberOf(const MessageIndex& index, const std::string& uid, int64_t& n) {
    const int64_t* listed = index.numberOf(uid);
    if (!listed)
        return serverFailure("mail not found on the server");
    // The index returns a pointer to one slot that its next numberOf overwrites, so the value is
    // copied at once.
    n = *listed;
    return true;
}

}  // namespace viv::net
