/*
 * Drives a POP3 session over the stream held by core_: each command is sent, then reader_ is told
 * what reply to expect and readReply feeds it bytes until the reply is whole. STAT, LIST and UIDL
 * results are cached per connection in messageCount_, index_ and the loaded flags, and closeStream
 * clears them along with the reader's bytes. LIST and UIDL need a STAT first because their lines
 * are checked against its count. RETR, TOP and DELE load LIST first, so a number not listed fails
 * before anything is sent. Header fetches are batched and pipelined when CAPA announces
 * PIPELINING.
 */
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
// Byte cap for a single-line reply and for the CAPA reply.
constexpr size_t kLineCap = 64 * 1024;

// The three-character std::string keeps the NUL, which a plain literal would end at. CR, LF or NUL
// in a credential would end the USER or PASS line early.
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
    // Leading blanks are skipped, and the word ends at a blank, CR, LF or the end of s. For
    // example, "+OK 3 120" from pos 3 gives "3", then "120", then an empty view with pos at 9.
    size_t begin = pos;
    while (pos < s.size() && !isBlank(s[pos]) && s[pos] != '\r' && s[pos] != '\n') ++pos;
    return s.substr(begin, pos - begin);
}

// Calls f(line) for every line of a multi-line body, without its line end.
template <class F>
void forEachLine(std::string_view body, F f) {
    size_t pos = 0;
    while (pos < body.size()) {
        // A body whose last line has no line end still yields that line. A final "\n" yields no
        // empty line after it, because pos then equals the size: "A\r\nB\r\n" gives "A" and "B".
        size_t nl = body.find('\n', pos);
        size_t end = nl == std::string_view::npos ? body.size() : nl;
        std::string_view line = body.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        f(line);
        pos = end + 1;
    }
}

// Returned by the LIST and UIDL sinks so that the read ends when index_ refuses another entry.
Error tooManyEntries() {
    return makeError(kErrOperation,
                     format("the server listed more than %zu messages", net::MessageIndex::kMaxEntries));
}

}  // namespace

Pop3Client::Pop3Client(net::Connector connector) : core_(std::move(connector)) {}

// The destructor sends QUIT without waiting for its reply.
Pop3Client::~Pop3Client() {
    quit();
}

// reader_ must have been given an expect call for this reply before this is called; cap bounds the
// bytes of the whole reply.
Status Pop3Client::readReply(size_t cap) {
    return core_.driver().read(reader_, cap);
}

void Pop3Client::closeStream() {
    core_.close();
    reader_.clear();
    resetCache();
}

void Pop3Client::failLogin(int code) {
    // The server's refusal is what the user needs to see, not the "Goodbye."
    // of the QUIT that follows it.
    std::string kept = core_.lastResponse;
    // quit() sets lastResponse to "Goodbye." and closes, so the refusal is saved first and
    // restored afterwards; the code is set last so it names the step that failed.
    quit();
    core_.lastResponse = kept;
    core_.failure.code = code;
}

void Pop3Client::resetCache() {
    // pipelining_ is not cleared here; login resets it, since another server may answer CAPA
    // differently.
    statDone_ = sizesLoaded_ = uidsLoaded_ = false;
    index_.clear();
}

Status Pop3Client::login(const net::LoginParams& params) {
    // Closing first drops a previous session's bytes and caches before this login's state is set
    // up.
    closeStream();
    core_.begin(params);
    pipelining_.reset();
    // Both credentials are checked before connecting, so nothing is sent when either one is
    // unusable.
    if (!usableCredential(params.user)) {
        core_.failure =
            makeError(kErrUser, "the user name cannot be sent (line break, NUL or over 255 characters)",
                      ErrorKind::Malformed);
        return core_.failed();
    }
    if (!usableCredential(params.password)) {
        core_.failure =
            makeError(kErrPassword, "the password cannot be sent (line break, NUL or over 255 characters)",
                      ErrorKind::Malformed);
        return core_.failed();
    }
    if (!core_.connect())
        return core_.failed();
    // Cleared again after connecting, so only bytes from this stream are parsed.
    reader_.clear();

    reader_.expectStatus();
    Status greeting = readReply(kLineCap);
    if (!greeting) {
        // The partial greeting text is noted before closing, and the code becomes kErrConnect
        // whatever the read error carried.
        core_.noteFailure(greeting.error(), reader_.lastResponse());
        closeStream();
        core_.failure.code = kErrConnect;
        return core_.failed();
    }
    // A refused USER or PASS goes through failLogin, which sends QUIT and keeps the server's
    // refusal as the last response.
    if (!command("USER " + params.user + "\r\n", false, kLineCap, nullptr)) {
        failLogin(kErrUser);
        return core_.failed();
    }
    if (!command("PASS " + params.password + "\r\n", false, kLineCap, nullptr)) {
        failLogin(kErrPassword);
        return core_.failed();
    }
    return Status::success();
}

// Sends one line and reads one reply. keep limits the body only for a multi-line reply; the
// default size_t(-1) keeps all of it. On failure, the reader's partial text is noted on core_. The
// reply is moved out only when the caller passes somewhere to put it.
bool Pop3Client::command(const std::string& line, bool multiLine, size_t cap, Pop3Reply* reply, size_t keep) {
    if (!core_.send(line))
        return false;
    if (multiLine)
        reader_.expectMultiLine(keep);
    else
        reader_.expectStatus();
    Status got = readReply(cap);
    if (!got) {
        core_.noteFailure(got.error(), reader_.lastResponse());
        return false;
    }
    if (reply)
        *reply = std::move(reader_.reply());
    return true;
}

void Pop3Client::quit() {
    if (core_.connected()) {
        // No reply is read, so "Goodbye." is set without the server having said it.
        core_.sendQuietly("QUIT\r\n");
        core_.lastResponse = "Goodbye.";
    }
    closeStream();
}

Status Pop3Client::quitAndWait() {
    if (!core_.connected()) {
        core_.failure = makeError(kErrConnect, "not connected", ErrorKind::Transport);
        return core_.failed();
    }
    // Waits for the +OK, then closes whether or not it came.
    bool ok = command("QUIT\r\n", false, kLineCap, nullptr);
    if (ok)
        core_.lastResponse = "Goodbye.";
    closeStream();
    return core_.status(ok);
}

Status Pop3Client::stat(int64_t& count, int64_t& totalSize) {
    Pop3Reply reply;
    if (!command("STAT\r\n", false, kLineCap, &reply))
        return core_.failed();
    // The reader has already checked for "+OK" (any case), so parsing starts after it. For
    // example, "+OK 2 320" gives count 2 and total 320. On a bad reply nothing is stored and
    // statDone_ stays false.
    size_t pos = 3;  // after "+OK"
    auto c = parseInt64(nextWord(reply.status, pos));
    auto s = parseInt64(nextWord(reply.status, pos));
    if (!c || !s || *c < 0 || *s < 0 || *c > kMaxMessages) {
        core_.lastResponse = reply.status;
        return core_.status(core_.serverFailure("unreadable STAT reply: " + reply.status));
    }
    count = messageCount_ = *c;
    totalSize = *s;
    statDone_ = true;
    return Status::success();
}

bool Pop3Client::ensureStat() {
    if (statDone_)
        return true;
    int64_t c, s;
    return stat(c, s).ok();
}

// Each data line is capped at net::kListLineCap and the whole listing at net::kLongListCap.
bool Pop3Client::listLines(const char* line, Pop3ReplyReader::LineSink sink) {
    if (!core_.send(line))
        return false;
    reader_.expectLines(net::kListLineCap, std::move(sink));
    Status got = readReply(net::kLongListCap);
    if (!got) {
        core_.noteFailure(got.error(), reader_.lastResponse());
        return false;
    }
    return true;
}

bool Pop3Client::loadSizes() {
    if (sizesLoaded_)
        return true;
    if (!ensureStat())
        return false;
    // Cleared before reading, and cleared again on failure, so a partial list is never taken as
    // loaded.
    index_.clearSizes();
    // Each line is parsed as it arrives: a listing of millions of mails
    // costs what its entries take, never its text.
    bool ok = listLines("LIST\r\n", [&](std::string_view line) -> Status {
        size_t pos = 0;
        auto n = parseInt64(nextWord(line, pos));
        auto size = parseInt64(nextWord(line, pos));
        // Lines that do not parse, or whose number is outside 1..messageCount_, are skipped rather
        // than failing. For example, with a count of 2, the line "3 100" is ignored.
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

Status Pop3Client::loadUids() {
    if (uidsLoaded_)
        return Status::success();
    if (!ensureStat())
        return core_.failed();
    index_.clearUids();
    // The identifier is the second word. A line with a missing identifier or an out-of-range
    // number is skipped, as in LIST.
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
        return core_.failed();
    }
    uidsLoaded_ = true;
    return Status::success();
}

Status Pop3Client::getSize(int64_t n, int64_t& size) {
    if (!loadSizes())
        return core_.failed();
    return core_.status(core_.sizeOf(index_, n, size));
}

Status Pop3Client::getUid(int64_t n, std::string& uid) {
    if (!loadUids())
        return core_.failed();
    return core_.status(core_.uidOf(index_, n, uid, "has no identifier"));
}

Status Pop3Client::findByUid(const std::string& uid, int64_t& n) {
    if (!loadUids())
        return core_.failed();
    return core_.status(core_.numberOf(index_, uid, n));
}

Status Pop3Client::retrieve(int64_t n, std::string& text) {
    // getSize loads LIST and fails for an unlisted n before RETR is sent. The listed size is then
    // used to judge the body.
    int64_t size;
    if (!getSize(n, size))
        return core_.failed();
    Pop3Reply reply;
    // The body is read up to net::kMessageCap bytes with no keep limit.
    if (!command(format("RETR %lld\r\n", static_cast<long long>(n)), true, net::kMessageCap, &reply))
        return core_.failed();
    // The reply was read to its end, so the session stays usable; only this
    // mail is not taken (nothing stored, nothing deleted).
    if (auto why = net::implausibleBody(reply.body.size(), size)) {
        return core_.status(core_.serverFailure(std::move(*why)));
    }
    text = std::move(reply.body);
    return Status::success();
}

Status Pop3Client::retrieveHeader(int64_t n, std::string& text) {
    int64_t size;
    if (!getSize(n, size))
        return core_.failed();
    Pop3Reply reply;
    // Only net::kHeaderKeep bytes of the body are kept; a larger header is cut to whole lines.
    if (!command(format("TOP %lld 1\r\n", static_cast<long long>(n)), true, net::kMessageCap, &reply,
                 net::kHeaderKeep))
        return core_.failed();
    // An empty TOP body is a Malformed failure, and the session goes on.
    if (reply.body.empty()) {
        return core_.status(core_.serverFailure("empty reply to TOP"));
    }
    text = std::move(reply.body);
    return Status::success();
}

bool Pop3Client::hasPipelining() {
    // The answer is cached for the connection. A refused CAPA is cached as no pipelining, but a
    // lost session returns false without caching.
    if (pipelining_)
        return *pipelining_;
    Pop3Reply reply;
    bool found = false;
    if (command("CAPA\r\n", true, kLineCap, &reply)) {
        // Each CAPA line is trimmed and compared without regard to case.
        forEachLine(reply.body, [&](std::string_view line) {
            if (iequals(trimView(line), "PIPELINING"))
                found = true;
        });
    } else if (net::sessionLost(core_.failure)) {
        return false;
    }
    pipelining_ = found;
    return found;
}

Status Pop3Client::retrieveHeaders(const std::vector<int64_t>& numbers,
                                   std::vector<std::optional<std::string>>& headers) {
    // Sized first, so every number has an entry that starts as nullopt, even when a later step
    // fails.
    headers.assign(numbers.size(), std::nullopt);
    if (numbers.empty())
        return Status::success();
    // LIST is loaded once here so that unlisted numbers can be skipped without asking the server.
    if (!loadSizes())
        return core_.failed();
    // Without pipelining, fetches run one at a time; a failed fetch leaves its entry nullopt, and
    // only a lost session stops the loop.
    if (numbers.size() == 1 || !hasPipelining()) {
        for (size_t i = 0; i < numbers.size(); ++i) {
            std::string text;
            if (retrieveHeader(numbers[i], text))
                headers[i] = std::move(text);
            else if (net::sessionLost(core_.failure))
                return core_.failed();
        }
        return Status::success();
    }
    // Batches of up to kPipelineBatch numbers. For example, 70 numbers are sent as 0–31, 32–63 and
    // 64–69.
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
        // The whole batch goes out at once, and the replies are read back in the order the
        // commands were written, one per entry in asked.
        if (!core_.send(batch))
            return core_.failed();
        for (size_t i : asked) {
            // Each reply is cut to the header cap as it is read, so a batch
            // never holds more than that per mail.
            reader_.expectMultiLine(net::kHeaderKeep);
            Status got = readReply(net::kMessageCap);
            if (!got) {
                // A -ERR reply ends at its status line and the bytes after it are kept, so the
                // next reply of the batch can still be read.
                core_.noteFailure(got.error(), reader_.lastResponse());
                if (net::sessionLost(core_.failure))
                    return core_.failed();
                continue;
            }
            // An empty body leaves the entry nullopt, as retrieveHeader would fail on it.
            if (!reader_.reply().body.empty())
                headers[i] = std::move(reader_.reply().body);
        }
    }
    return Status::success();
}

Status Pop3Client::deleteMessage(int64_t n) {
    int64_t size;
    // The size lookup only checks that n is listed before DELE is sent.
    if (!getSize(n, size))
        return core_.failed();
    return core_.status(
        command(format("DELE %lld\r\n", static_cast<long long>(n)), false, kLineCap, nullptr));
}

}  // namespace viv
