#include "proto/pop3/Pop3Client.h"

#include <chrono>
#include <thread>

#include "base/CheckError.h"
#include "base/Strings.h"

namespace viv {

namespace {

// Pipelined commands go out in groups of this many, so neither side's send
// buffer fills while the other is not reading.
constexpr size_t kPipelineBatch = 32;
constexpr size_t kLineCap = 64 * 1024;

bool usableCredential(const std::string& s) {
    return s.size() <= Pop3Client::kMaxCredential &&
           s.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The next blank-separated word of `s` at or after `pos`; pos moves past it.
std::string_view nextWord(std::string_view s, size_t& pos) {
    while (pos < s.size() && isBlank(s[pos])) ++pos;
    size_t begin = pos;
    while (pos < s.size() && !isBlank(s[pos]) && s[pos] != '\r' && s[pos] != '\n') ++pos;
    return s.substr(begin, pos - begin);
}

// Calls f(line) for every line of a multi-line body, without its line end.
template <class F>
void forEachLine(std::string_view body, F f) {
    size_t pos = 0;
    while (pos < body.size()) {
        size_t nl = body.find('\n', pos);
        size_t end = nl == std::string_view::npos ? body.size() : nl;
        std::string_view line = body.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        f(line);
        pos = end + 1;
    }
}

Error tooManyEntries() {
    return makeError(kErrOperation,
                     format("the server listed more than %zu messages", net::MessageIndex::kMaxEntries));
}

}  // namespace

Pop3Client::Pop3Client(net::Connector connector) : connector_(std::move(connector)) {}

Pop3Client::~Pop3Client() {
    quit();
}

void Pop3Client::noteFailure(const Error& error) {
    lastResponse_ = net::maskSecret(reader_.lastResponse(), params_.password);
    // Only the server's own words can echo the password; our reasons cannot.
    reason_ = error.kind == ErrorKind::Refused ? net::maskSecret(error.text, params_.password) : error.text;
}

Status Pop3Client::readReply(size_t cap) {
    return driver_.read(reader_, cap);
}

void Pop3Client::closeStream() {
    if (stream_)
        stream_->close();
    driver_.setStream(nullptr);
    reader_.clear();
    stream_.reset();
    connected_ = false;
    resetCache();
}

void Pop3Client::failLogin(int code) {
    // The server's refusal is what the user needs to see, not the "Goodbye."
    // of the QUIT that follows it.
    std::string kept = lastResponse_;
    quit();
    lastResponse_ = kept;
    errorCode_ = code;
}

void Pop3Client::resetCache() {
    statDone_ = sizesLoaded_ = uidsLoaded_ = false;
    index_.clear();
}

bool Pop3Client::login(const net::LoginParams& params) {
    closeStream();
    params_ = params;
    errorCode_ = kErrNone;
    reason_.clear();
    pipelining_.reset();
    if (!usableCredential(params.user)) {
        errorCode_ = kErrUser;
        reason_ = "the user name cannot be sent (line break, NUL or over 255 characters)";
        return false;
    }
    if (!usableCredential(params.password)) {
        errorCode_ = kErrPassword;
        reason_ = "the password cannot be sent (line break, NUL or over 255 characters)";
        return false;
    }
    net::ConnectOptions options{params.host,           params.port, params.tls, params.acceptUntrusted,
                                params.timeoutSeconds, params.stop};
    auto made = connector_(options);
    if (!made) {
        errorCode_ = made.error().code == kErrCreateSocket ? kErrCreateSocket : kErrConnect;
        reason_ = made.error().text;
        return false;
    }
    stream_ = std::move(made.value());
    reader_.clear();
    driver_.setStream(stream_.get());
    driver_.setTimeout(std::chrono::seconds(params.timeoutSeconds));
    driver_.setStop(params.stop);
    connected_ = true;

    reader_.expectStatus();
    Status greeting = readReply(kLineCap);
    if (!greeting) {
        noteFailure(greeting.error());
        closeStream();
        errorCode_ = kErrConnect;
        return false;
    }
    if (!command("USER " + params.user + "\r\n", false, kLineCap, nullptr)) {
        failLogin(kErrUser);
        return false;
    }
    if (!command("PASS " + params.password + "\r\n", false, kLineCap, nullptr)) {
        failLogin(kErrPassword);
        return false;
    }
    return true;
}

bool Pop3Client::command(const std::string& line, bool multiLine, size_t cap, Pop3Reply* reply, size_t keep) {
    transportFailed_ = false;
    if (!connected_ || !stream_) {
        reason_ = "not connected";
        transportFailed_ = true;
        return false;
    }
    Status sent = stream_->sendAll(line, params_.timeoutSeconds, params_.stop);
    if (!sent) {
        reason_ = sent.error().text;
        transportFailed_ = true;
        return false;
    }
    if (multiLine)
        reader_.expectMultiLine(keep);
    else
        reader_.expectStatus();
    Status got = readReply(cap);
    if (!got) {
        noteFailure(got.error());
        transportFailed_ = got.error().kind != ErrorKind::Refused;
        return false;
    }
    if (reply)
        *reply = std::move(reader_.reply());
    return true;
}

void Pop3Client::quit() {
    if (connected_ && stream_) {
        (void)stream_->sendAll("QUIT\r\n", params_.timeoutSeconds, params_.stop);
        lastResponse_ = "Goodbye.";
    }
    closeStream();
}

bool Pop3Client::quitAndWait() {
    if (!connected_ || !stream_) {
        reason_ = "not connected";
        return false;
    }
    bool ok = command("QUIT\r\n", false, kLineCap, nullptr);
    if (ok)
        lastResponse_ = "Goodbye.";
    closeStream();
    return ok;
}

bool Pop3Client::stat(int64_t& count, int64_t& totalSize) {
    Pop3Reply reply;
    if (!command("STAT\r\n", false, kLineCap, &reply))
        return false;
    size_t pos = 3;  // after "+OK"
    auto c = parseInt64(nextWord(reply.status, pos));
    auto s = parseInt64(nextWord(reply.status, pos));
    if (!c || !s || *c < 0 || *s < 0 || *c > kMaxMessages) {
        lastResponse_ = reply.status;
        reason_ = "unreadable STAT reply: " + reply.status;
        transportFailed_ = false;
        return false;
    }
    count = messageCount_ = *c;
    totalSize = *s;
    statDone_ = true;
    return true;
}

bool Pop3Client::ensureStat() {
    if (statDone_)
        return true;
    int64_t c, s;
    return stat(c, s);
}

bool Pop3Client::listLines(const char* line, Pop3ReplyReader::LineSink sink) {
    transportFailed_ = false;
    if (!connected_ || !stream_) {
        reason_ = "not connected";
        transportFailed_ = true;
        return false;
    }
    Status sent = stream_->sendAll(line, params_.timeoutSeconds, params_.stop);
    if (!sent) {
        reason_ = sent.error().text;
        transportFailed_ = true;
        return false;
    }
    reader_.expectLines(net::kListLineCap, std::move(sink));
    Status got = readReply(net::kLongListCap);
    if (!got) {
        noteFailure(got.error());
        transportFailed_ = got.error().kind != ErrorKind::Refused;
        return false;
    }
    return true;
}

bool Pop3Client::loadSizes() {
    if (sizesLoaded_)
        return true;
    if (!ensureStat())
        return false;
    index_.clearSizes();
    // Each line is parsed as it arrives: a listing of millions of mails
    // costs what its entries take, never its text.
    bool ok = listLines("LIST\r\n", [&](std::string_view line) -> Status {
        size_t pos = 0;
        auto n = parseInt64(nextWord(line, pos));
        auto size = parseInt64(nextWord(line, pos));
        if (!n || !size || *n < 1 || *n > messageCount_ || *size < 0)
            return Status::success();
        if (!index_.addSize(*n, *size))  // the first line for a number wins
            return tooManyEntries();
        return Status::success();
    });
    if (!ok) {
        index_.clearSizes();
        return false;
    }
    sizesLoaded_ = true;
    return true;
}

bool Pop3Client::loadUids() {
    if (uidsLoaded_)
        return true;
    if (!ensureStat())
        return false;
    index_.clearUids();
    bool ok = listLines("UIDL\r\n", [&](std::string_view line) -> Status {
        size_t pos = 0;
        auto n = parseInt64(nextWord(line, pos));
        std::string_view uid = nextWord(line, pos);
        if (!n || *n < 1 || *n > messageCount_ || uid.empty())
            return Status::success();
        if (!index_.addUid(*n, uid))
            return tooManyEntries();
        return Status::success();
    });
    if (!ok) {
        index_.clearUids();
        return false;
    }
    uidsLoaded_ = true;
    return true;
}

bool Pop3Client::notListed(std::string reason) {
    reason_ = std::move(reason);
    transportFailed_ = false;
    return false;
}

bool Pop3Client::getSize(int64_t n, int64_t& size) {
    if (!loadSizes())
        return false;
    const int64_t* listed = index_.size(n);
    if (!listed)
        return notListed(format("message %lld is not listed", static_cast<long long>(n)));
    size = *listed;
    return true;
}

bool Pop3Client::getUid(int64_t n, std::string& uid) {
    if (!loadUids())
        return false;
    auto listed = index_.uid(n);
    if (!listed)
        return notListed(format("message %lld has no identifier", static_cast<long long>(n)));
    uid.assign(*listed);
    return true;
}

bool Pop3Client::findByUid(const std::string& uid, int64_t& n) {
    if (!loadUids())
        return false;
    const int64_t* listed = index_.numberOf(uid);
    if (!listed)
        return notListed("mail not found on the server");
    n = *listed;
    return true;
}

bool Pop3Client::retrieve(int64_t n, std::string& text) {
    int64_t size;
    if (!getSize(n, size))
        return false;
    Pop3Reply reply;
    if (!command(format("RETR %lld\r\n", static_cast<long long>(n)), true, net::kMessageCap, &reply))
        return false;
    // The reply was read to its end, so the session stays usable; only this
    // mail is not taken (nothing stored, nothing deleted).
    if (auto why = net::implausibleBody(reply.body.size(), size)) {
        reason_ = std::move(*why);
        transportFailed_ = false;
        return false;
    }
    text = std::move(reply.body);
    return true;
}

bool Pop3Client::retrieveHeader(int64_t n, std::string& text) {
    int64_t size;
    if (!getSize(n, size))
        return false;
    Pop3Reply reply;
    if (!command(format("TOP %lld 1\r\n", static_cast<long long>(n)), true, net::kMessageCap, &reply,
                 net::kHeaderKeep))
        return false;
    if (reply.body.empty()) {
        reason_ = "empty reply to TOP";
        transportFailed_ = false;
        return false;
    }
    text = std::move(reply.body);
    return true;
}

bool Pop3Client::hasPipelining() {
    if (pipelining_)
        return *pipelining_;
    Pop3Reply reply;
    bool found = false;
    if (command("CAPA\r\n", true, kLineCap, &reply)) {
        forEachLine(reply.body, [&](std::string_view line) {
            if (iequals(trimView(line), "PIPELINING"))
                found = true;
        });
    } else if (transportFailed_) {
        return false;
    }
    pipelining_ = found;
    return found;
}

bool Pop3Client::retrieveHeaders(const std::vector<int64_t>& numbers,
                                 std::vector<std::optional<std::string>>& headers) {
    headers.assign(numbers.size(), std::nullopt);
    if (numbers.empty())
        return true;
    if (!loadSizes())
        return false;
    if (numbers.size() == 1 || !hasPipelining()) {
        for (size_t i = 0; i < numbers.size(); ++i) {
            std::string text;
            if (retrieveHeader(numbers[i], text))
                headers[i] = std::move(text);
            else if (transportFailed_)
                return false;
        }
        return true;
    }
    for (size_t first = 0; first < numbers.size(); first += kPipelineBatch) {
        size_t last = std::min(numbers.size(), first + kPipelineBatch);
        std::string batch;
        std::vector<size_t> asked;
        for (size_t i = first; i < last; ++i) {
            if (!index_.size(numbers[i]))
                continue;  // not listed: not asked, stays nullopt
            batch += format("TOP %lld 1\r\n", static_cast<long long>(numbers[i]));
            asked.push_back(i);
        }
        if (asked.empty())
            continue;
        Status sent = stream_->sendAll(batch, params_.timeoutSeconds, params_.stop);
        if (!sent) {
            reason_ = sent.error().text;
            transportFailed_ = true;
            return false;
        }
        for (size_t i : asked) {
            // Each reply is cut to the header cap as it is read, so a batch
            // never holds more than that per mail.
            reader_.expectMultiLine(net::kHeaderKeep);
            Status got = readReply(net::kMessageCap);
            if (!got) {
                noteFailure(got.error());
                transportFailed_ = got.error().kind != ErrorKind::Refused;
                if (transportFailed_)
                    return false;
                continue;
            }
            if (!reader_.reply().body.empty())
                headers[i] = std::move(reader_.reply().body);
        }
    }
    return true;
}

bool Pop3Client::deleteMessage(int64_t n) {
    int64_t size;
    if (!getSize(n, size))
        return false;
    return command(format("DELE %lld\r\n", static_cast<long long>(n)), false, kLineCap, nullptr);
}

}  // namespace viv
