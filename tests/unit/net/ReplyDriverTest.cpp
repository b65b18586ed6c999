// The POP3 and IMAP readers under the reply driver against scripted bytes,
// each case whole and one byte at a time (the readers alone are fed their
// replies cut at every byte position in their own tests).
#include <gtest/gtest.h>

#include <chrono>

#include "base/CheckError.h"
#include "net/MessageIndex.h"
#include "net/ReplyCaps.h"
#include "net/ReplyDriver.h"
#include "proto/imap/ImapReplyReader.h"
#include "proto/pop3/Pop3ReplyReader.h"
#include "support/ManualClock.h"
#include "support/ScriptedStream.h"

namespace viv::net {
namespace {

using viv::ImapLimits;
using viv::ImapReply;
using viv::ImapReplyReader;
using viv::ImapResponse;
using viv::Pop3Reply;
using viv::Pop3ReplyReader;

// One driver with a POP3 and an IMAP reader on the same stream, read the way
// the clients read.
class Reader {
  public:
    // Only the stream pointer is passed in and the driver reads from it on every later call, so
    // the stream must outlive this Reader. The 50 s default is long enough that no scripted case
    // ends on time unless it sets a shorter limit itself.
    explicit Reader(Stream* stream) : driver_(stream) { driver_.setTimeout(std::chrono::seconds(50)); }
    void setTimeout(int seconds) { driver_.setTimeout(std::chrono::seconds(seconds)); }
    void setStop(const std::atomic<bool>* stop) { driver_.setStop(stop); }
    void setLowSpeed(LowSpeedSettings s) { driver_.setLowSpeed(s); }
    void setClock(const Clock* clock) { driver_.setClock(clock); }

    // Each call first sets the POP3 reader's mode: multi-line with a body limit, or the status
    // line alone. The default keep of size_t(-1) is the largest size_t, so the body is never cut
    // unless a test asks for it. A failed read returns the driver's error; otherwise it returns
    // the reader's reply.
    Result<Pop3Reply> pop3(bool multiLine, size_t cap, size_t keep = size_t(-1)) {
        if (multiLine)
            pop3_.expectMultiLine(keep);
        else
            pop3_.expectStatus();
        // This records which reader ran last, so lastResponse() reports the text of this read and
        // not the IMAP reader's older one.
        imapUsed_ = false;
        Status st = driver_.read(pop3_, cap);
        if (!st)
            return st.error();
        return pop3_.reply();
    }
    // Listing lines go to the sink as they arrive. The reply kept afterwards holds only the status
    // line, and that line is all a successful call returns.
    Result<std::string> pop3Lines(size_t cap, size_t lineCap, Pop3ReplyReader::LineSink sink) {
        pop3_.expectLines(lineCap, std::move(sink));
        imapUsed_ = false;
        Status st = driver_.read(pop3_, cap);
        if (!st)
            return st.error();
        return pop3_.reply().status;
    }
    // All three limits are set to `cap`, and every untagged response is moved into reply.untagged
    // in arrival order. The tagged line comes from the overload below.
    Result<ImapReply> imap(std::string_view tag, size_t cap) {
        ImapReply reply;
        auto tagged = imap(tag, ImapLimits{cap, cap, cap},
                           [&reply](ImapResponse& r) { reply.untagged.push_back(std::move(r)); });
        if (!tagged)
            return tagged.error();
        reply.tagged = std::move(*tagged);
        return reply;
    }
    // limits.total doubles as the driver's cap on the whole read. On success the result is
    // imap_.line(), which is the tagged line that ended the read.
    Result<std::string> imap(std::string_view tag, const ImapLimits& limits,
                             ImapReplyReader::ResponseSink sink) {
        imap_.expectTagged(std::string(tag), limits, std::move(sink));
        imapUsed_ = true;
        Status st = driver_.read(imap_, limits.total);
        if (!st)
            return st.error();
        return imap_.line();
    }
    // These are the raw bytes seen by whichever reader ran the most recent read. Failure tests use
    // them to check that partial text survives a close or a timeout.
    const std::string& lastResponse() const {
        return imapUsed_ ? imap_.lastResponse() : pop3_.lastResponse();
    }

  private:
    ReplyDriver driver_;
    Pop3ReplyReader pop3_;
    ImapReplyReader imap_;
    bool imapUsed_ = false;
};

struct Pop3Case {
    const char* name;
    // These are the exact bytes the scripted server sends, and more than one reply may follow in
    // them.
    std::string bytes;
    bool multiLine;
    bool ok;
    // On success this is the expected status line. When ok is false it is the expected error text
    // instead.
    std::string status;
    std::string body;
    std::string leftover;  // what a following single-line read returns
};

// gtest calls this to label a parameter in its output, so a failing case shows its name rather
// than a dump of its bytes.
void PrintTo(const Pop3Case& c, std::ostream* os) {
    *os << c.name;
}

class Pop3ReadTest : public ::testing::TestWithParam<std::tuple<Pop3Case, size_t>> {};

TEST_P(Pop3ReadTest, ReadsOneReplyAndKeepsTheRest) {
    const auto& [c, chunk] = GetParam();
    ScriptedStream s;
    // greet() queues the bytes the scripted server sends.
    s.greet(c.bytes);
    // The suite names chunk 1 "bytewise" and size_t(-1) "whole", so every case is read both one
    // byte per receive and all at once.
    s.setChunk(chunk);
    // Once the script runs out the stream closes, so a read wanting more bytes fails at once
    // instead of waiting out the 50 s limit.
    s.endWith(ScriptedStream::After::Close);
    Reader r(&s);
    auto got = r.pop3(c.multiLine, kListCap);
    ASSERT_EQ(got.ok(), c.ok) << (got.ok() ? got->status : got.error().text);
    if (c.ok) {
        EXPECT_EQ(got->status, c.status);
        EXPECT_EQ(got->body, c.body);
    } else {
        // A status line that is neither +OK nor -ERR, as well as an -ERR line, fails with this
        // code and carries the line itself as the text.
        EXPECT_EQ(got.error().code, kWsaProtocolNotSupported);
        EXPECT_EQ(got.error().text, c.status);
    }
    // A second read on the same Reader proves the first one stopped at its own reply's end.
    // Example: in pipelined_replies_kept, "+OK b" is still there after "+OK a" and its body were
    // read.
    if (!c.leftover.empty()) {
        auto next = r.pop3(false, kListCap);
        ASSERT_TRUE(next.ok());
        EXPECT_EQ(next->status, c.leftover);
    }
}

// Worked cases: "..x" and "..." unstuff to ".x" and ".."; only a line that is exactly "." ends the
// body, so "x." stays data and ". " becomes " ". An -ERR line ends even a multi-line read after
// one line, and a bare LF is accepted and kept as "\n".
const Pop3Case kPop3Cases[] = {
    {"single_line", "+OK 2 320\r\n", false, true, "+OK 2 320", "", ""},
    {"status_any_case", "+ok fine\r\n", false, true, "+ok fine", "", ""},
    {"multi_line", "+OK\r\n1 10\r\n2 20\r\n.\r\n", true, true, "+OK", "1 10\r\n2 20\r\n", ""},
    {"empty_body", "+OK\r\n.\r\n", true, true, "+OK", "", ""},
    {"dot_stuffing_undone", "+OK\r\n..x\r\n...\r\n.\r\n", true, true, "+OK", ".x\r\n..\r\n", ""},
    {"err_ends_multi_line_at_first_line", "-ERR no such message\r\n+OK next\r\n", true, false,
     "-ERR no such message", "", "+OK next"},
    {"garbage_status_fails", "HELLO\r\n", false, false, "HELLO", "", ""},
    {"pipelined_replies_kept", "+OK a\r\nh\r\n.\r\n+OK b\r\n", true, true, "+OK a", "h\r\n", "+OK b"},
    {"terminator_inside_line_is_data", "+OK\r\nx.\r\n. \r\n.\r\n", true, true, "+OK", "x.\r\n \r\n", ""},
    {"bare_lf_lines", "+OK\nA\n.\n", true, true, "+OK", "A\n", ""},
};

// Every case runs under both chunk sizes, and the name lambda adds a suffix so each run has a
// distinct test name.
INSTANTIATE_TEST_SUITE_P(Cases, Pop3ReadTest,
                         ::testing::Combine(::testing::ValuesIn(kPop3Cases),
                                            ::testing::Values(size_t(1), size_t(-1))),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) +
                                    (std::get<1>(p.param) == 1 ? "_bytewise" : "_whole");
                         });

TEST(ReplyDriverFailures, PeerCloseTimeoutStopAndCap) {
    {
        SCOPED_TRACE("closed in the middle of a message keeps the partial text");
        ScriptedStream s;
        // The body has no line end and no terminator, so the close arrives in the middle of the
        // message.
        s.greet("+OK\r\nSubject: half");
        s.endWith(ScriptedStream::After::Close);
        Reader r(&s);
        auto got = r.pop3(true, kMessageCap);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().text, "connection closed by the server");
        // The kept text covers every byte received, the status line and its CRLF included, not
        // only the body.
        EXPECT_EQ(r.lastResponse(), "+OK\r\nSubject: half");
    }
    {
        SCOPED_TRACE("reset in the middle of a message");
        ScriptedStream s;
        s.greet("+OK\r\nabc");
        // A reset is reported with its own wording, distinct from an orderly close.
        s.endWith(ScriptedStream::After::Reset);
        Reader r(&s);
        auto got = r.pop3(true, kMessageCap);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().text, "connection reset by the server");
    }
    {
        SCOPED_TRACE("silence past the time-out keeps the partial text");
        ScriptedStream s;
        // With no endWith() the stream just stays silent after the script, so only the time-out
        // can end this read.
        s.greet("+OK\r\npartial");
        Reader r(&s);
        r.setTimeout(1);
        // The driver measures its 1 s against the stream's clock, so the test need not really wait
        // a second.
        r.setClock(s.useClock());
        auto got = r.pop3(true, kMessageCap);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().code, kWsaTimedOut);
        EXPECT_EQ(got.error().text, "no reply for 1 s");
        EXPECT_EQ(r.lastResponse(), "+OK\r\npartial");
    }
    {
        SCOPED_TRACE("stop flag ends a waiting read");
        ScriptedStream s;
        // The flag is already set before the read starts, so the read gives "stopped" without any
        // byte having arrived.
        std::atomic<bool> stop{true};
        Reader r(&s);
        r.setStop(&stop);
        auto got = r.pop3(false, kListCap);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().text, "stopped");
    }
    {
        SCOPED_TRACE("a reply without a terminator fails at the cap");
        ScriptedStream s;
        // The 5005 bytes exceed the 4096 cap before any terminator appears. Only the substring is
        // checked, leaving the rest of the wording free.
        s.greet("+OK\r\n" + std::string(5000, 'x'));
        Reader r(&s);
        auto got = r.pop3(true, 4096);
        ASSERT_FALSE(got.ok());
        EXPECT_NE(got.error().text.find("larger than 4096"), std::string::npos);
    }
}

// A server that sends "+OK" and then bytes without end and never a terminator.
class EndlessStream : public Stream {
  public:
    // sendAll discards what it is given. receiveSome always fills the whole buffer: first with
    // what is left of `start`, then with 'x', putting '\n' wherever the absolute offset modulo 80
    // is 79.
    explicit EndlessStream(std::string start) : start_(std::move(start)) {}
    Status sendAll(std::string_view, int, const std::atomic<bool>*) override { return Status::success(); }
    Result<size_t> receiveSome(char* buffer, size_t cap, int) override {
        size_t n = 0;
        for (; n < cap && pos_ < start_.size(); ++n) buffer[n] = start_[pos_++];
        // total_ + n is the absolute offset, so the lines stay 80 bytes across calls. For example,
        // bytes 79 and 159 are '\n'. No line is ever a lone ".", and no tagged line ever forms.
        for (; n < cap; ++n) buffer[n] = (total_ + n) % 80 == 79 ? '\n' : 'x';
        total_ += n;
        return n;
    }
    void close() override {}
    // total() counts every byte ever handed out, which lets a test bound how far the driver read
    // past its cap.
    size_t total() const { return total_; }

  private:
    std::string start_;
    size_t pos_ = 0;
    size_t total_ = 0;
};

TEST(ReplyDriverFailures, EndlessReplyStopsAtTheCap) {
    {
        EndlessStream s("+OK\r\n");
        Reader r(&s);
        auto got = r.pop3(true, kMessageCap);
        ASSERT_FALSE(got.ok());
        // The error text shows kMessageCap as 67108864.
        EXPECT_EQ(got.error().text, "reply larger than 67108864 bytes");
        // The driver may read at most 64 KiB beyond the cap before it gives up.
        EXPECT_LE(s.total(), kMessageCap + 64 * 1024);
    }
    {
        // The ten-byte literal is consumed whole, and after it come endless 'x' lines that never
        // start with "A001 ".
        EndlessStream s("* 1 FETCH (BODY[] {10}\r\n0123456789");
        Reader r(&s);
        auto got = r.imap("A001", kListCap);
        ASSERT_FALSE(got.ok());
        // imap(tag, cap) passes cap as the total limit, so the error shows kListCap, which is
        // 8388608.
        EXPECT_EQ(got.error().text, "reply larger than 8388608 bytes");
        EXPECT_LE(s.total(), kListCap + 64 * 1024);
    }
}

struct ImapCase {
    const char* name;
    std::string bytes;
    bool ok;
    std::string tagged;
    // These are the texts of the untagged responses, in the order they arrived.
    std::vector<std::string> texts;
    std::vector<std::string> literals;  // of the first untagged response
};

void PrintTo(const ImapCase& c, std::ostream* os) {
    *os << c.name;
}

class ImapReadTest : public ::testing::TestWithParam<std::tuple<ImapCase, size_t>> {};

TEST_P(ImapReadTest, ReadsUpToTheTaggedLine) {
    const auto& [c, chunk] = GetParam();
    ScriptedStream s;
    s.greet(c.bytes);
    s.setChunk(chunk);
    s.endWith(ScriptedStream::After::Close);
    Reader r(&s);
    // Every IMAP case ends with, or contains lines that look like, a tagged line for "A005".
    auto got = r.imap("A005", kListCap);
    ASSERT_EQ(got.ok(), c.ok) << (got.ok() ? got->tagged : got.error().text);
    if (!c.ok)
        return;
    EXPECT_EQ(got->tagged, c.tagged);
    ASSERT_EQ(got->untagged.size(), c.texts.size());
    for (size_t i = 0; i < c.texts.size(); ++i) EXPECT_EQ(got->untagged[i].text, c.texts[i]);
    if (!c.literals.empty()) {
        EXPECT_EQ(got->untagged[0].literals, c.literals);
    }
}

// In literal_holding_a_tag_line, {15} covers ")\r\nA005 OK ha\r\n" (1+2+10+2 bytes), so that tag
// line is data. The text keeps "{15}" with the literal bytes taken out. "A0051" is not "A005"
// because the tag must match whole. two_literals yields "x" and "yz".
const ImapCase kImapCases[] = {
    {"tagged_only", "A005 OK done\r\n", true, "A005 OK done", {}, {}},
    {"ok_text_with_parentheses",
     "* 1 EXISTS\r\nA005 OK Fetch completed (0.001 secs)\r\n",
     true,
     "A005 OK Fetch completed (0.001 secs)",
     {"* 1 EXISTS"},
     {}},
    {"literal_holding_a_tag_line",
     "* 1 FETCH (BODY[] {15}\r\n)\r\nA005 OK ha\r\n)\r\nA005 OK yes\r\n",
     true,
     "A005 OK yes",
     {"* 1 FETCH (BODY[] {15})"},
     {")\r\nA005 OK ha\r\n"}},
    {"other_tag_is_not_the_end",
     "A0051 OK no\r\nA005 NO really\r\n",
     true,
     "A005 NO really",
     {"A0051 OK no"},
     {}},
    {"two_literals",
     "* 2 FETCH (A {1}\r\nx B {2}\r\nyz)\r\nA005 OK\r\n",
     true,
     "A005 OK",
     {"* 2 FETCH (A {1} B {2})"},
     {"x", "yz"}},
    {"literal_longer_than_data_then_close", "* 1 FETCH (BODY[] {100}\r\nshort", false, "", {}, {}},
    {"literal_larger_than_cap", "* 1 FETCH (BODY[] {99999999999}\r\n", false, "", {}, {}},
};

INSTANTIATE_TEST_SUITE_P(Cases, ImapReadTest,
                         ::testing::Combine(::testing::ValuesIn(kImapCases),
                                            ::testing::Values(size_t(1), size_t(-1))),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) +
                                    (std::get<1>(p.param) == 1 ? "_bytewise" : "_whole");
                         });

// The braces give an empty untagged list, and the string is the tagged line. ok() holds only when
// the word after the tag is OK in any case: "OKAY" and a missing word both fail.
TEST(ImapReplyStatus, OkOnlyForTheOkWord) {
    EXPECT_TRUE((ImapReply{{}, "A001 OK"}).ok());
    EXPECT_TRUE((ImapReply{{}, "A001 ok LOGIN done"}).ok());
    EXPECT_FALSE((ImapReply{{}, "A001 NO [AUTHENTICATIONFAILED] bad"}).ok());
    EXPECT_FALSE((ImapReply{{}, "A001 OKAY"}).ok());
    EXPECT_FALSE((ImapReply{{}, "A001"}).ok());
}

// A server that sends its reply one byte every `gapMs` of its own clock,
// then closes.
class TrickleStream : public Stream {
  public:
    TrickleStream(std::string bytes, int gapMs) : bytes_(std::move(bytes)), gapMs_(gapMs) {}
    Status sendAll(std::string_view, int, const std::atomic<bool>*) override { return Status::success(); }
    // Each call advances the stream's own clock and hands over one byte, so the driver sees time
    // pass on every byte. Once every byte has been sent, the next call reports a close. Example:
    // 400 bytes at 10 ms each take 4 s.
    Result<size_t> receiveSome(char* buffer, size_t cap, int waitMs) override {
        if (pos_ == bytes_.size())
            return makeError(kErrOperation, "connection closed by the server");
        // The clock moves by at most waitMs, so a caller waiting less than the gap never sees more
        // time pass than it asked to wait.
        clock_.advance(std::chrono::milliseconds(std::min(gapMs_, waitMs)));
        // A call with no room still lets the time pass but consumes no byte.
        if (cap == 0)
            return size_t{0};
        buffer[0] = bytes_[pos_++];
        return size_t{1};
    }
    void close() override {}
    const Clock* clock() const { return &clock_; }

  private:
    std::string bytes_;
    size_t pos_ = 0;
    int gapMs_;
    test::ManualClock clock_;
};

// Every byte restarts the silence timer, so only the low-speed window ends a
// trickle: fewer than the minimum in a whole window fails the read as too
// slow, long before the trickle would end on its own.
TEST(ReplyDriverLowSpeed, TrickleFailsAsTooSlowAndAFastEnoughReplyPasses) {
    const std::string endless = "+OK\r\n" + std::string(400, 'x');  // 400 x 10 ms: 4 s to the close
    struct Row {
        const char* name;
        std::string bytes;
        // When true, the row reads an IMAP reply tagged A001; when false, a multi-line POP3 reply.
        bool imap;
        size_t minBytes;
        std::string error;  // empty: the reply is read
    } rows[] = {
        {"pop3_trickle", endless, false, 100, "too slow: fewer than 100 bytes in 0.5 s"},
        {"imap_trickle", "* 1 FETCH (BODY[] {400}\r\n" + std::string(400, 'x'), true, 100,
         "too slow: fewer than 100 bytes in 0.5 s"},
        {"pop3_slow_but_enough", "+OK\r\n" + std::string(60, 'y') + "\r\n.\r\n", false, 10, ""},
        {"imap_slow_but_enough", "* 2 EXISTS\r\n" + std::string(40, 'z') + "\r\nA001 OK\r\n", true, 10, ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // At one byte per 10 ms, a 500 ms window sees about 50 bytes. That is fewer than 100, so
        // the trickle rows fail, while a minimum of 10 is met.
        TrickleStream s(r.bytes, 10);
        Reader reader(&s);
        reader.setClock(s.clock());
        // 30 s is far longer than the 4 s trickle, and every byte restarts the silence timer
        // anyway, so any failure here comes from the low-speed rule.
        reader.setTimeout(30);
        // The pair is the minimum byte count and the window it must arrive in.
        reader.setLowSpeed({r.minBytes, std::chrono::milliseconds(500)});
        Status st = Status::success();
        if (r.imap) {
            auto got = reader.imap("A001", kMessageCap);
            if (!got)
                st = got.error();
        } else {
            auto got = reader.pop3(true, kMessageCap);
            if (!got)
                st = got.error();
        }
        if (r.error.empty()) {
            // st.error() is read only when the expectation fails, which means st already holds an
            // error.
            EXPECT_TRUE(st.ok()) << st.error().text;
        } else {
            ASSERT_FALSE(st.ok());
            EXPECT_EQ(st.error().code, kWsaTimedOut);
            EXPECT_EQ(st.error().text, r.error);
            // The bytes received before the slow read was cut off are still there after the
            // failure.
            EXPECT_FALSE(reader.lastResponse().empty());
        }
    }
}

// The body keeps at most `keep` bytes, cut back to whole lines; the rest of
// the reply is still read, so the next reply is found.
TEST(ReplyDriverKeep, BodyIsCutAtALineEndAndTheReplyReadToItsEnd) {
    struct Row {
        std::string bytes;
        size_t keep;
        std::string body;
        size_t dropped;
    } rows[] = {
        {"+OK\r\nab\r\ncd\r\nef\r\n.\r\n+OK next\r\n", 9, "ab\r\ncd\r\n", 4},
        {"+OK\r\nab\r\ncd\r\n.\r\n+OK next\r\n", 8, "ab\r\ncd\r\n", 0},
        {"+OK\r\nabcdefgh\r\n..x\r\n.\r\n+OK next\r\n", 4, "", 14},
        {"+OK\r\n..\r\n.\r\n+OK next\r\n", 100, ".\r\n", 0},
    };
    for (const Row& r : rows) {
        for (size_t chunk : {size_t(1), size_t(-1)}) {
            SCOPED_TRACE(r.bytes + (chunk == 1 ? " bytewise" : " whole"));
            ScriptedStream s;
            s.greet(r.bytes);
            s.setChunk(chunk);
            s.endWith(ScriptedStream::After::Close);
            Reader reader(&s);
            auto got = reader.pop3(true, kMessageCap, r.keep);
            ASSERT_TRUE(got.ok()) << got.error().text;
            EXPECT_EQ(got->body, r.body);
            EXPECT_EQ(got->dropped, r.dropped);
            // The status read right after shows that the cut body was still read up to its
            // terminator.
            auto next = reader.pop3(false, kListCap);
            ASSERT_TRUE(next.ok());
            EXPECT_EQ(next->status, "+OK next");
        }
    }
}

// Listings go to a sink line by line; only a line over its cap fails.
TEST(ReplyDriverLines, ListingLinesGoToTheSinkAsTheyArrive) {
    struct Row {
        std::string bytes;
        std::vector<std::string> lines;
        std::string error;
    } rows[] = {
        {"+OK\r\n1 a\r\n2 b\n..3\r\n.\r\n", {"1 a", "2 b", ".3"}, ""},
        {"+OK\r\n.\r\n", {}, ""},
        {"+OK\r\n1 " + std::string(14, 'u') + "\r\n.\r\n", {"1 " + std::string(14, 'u')}, ""},
        {"+OK\r\n1 a\r\n1 " + std::string(15, 'u') + "\r\n.\r\n", {"1 a"}, "line larger than 16 bytes"},
        {"+OK\r\n1 " + std::string(40, 'u'), {}, "line larger than 16 bytes"},
        {"-ERR no\r\n", {}, "-ERR no"},
    };
    for (const Row& r : rows) {
        for (size_t chunk : {size_t(1), size_t(-1)}) {
            SCOPED_TRACE(r.bytes + (chunk == 1 ? " bytewise" : " whole"));
            ScriptedStream s;
            s.greet(r.bytes);
            s.setChunk(chunk);
            s.endWith(ScriptedStream::After::Close);
            Reader reader(&s);
            std::vector<std::string> seen;
            auto got = reader.pop3Lines(kListCap, 16, [&](std::string_view line) {
                seen.emplace_back(line);
                return Status::success();
            });
            EXPECT_EQ(seen, r.lines);
            if (r.error.empty())
                EXPECT_TRUE(got.ok()) << got.error().text;
            else
                EXPECT_EQ(got.ok() ? std::string("ok") : got.error().text, r.error);
        }
    }
    {
        SCOPED_TRACE("a sink's error ends the read");
        ScriptedStream s;
        s.greet("+OK\r\n1 a\r\n2 b\r\n.\r\n");
        Reader reader(&s);
        int calls = 0;
        auto got = reader.pop3Lines(kListCap, 16, [&](std::string_view) {
            // The second line's sink returns an error. The read stops there and passes that error
            // on with its text unchanged.
            return ++calls == 2 ? Status(makeError(kErrOperation, "enough")) : Status::success();
        });
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().text, "enough");
        EXPECT_EQ(calls, 2);
    }
}

// Untagged responses go to the sink as each completes (before the tagged line
// is even sent), literals beyond literalKeep are read but not kept, and one
// response over its cap fails however small the others are.
TEST(ReplyDriverImapSink, ResponsesArriveOneByOneWithinTheirBounds) {
    {
        ScriptedStream s;
        s.greet("* 1 EXISTS\r\n* 1 FETCH (BODY[] {10}\r\n0123456789)\r\n");
        Reader reader(&s);
        // The tagged line never comes, so a 1 s limit on the stream's clock ends the read soon.
        reader.setTimeout(1);
        reader.setClock(s.useClock());
        std::vector<std::string> texts, literals;
        // The limits are total kListCap, 1000 bytes per response and 4 bytes kept of each literal.
        // The text still shows {10}, but only "0123" is kept.
        auto got = reader.imap("A001", ImapLimits{kListCap, 1000, 4}, [&](ImapResponse& r) {
            texts.push_back(r.text);
            for (auto& l : r.literals) literals.push_back(l);
        });
        // The tagged line never comes: the responses were handed on anyway.
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(texts, (std::vector<std::string>{"* 1 EXISTS", "* 1 FETCH (BODY[] {10})"}));
        EXPECT_EQ(literals, (std::vector<std::string>{"0123"}));
    }
    for (size_t chunk : {size_t(1), size_t(-1)}) {
        ScriptedStream s;
        std::string many;
        // 200 responses of 11 bytes stay far below kListCap, and each one is under 100 bytes.
        for (int i = 0; i < 200; ++i) many += "* OK tiny\r\n";
        // The FETCH line of more than 300 bytes breaks the 100-byte per-response cap on its own.
        s.greet(many + "* 1 FETCH (X " + std::string(300, 'v') + ")\r\nA001 OK\r\n");
        s.setChunk(chunk);
        Reader reader(&s);
        int calls = 0;
        auto got = reader.imap("A001", ImapLimits{kListCap, 100, 100}, [&](ImapResponse&) { ++calls; });
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().text, "response larger than 100 bytes");
        // All 200 small responses were handed on before the large one failed, and the large one
        // never was.
        EXPECT_EQ(calls, 200);
    }
}

// The compact index keeps the first entry of each number and identifier,
// whatever order the server listed them in.
TEST(MessageIndexTest, FirstEntryWinsInAnyOrder) {
    MessageIndex idx;
    // addUid returns true even when the number already has an identifier (3 "replaced") or the
    // identifier is taken (2 "a"). The first entry is kept either way, and only the negative
    // number returns false.
    EXPECT_TRUE(idx.addUid(3, "c"));
    EXPECT_TRUE(idx.addUid(1, "a"));
    EXPECT_TRUE(idx.addUid(3, "replaced"));
    EXPECT_TRUE(idx.addUid(2, "a"));
    EXPECT_TRUE(idx.addSize(2, 20));
    EXPECT_TRUE(idx.addSize(2, 99));
    EXPECT_FALSE(idx.addUid(-1, "neg"));
    EXPECT_EQ(idx.uid(3).value_or("-"), "c");
    EXPECT_EQ(idx.uid(1).value_or("-"), "a");
    EXPECT_FALSE(idx.uid(4).has_value());
    // numberOf returns a pointer, which is null for an identifier the index does not hold.
    ASSERT_NE(idx.numberOf("a"), nullptr);
    EXPECT_EQ(*idx.numberOf("a"), 1);
    EXPECT_EQ(idx.numberOf("replaced"), nullptr);
    ASSERT_NE(idx.size(2), nullptr);
    EXPECT_EQ(*idx.size(2), 20);
    EXPECT_TRUE(idx.listed(1));
    // listed(5) is false here because 5 gets an entry only after this check.
    EXPECT_FALSE(idx.listed(5));
    // Entries added after a look-up are found too.
    EXPECT_TRUE(idx.addUid(5, "e"));
    ASSERT_NE(idx.numberOf("e"), nullptr);
    EXPECT_EQ(*idx.numberOf("e"), 5);
    // clearUids drops the identifiers but keeps the sizes, as the last check shows.
    idx.clearUids();
    EXPECT_FALSE(idx.uid(1).has_value());
    EXPECT_NE(idx.size(2), nullptr);
}

}  // namespace
}  // namespace viv::net
