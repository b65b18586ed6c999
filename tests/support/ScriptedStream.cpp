/*
 * Builds and runs the scripted server behind ScriptedStream. fromTranscript turns a text
 * transcript into a greeting and a queue of steps. sendAll records what the client sends and lets
 * advance release each step's reply once its expected text has arrived, in order. receiveSome then
 * hands out the released bytes in pieces no larger than the chunk size. A close or reset attached
 * to the greeting or to a step takes effect only after every readable byte has been read, and
 * unfinished reports whatever part of the script never ran.
 */
#include "support/ScriptedStream.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "base/CheckError.h"

namespace viv::net {

namespace {
// Turns only the two-character escapes backslash-r and backslash-n into CR and LF; any other
// backslash is copied as it is, so "a\\rb" becomes a, CR, b.
std::string unescape(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'r' || s[i + 1] == 'n')) {
            out += s[i + 1] == 'r' ? '\r' : '\n';
            ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}
}  // namespace

std::unique_ptr<ScriptedStream> ScriptedStream::fromTranscript(std::string_view transcript) {
    auto s = std::make_unique<ScriptedStream>();
    std::string expect, reply;
    After after = After::Nothing;
    bool inStep = false;
    // Hands the gathered lines to the stream: as a step when a "C:" line opened them, otherwise as
    // the greeting. Only the greeting passes its close or reset to endWith; a step keeps it in its
    // own After, which applies once that step matches.
    auto flush = [&] {
        if (inStep)
            s->on(expect, reply, after);
        else
            s->greet(reply);
        if (!inStep && after != After::Nothing)
            s->endWith(after);
        expect.clear();
        reply.clear();
        after = After::Nothing;
    };
    size_t pos = 0;
    while (pos < transcript.size()) {
        size_t nl = transcript.find('\n', pos);
        if (nl == std::string_view::npos)
            nl = transcript.size();
        std::string_view line = transcript.substr(pos, nl - pos);
        pos = nl + 1;
        // Lines shorter than a three-character prefix are skipped, and so are lines whose prefix
        // is none of "C: ", "S: " or "S| ".
        if (line.size() < 3)
            continue;
        std::string_view text = line.substr(3);
        if (line.substr(0, 3) == "C: ") {
            // A new client line ends the previous step (or the greeting) before starting its own.
            flush();
            inStep = true;
            expect = unescape(text) + "\r\n";
        } else if (text == "<close>") {
            after = After::Close;
        } else if (text == "<reset>") {
            after = After::Reset;
        } else if (line.substr(0, 3) == "S: ") {
            reply += unescape(text) + "\r\n";
        } else if (line.substr(0, 3) == "S| ") {
            reply += unescape(text);
        }
    }
    // Stores the last step; a transcript with no "C:" line produces only a greeting.
    flush();
    return s;
}

std::string ScriptedStream::unfinished() const {
    std::string out;
    if (!steps_.empty())
        out += "waiting for the client to send: " + steps_.front().expect;
    if (readPos_ < readable_.size())
        out += "unread server bytes: " + readable_.substr(readPos_) + "\n";
    if (matched_ < sent_.size())
        out += "unexpected client bytes: " + sent_.substr(matched_) + "\n";
    return out;
}

void ScriptedStream::on(std::string expect, std::string reply, After after) {
    steps_.push_back(Step{std::move(expect), std::move(reply), after});
}

void ScriptedStream::advance() {
    // Matches queued steps against the client bytes not yet matched, front to back. A step whose
    // expected text is not complete yet, or does not match, waits, leaving those bytes to show up
    // in unexpected(). Matching stops after any step that closes or resets, so later steps never
    // run.
    while (!steps_.empty() && endAfterReadable_ == After::Nothing) {
        const Step& s = steps_.front();
        if (sent_.size() - matched_ < s.expect.size() ||
            sent_.compare(matched_, s.expect.size(), s.expect) != 0)
            return;
        matched_ += s.expect.size();
        readable_ += s.reply;
        endAfterReadable_ = s.after;
        steps_.pop_front();
    }
}

Status ScriptedStream::sendAll(std::string_view data, int, const std::atomic<bool>*) {
    if (closed_)
        return makeError(kErrOperation, "not connected");
    // While bytes before a close or reset are still unread, the client may keep sending; sending
    // fails only once everything has been read.
    if (readPos_ >= readable_.size() && endAfterReadable_ != After::Nothing)
        return makeError(kErrOperation, endAfterReadable_ == After::Reset
                                            ? "connection reset by the server"
                                            : "connection closed by the server");
    sent_.append(data);
    advance();
    return Status::success();
}

Result<size_t> ScriptedStream::receiveSome(char* buffer, size_t cap, int waitMs) {
    if (closed_)
        return makeError(kErrOperation, "not connected");
    if (readPos_ < readable_.size()) {
        size_t n = readable_.size() - readPos_;
        // Takes the smallest of what is left, the caller's cap and chunk_. chunk_ starts at
        // size_t(-1), so by default only the other two limit it.
        if (n > cap)
            n = cap;
        if (n > chunk_)
            n = chunk_;
        std::memcpy(buffer, readable_.data() + readPos_, n);
        readPos_ += n;
        return n;
    }
    if (endAfterReadable_ == After::Close)
        return makeError(kErrOperation, "connection closed by the server");
    if (endAfterReadable_ == After::Reset)
        return makeError(kErrOperation, "connection reset by the server");
    // With the manual clock taken, the full wait passes on the clock at once and the read returns
    // zero bytes without sleeping.
    if (clockInUse_) {
        clock_.advance(std::chrono::milliseconds(waitMs));
        return size_t{0};
    }
    // Silence: wait a little, as a socket would, so time-outs are reached
    // without spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(waitMs < 20 ? waitMs : 20));
    return size_t{0};
}

}  // namespace viv::net
