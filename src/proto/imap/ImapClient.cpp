/*
 * Runs one IMAP session through net::MailClientCore, which holds the connection and the error
 * state, and ImapReplyReader, which frames replies. login resets everything and restarts tags at
 * 1. command sends "tag text", advances the tag and reads until the tagged line, handing each
 * untagged response to a sink. selectInbox fills the counts, and loadList fills the MessageIndex
 * once per selection; size, UID and fetch calls depend on that index. storedDeleted_ decides
 * whether logout sends CLOSE, and closeStream drops the selection and index so that a new
 * connection starts fresh.
 */
#include "proto/imap/ImapClient.h"

#include <algorithm>

#include "base/CheckError.h"
#include "base/Strings.h"

namespace viv {

namespace {

// Used as the whole cap for one-line commands (greeting, LOGIN, CLOSE, STORE). It is also the
// per-response and literal cap for SELECT and the listing FETCH.
constexpr size_t kLineCap = 64 * 1024;
// Longest sequence set put in one FETCH command.
constexpr size_t kMaxSetLength = 4000;

bool usableCredential(const std::string& s) {
    // The explicit length 3 puts the NUL in the set; a plain literal would end before it. CR, LF
    // or NUL inside a quoted LOGIN argument would break the command line.
    return s.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
}

// Decimal number at `pos` (at most 19 digits); pos moves past it.
std::optional<int64_t> readNumber(std::string_view s, size_t& pos) {
    size_t begin = pos;
    while (pos < s.size() && pos - begin < 20 && s[pos] >= '0' && s[pos] <= '9') ++pos;
    if (pos == begin || pos - begin > 19)
        return std::nullopt;
    return parseInt64(s.substr(begin, pos - begin));
}

// For "* <n> <word> ...": n, when the word matches (any case).
std::optional<int64_t> untaggedNumber(std::string_view text, std::string_view word) {
    if (text.size() < 3 || text[0] != '*' || text[1] != ' ')
        return std::nullopt;
    size_t pos = 2;
    auto n = readNumber(text, pos);
    // Exactly one blank must follow the number: "* 12 FETCH (" gives 12, while "* 12" and "*
    // 12FETCH" give nothing.
    if (!n || pos >= text.size() || text[pos] != ' ')
        return std::nullopt;
    std::string_view rest = text.substr(pos + 1);
    if (!istartsWith(rest, word))
        return std::nullopt;
    // The word must end the text or be followed by a blank or "(": "* 3 RECENT" matches RECENT,
    // but "* 3 RECENTLY" does not.
    if (rest.size() > word.size() && rest[word.size()] != ' ' && rest[word.size()] != '(')
        return std::nullopt;
    return n;
}

// For "* <token> <word>...": the token and the word, whatever the token is.
std::optional<std::pair<std::string_view, std::string_view>> untaggedWord(std::string_view text) {
    if (text.size() < 3 || text[0] != '*' || text[1] != ' ')
        return std::nullopt;
    // The token is whatever lies between "* " and the next blank, unchecked, so "* 4x2 EXISTS"
    // still returns ("4x2", "EXISTS"). selectInbox validates it itself.
    size_t sp = text.find(' ', 2);
    if (sp == std::string_view::npos)
        return std::nullopt;
    std::string_view token = text.substr(2, sp - 2);
    std::string_view word = text.substr(sp + 1);
    word = word.substr(0, word.find(' '));
    return std::make_pair(token, word);
}

// The value after an item name inside a FETCH list ("UID 17" -> "17"):
// the name must follow "(" or a blank.
std::optional<std::string_view> fetchItem(std::string_view text, std::string_view name) {
    size_t open = text.find('(');
    if (open == std::string_view::npos)
        return std::nullopt;
    // The search starts at the first "(", so a match is never at the start of the text, and
    // text[pos - 1] stays in range for names that don't begin with "(".
    size_t pos = open;
    while ((pos = ifind(text, name, pos)) != std::string_view::npos) {
        char before = text[pos - 1];
        size_t after = pos + name.size();
        // The name must sit after "(" or a blank and be followed by a blank. The value runs to the
        // next blank or ")": in "(UID 17 RFC822.SIZE 2048)", UID gives "17" and RFC822.SIZE gives
        // "2048".
        if ((before == '(' || before == ' ') && after < text.size() && text[after] == ' ') {
            size_t begin = after + 1;
            size_t end = begin;
            while (end < text.size() && text[end] != ' ' && text[end] != ')') ++end;
            return text.substr(begin, end - begin);
        }
        // On a mismatch, the search resumes after this occurrence, so a later, properly placed one
        // can still be found.
        pos = after;
    }
    return std::nullopt;
}

// A body item's value when sent as a quoted string or NIL rather than a literal.
std::optional<std::string> quotedBody(std::string_view text) {
    size_t pos = ifind(text, "BODY[");
    if (pos == std::string_view::npos)
        return std::nullopt;
    pos = text.find(']', pos);
    if (pos == std::string_view::npos || pos + 1 >= text.size() || text[pos + 1] != ' ')
        return std::nullopt;
    pos += 2;
    // NIL is checked before the quote and gives an empty string, which retrieveHeader treats as no
    // header.
    if (istartsWith(text.substr(pos), "NIL"))
        return std::string();
    if (pos >= text.size() || text[pos] != '"')
        return std::nullopt;
    std::string out;
    for (++pos; pos < text.size() && text[pos] != '"'; ++pos) {
        // A backslash is dropped and the next character is taken as written. An unclosed quote
        // returns what was read up to the end.
        if (text[pos] == '\\' && pos + 1 < text.size())
            ++pos;
        out += text[pos];
    }
    return out;
}

}  // namespace

// Only backslash and double quote are escaped; login refuses CR, LF and NUL before a credential
// ever gets here.
std::string imapQuoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Runs of consecutive numbers collapse into "first:last": {1,2,3,5,7,8} gives "1:3,5,7:8", and an
// empty vector gives "".
std::string sequenceSet(const std::vector<int64_t>& sorted) {
    std::string out;
    for (size_t i = 0; i < sorted.size();) {
        size_t j = i;
        while (j + 1 < sorted.size() && sorted[j + 1] == sorted[j] + 1) ++j;
        if (!out.empty())
            out += ',';
        out += std::to_string(sorted[i]);
        if (j > i)
            out += ':' + std::to_string(sorted[j]);
        i = j + 1;
    }
    return out;
}

ImapClient::ImapClient(net::Connector connector) : core_(std::move(connector)) {}

ImapClient::~ImapClient() {
    (void)logout();
}

std::string ImapClient::nextTag() const {
    // tag_ is zero-padded to three digits: tag 1 gives "A001" and tag 42 gives "A042".
    return format("A%03d", tag_);
}

void ImapClient::closeStream() {
    core_.close();
    reader_.clear();
    // A new connection has marked nothing, and resetCache forces the next list call to SELECT
    // again.
    storedDeleted_ = false;
    resetCache();
}

void ImapClient::resetCache() {
    // The next loadList will SELECT and FETCH the listing again instead of using the cached index.
    selected_ = listLoaded_ = false;
    index_.clear();
}

Status ImapClient::login(const net::LoginParams& params) {
    // An earlier stream is closed first, so a second login never reuses its reader data, marks or
    // index.
    closeStream();
    core_.begin(params);
    tag_ = 1;
    // The check comes after core_.begin, so the failure is recorded for this login, and before
    // connect, so nothing is sent.
    if (!usableCredential(params.user) || !usableCredential(params.password)) {
        core_.failure = makeError(kErrUser, "the user name or password cannot be sent (line break or NUL)",
                                  ErrorKind::Malformed);
        return core_.failed();
    }
    if (!core_.connect())
        return core_.failed();
    reader_.clear();

    reader_.expectLine();
    Status read = core_.driver().read(reader_, kLineCap);
    if (!read) {
        core_.noteFailure(read.error(), reader_.lastResponse());
        closeStream();
        // Any failure to read the greeting is reported with the connect code, even though the
        // socket was opened.
        core_.failure.code = kErrConnect;
        return core_.failed();
    }
    const std::string* greeting = &reader_.line();
    // The greeting must begin with "* "; "* BAD" and "* BYE" are refused, while other untagged
    // greetings such as "* OK" are accepted.
    if (istartsWith(*greeting, "* BAD") || istartsWith(*greeting, "* BYE") || !istartsWith(*greeting, "* ")) {
        core_.lastResponse = *greeting;
        core_.refused(*greeting);
        closeStream();
        core_.failure.code = kErrConnect;
        return core_.failed();
    }
    ImapReply reply;
    std::string line = "LOGIN " + imapQuoted(params.user) + " " + imapQuoted(params.password);
    // When LOGIN is refused, logout still ends the session properly, and the code is then
    // overridden to the user-error code.
    if (!command(line, kLineCap, reply) || !reply.ok()) {
        if (core_.connected() && !reply.tagged.empty()) {
            core_.lastResponse = core_.masked(reply.tagged);
            core_.refused(core_.lastResponse);
        }
        (void)logout();
        core_.failure.code = kErrUser;
        return core_.failed();
    }
    return Status::success();
}

bool ImapClient::command(const std::string& text, size_t cap, ImapReply& reply) {
    // A single cap serves as the total, the per-response and the literal-keep limit, and untagged
    // responses are collected in reply.untagged.
    return command(text, ImapLimits{cap, cap, cap}, reply,
                   [&reply](ImapResponse& r) { reply.untagged.push_back(std::move(r)); });
}

bool ImapClient::command(const std::string& text, const ImapLimits& limits, ImapReply& reply,
                         ImapReplyReader::ResponseSink sink) {
    // The reply is cleared so that a stale tagged line can never pass as this command's OK.
    reply = ImapReply{};
    if (!core_.connected())
        return core_.send(text);  // fails as not connected, before a tag is used
    std::string tag = nextTag();
    // The tag advances before sending, so a failed send still uses it up; tags never repeat within
    // one connection.
    ++tag_;
    if (!core_.send(tag + " " + text + "\r\n"))
        return false;
    reader_.expectTagged(tag, limits, std::move(sink));
    Status got = core_.driver().read(reader_, limits.total);
    if (!got) {
        core_.noteFailure(got.error(), reader_.lastResponse());
        return false;
    }
    reply.tagged = std::move(reader_.line());
    // A tagged NO or BAD still returns true, because the exchange itself worked. Callers must
    // check reply.ok(), and the refusal is already recorded here.
    if (!reply.ok()) {
        core_.lastResponse = core_.masked(reply.tagged);
        core_.refused(core_.lastResponse);
    }
    return true;
}

Status ImapClient::logout() {
    bool confirmed = true;
    if (core_.connected()) {
        if (storedDeleted_) {
            // CLOSE removes the mails this connection marked; wait for it so
            // the deletion is done before the caller counts on it.
            ImapReply reply;
            confirmed = command("CLOSE", kLineCap, reply) && reply.ok();
            // LOGOUT follows only a confirmed CLOSE, and its own reply does not change the result.
            if (confirmed)
                (void)command("LOGOUT", kLineCap, reply);
        } else {
            // Without marks, LOGOUT is sent without waiting for a reply; its tag still counts.
            std::string line = nextTag() + " LOGOUT\r\n";
            ++tag_;
            core_.sendQuietly(line);
        }
    }
    closeStream();
    // confirmed is false only when a needed CLOSE failed or was refused.
    return core_.status(confirmed);
}

Status ImapClient::selectInbox(int64_t& exists) {
    ImapReply reply;
    // Responses are judged as they arrive: a server may send any number of
    // them, and only three facts are kept.
    std::optional<int64_t> count;
    std::string badCount;
    auto sink = [&](ImapResponse& r) {
        // An EXISTS token must be all digits and at most kMaxMessages: "* 42 EXISTS" sets 42. "*
        // 4x2 EXISTS" keeps the first such line, cut to 200 characters, which fails the select
        // even if a good EXISTS also arrives.
        if (auto word = untaggedWord(r.text); word && iequals(word->second, "EXISTS")) {
            size_t pos = 0;
            auto n = readNumber(word->first, pos);
            if (n && pos == word->first.size() && *n <= kMaxMessages) {
                count = *n;
            } else if (badCount.empty()) {
                badCount = r.text.substr(0, 200);
            }
        }
        if (auto n = untaggedNumber(r.text, "RECENT"); n && *n <= kMaxMessages)
            recentCount_ = *n;
        size_t u = ifind(r.text, "[UNSEEN ");
        if (u != std::string::npos) {
            // Skips the 8 characters of "[UNSEEN ": "* OK [UNSEEN 12] first" gives 12, and the
            // digits must be followed by "]".
            size_t pos = u + 8;
            if (auto n = readNumber(r.text, pos); n && pos < r.text.size() && r.text[pos] == ']')
                firstUnseen_ = *n;
        }
    };
    // SELECT may send many untagged lines, so the total is net::kListCap, while each response and
    // literal is held to kLineCap.
    if (!command("SELECT INBOX", ImapLimits{net::kListCap, kLineCap, kLineCap}, reply, sink))
        return core_.failed();
    if (!reply.ok()) {
        // A tagged NO or BAD to SELECT is reported with the operation code.
        core_.failure.code = kErrOperation;
        return core_.failed();
    }
    // Without a readable count the mailbox's size is unknown: that is a
    // failure, never an empty mailbox.
    if (!badCount.empty() || !count) {
        core_.serverFailure(badCount.empty() ? "the server sent no message count (EXISTS)"
                                             : "unreadable message count: " + badCount);
        core_.lastResponse = badCount.empty() ? reply.tagged : badCount;
        return core_.failed();
    }
    // The count and selection are updated only on success, so a failed SELECT leaves the earlier
    // count in place.
    existsCount_ = *count;
    exists = existsCount_;
    selected_ = true;
    return Status::success();
}

Status ImapClient::loadList() {
    // The listing is cached until resetCache or a new login clears listLoaded_.
    if (listLoaded_)
        return Status::success();
    if (!selected_) {
        int64_t exists;
        if (!selectInbox(exists))
            return core_.failed();
    }
    index_.clear();
    // An empty mailbox sends no FETCH and is marked as loaded with an empty index.
    if (existsCount_ > 0) {
        ImapReply reply;
        bool full = false;
        // Each response is parsed as it arrives: a listing of millions of
        // mails costs what its entries take, never its text.
        auto sink = [&](ImapResponse& r) {
            auto n = untaggedNumber(r.text, "FETCH");
            // Responses that are not FETCH, or whose number is outside 1..existsCount_, are
            // ignored.
            if (!n || *n < 1 || *n > existsCount_)
                return;
            if (auto uid = fetchItem(r.text, "UID"); uid && !uid->empty())
                full = !index_.addUid(*n, *uid) || full;
            if (auto size = fetchItem(r.text, "RFC822.SIZE")) {
                // A size that does not parse, or is negative, is skipped, and that number then has
                // no size.
                if (auto v = parseInt64(*size); v && *v >= 0)
                    full = !index_.addSize(*n, *v) || full;
            }
        };
        if (!command(format("FETCH 1:%lld (UID RFC822.SIZE)", static_cast<long long>(existsCount_)),
                     ImapLimits{net::kLongListCap, kLineCap, kLineCap}, reply, sink)) {
            // Every failure clears the index and leaves listLoaded_ false, so a half listing is
            // never used and the next call tries again.
            index_.clear();
            return core_.failed();
        }
        if (!reply.ok()) {
            index_.clear();
            core_.failure.code = kErrOperation;
            return core_.failed();
        }
        if (full) {
            index_.clear();
            core_.serverFailure(
                format("the server listed more than %zu messages", net::MessageIndex::kMaxEntries));
            return core_.failed();
        }
    }
    listLoaded_ = true;
    return Status::success();
}

Status ImapClient::getSize(int64_t n, int64_t& size) {
    if (!loadList())
        return core_.failed();
    // loadList runs first, so getSize, getUid and findByUid work on a complete index or fail.
    return core_.status(core_.sizeOf(index_, n, size));
}

Status ImapClient::getUid(int64_t n, std::string& uid) {
    if (!loadList())
        return core_.failed();
    return core_.status(core_.uidOf(index_, n, uid, "has no UID"));
}

Status ImapClient::findByUid(const std::string& uid, int64_t& n) {
    if (!loadList())
        return core_.failed();
    return core_.status(core_.numberOf(index_, uid, n));
}

bool ImapClient::fetchBodies(const std::string& set, const char* item, size_t keep,
                             const std::function<bool(int64_t)>& wanted,
                             std::unordered_map<int64_t, std::string>& out) {
    ImapReply reply;
    // Only the asked-for bodies are kept, each as its response completes.
    auto sink = [&](ImapResponse& r) {
        auto n = untaggedNumber(r.text, "FETCH");
        // A response is skipped when it is not a FETCH, is not wanted, repeats a number already
        // stored (the first body wins), or carries no BODY[ item, such as an unsolicited FLAGS
        // update.
        if (!n || !wanted(*n) || out.count(*n) || ifind(r.text, "BODY[") == std::string::npos)
            return;
        // The first literal is taken when there is one; otherwise the quoted or NIL form is
        // parsed.
        if (!r.literals.empty()) {
            out.emplace(*n, std::move(r.literals.front()));
        } else if (auto quoted = quotedBody(r.text)) {
            out.emplace(*n, std::move(*quoted));
        }
    };
    bool ok = command(format("FETCH %s %s", set.c_str(), item),
                      ImapLimits{net::kMessageCap, net::kMessageCap + kLineCap, keep}, reply, sink);
    // This is set on every call from the tagged line. It is false when no tagged line arrived,
    // since command clears the reply first.
    lastExpunged_ = !reply.tagged.empty() && ifind(reply.tagged, "[EXPUNGEISSUED]") != std::string::npos;
    if (!ok)
        return false;
    if (!reply.ok()) {
        core_.failure.code = kErrOperation;
        return false;
    }
    return true;
}

Status ImapClient::retrieve(int64_t n, std::string& text) {
    int64_t size;
    // getSize both checks that n is listed, so an unlisted number fails before anything is sent,
    // and supplies the listed size for the plausibility check.
    if (!getSize(n, size))
        return core_.failed();
    std::unordered_map<int64_t, std::string> got;
    bool ok = fetchBodies(
        std::to_string(n), "BODY[]", net::kMessageCap, [n](int64_t m) { return m == n; }, got);
    // Another session expunged the mail while this one had it selected: the
    // server answers with NIL or nothing and says so on the tagged line.
    if (lastExpunged_) {
        core_.serverFailure("the mail was expunged by another session");
        return core_.failed();
    }
    if (!ok)
        return core_.failed();
    auto it = got.find(n);
    if (it == got.end()) {
        core_.serverFailure("the server sent no message text");
        return core_.failed();
    }
    // The reply was read to its end, so the session stays usable; only this
    // mail is not taken (nothing stored, nothing deleted).
    if (auto why = net::implausibleBody(it->second.size(), size)) {
        core_.serverFailure(std::move(*why));
        return core_.failed();
    }
    text = std::move(it->second);
    return Status::success();
}

Status ImapClient::retrieveHeader(int64_t n, std::string& text) {
    int64_t size;
    // The size is fetched only to confirm that n is listed; its value is not used.
    if (!getSize(n, size))
        return core_.failed();
    std::unordered_map<int64_t, std::string> got;
    if (!fetchBodies(
            std::to_string(n), "BODY.PEEK[HEADER]", net::kHeaderKeep, [n](int64_t m) { return m == n; }, got))
        return core_.failed();
    auto it = got.find(n);
    // An empty header, such as one sent as NIL, counts as not sent.
    if (it == got.end() || it->second.empty()) {
        core_.serverFailure("the server sent no header");
        return core_.failed();
    }
    text = std::move(it->second);
    return Status::success();
}

Status ImapClient::retrieveHeaders(const std::vector<int64_t>& numbers,
                                   std::vector<std::optional<std::string>>& headers) {
    // Every entry is set to nullopt first; unlisted numbers, and every entry when a command fails,
    // stay that way.
    headers.assign(numbers.size(), std::nullopt);
    if (numbers.empty())
        return Status::success();
    if (!loadList())
        return core_.failed();
    std::vector<int64_t> wanted;
    for (int64_t n : numbers)
        if (index_.listed(n))
            wanted.push_back(n);
    // sequenceSet and the binary_search in inPart both need ascending, unique numbers.
    std::sort(wanted.begin(), wanted.end());
    wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
    std::unordered_map<int64_t, std::string> got;
    size_t i = 0;
    while (i < wanted.size()) {
        // Grow the set while it stays short enough for one command line.
        std::vector<int64_t> part;
        size_t length = 0;
        // Each number that starts a new range counts 21 characters, and the limit is checked
        // before each addition. After 190 starts the length is 3990, so a 191st start is still
        // added (4011), and then the part is closed, even if the next number would only extend a
        // range.
        while (i < wanted.size() && length < kMaxSetLength) {
            // A number that extends a range costs nothing until the range ends.
            if (part.empty() || wanted[i] != part.back() + 1)
                length += 21;
            part.push_back(wanted[i]);
            ++i;
        }
        auto inPart = [&part](int64_t m) { return std::binary_search(part.begin(), part.end(), m); };
        // A failed chunk ends the whole call; bodies gathered by earlier chunks are dropped with
        // it.
        if (!fetchBodies(sequenceSet(part), "BODY.PEEK[HEADER]", net::kHeaderKeep, inPart, got))
            return core_.failed();
    }
    for (size_t k = 0; k < numbers.size(); ++k) {
        // Results are mapped back by the caller's order, so a repeated number gets the same header
        // in each of its slots.
        auto it = got.find(numbers[k]);
        if (it != got.end() && !it->second.empty())
            headers[k] = it->second;
    }
    return Status::success();
}

Status ImapClient::markDeleted(int64_t n) {
    ImapReply reply;
    if (!command(format("STORE %lld +FLAGS (\\Deleted)", static_cast<long long>(n)), kLineCap, reply))
        return core_.failed();
    // A NO or BAD has already been recorded by command as a refusal.
    if (!reply.ok())
        return core_.failed();
    // The flag is set only after the server confirmed STORE, so logout sends CLOSE only when
    // something here was really marked.
    storedDeleted_ = true;
    return Status::success();
}

Status ImapClient::expunge() {
    ImapReply reply;
    // EXPUNGE may answer with one untagged line per removed mail, so it is allowed net::kListCap.
    if (!command("EXPUNGE", net::kListCap, reply))
        return core_.failed();
    if (!reply.ok())
        return core_.failed();
    storedDeleted_ = false;  // nothing marked is left for a CLOSE to remove
    return Status::success();
}

}  // namespace viv
