// The reply reader against scripted bytes, each case also fed one byte at a time.
#include <gtest/gtest.h>

#include "base/CheckError.h"
#include "net/ReadUntil.h"
#include "net/ScriptedStream.h"

namespace viv::net {
namespace {

// One scripted POP3 exchange: multiLine says whether a dot-terminated body follows the status
// line; when ok is false, status holds the expected error text instead.
struct Pop3Case {
    const char* name;
    std::string bytes;
    bool multiLine;
    bool ok;
    std::string status;
    std::string body;
    std::string leftover;  // what a following single-line read returns
};

// Lets gtest name a case by its label instead of printing its bytes.
void PrintTo(const Pop3Case& c, std::ostream* os) {
    *os << c.name;
}

// Each case runs once with the stream handing out one byte per read and once with the whole
// script, so reply boundaries are hit at every position inside a read.
class Pop3ReadTest : public ::testing::TestWithParam<std::tuple<Pop3Case, size_t>> {};

TEST_P(Pop3ReadTest, ReadsOneReplyAndKeepsTheRest) {
    const auto& [c, chunk] = GetParam();
    ScriptedStream s;
    s.greet(c.bytes);
    s.setChunk(chunk);
    // Once the script is used up the stream closes, so a reader that wants more bytes fails
    // instead of getting more data.
    s.endWith(ScriptedStream::After::Close);
    ReadUntil r(&s);
    auto got = r.pop3(c.multiLine, kListCap);
    // On a mismatch the message shows the status line or the error text, whichever the reader
    // produced.
    ASSERT_EQ(got.ok(), c.ok) << (got.ok() ? got->status : got.error().text);
    if (c.ok) {
        EXPECT_EQ(got->status, c.status);
        EXPECT_EQ(got->body, c.body);
    } else {
        // A -ERR or unrecognised status line comes back as an error carrying this code, with the
        // line itself as the text.
        EXPECT_EQ(got.error().code, kWsaProtocolNotSupported);
        EXPECT_EQ(got.error().text, c.status);
    }
    // A further single-line read shows that bytes after the first reply stayed in the reader's
    // buffer and were not dropped.
    if (!c.leftover.empty()) {
        auto next = r.pop3(false, kListCap);
        ASSERT_TRUE(next.ok());
        EXPECT_EQ(next->status, c.leftover);
    }
}

// The body ends only at a line that is exactly "."; every other line loses one leading dot, so
// "..x" gives ".x" and ". " gives " ", while "x." is kept as data.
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

// Each case is paired with a chunk of 1 and size_t(-1), the largest size_t; the name generator
// turns these into the suffixes _bytewise and _whole.
INSTANTIATE_TEST_SUITE_P(Cases, Pop3ReadTest,
                         ::testing::Combine(::testing::ValuesIn(kPop3Cases),
                                            ::testing::Values(size_t(1), size_t(-1))),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) +
                                    (std::get<1>(p.param) == 1 ? "_bytewise" : "_whole");
                         });

// Each block builds its own stream and reader, so no buffered bytes or settings carry over between
// the failure cases.
TEST(ReadUntilFailures, PeerCloseTimeoutStopAndCap) {
    {
        SCOPED_TRACE("closed in the middle of a message keeps the partial text");
        ScriptedStream s;
        s.greet("+OK\r\nSubject: half");
        s.endWith(ScriptedStream::After::Close);
        ReadUntil r(&s);
        auto got = r.pop3(true, kMessageCap);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().text, "connection closed by the server");
        // lastResponse holds the bytes received before the failure, the partial message included.
        EXPECT_EQ(r.lastResponse(), "+OK\r\nSubject: half");
    }
    {
        SCOPED_TRACE("reset in the middle of a message");
        ScriptedStream s;
        s.greet("+OK\r\nabc");
        s.endWith(ScriptedStream::After::Reset);
        ReadUntil r(&s);
        auto got = r.pop3(true, kMessageCap);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().text, "connection reset by the server");
    }
    {
        SCOPED_TRACE("silence past the time-out keeps the partial text");
        ScriptedStream s;
        s.greet("+OK\r\npartial");
        ReadUntil r(&s);
        // With no endWith, the stream stays silent after the greeting, so the one-second time-out
        // ends the read with kWsaTimedOut.
        r.setTimeout(1);
        auto got = r.pop3(true, kMessageCap);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().code, kWsaTimedOut);
        EXPECT_EQ(got.error().text, "no reply for 1 s");
        EXPECT_EQ(r.lastResponse(), "+OK\r\npartial");
    }
    {
        SCOPED_TRACE("stop flag ends a waiting read");
        ScriptedStream s;
        // The flag is already set and nothing is scripted, so the read can end only because of the
        // flag.
        std::atomic<bool> stop{true};
        ReadUntil r(&s);
        r.setStop(&stop);
        auto got = r.pop3(false, kListCap);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().text, "stopped");
    }
    {
        SCOPED_TRACE("a reply without a terminator fails at the cap");
        ScriptedStream s;
        s.greet("+OK\r\n" + std::string(5000, 'x'));
        ReadUntil r(&s);
        // 5005 bytes arrive with no terminator and no close, so only the 4096-byte cap can end the
        // read.
        auto got = r.pop3(true, 4096);
        ASSERT_FALSE(got.ok());
        EXPECT_NE(got.error().text.find("larger than 4096"), std::string::npos);
    }
}

// A server that sends "+OK" and then bytes without end and never a terminator.
class EndlessStream : public Stream {
  public:
    // Hands out start_ first and then endless filler, so no reply terminator ever arrives.
    explicit EndlessStream(std::string start) : start_(std::move(start)) {}
    Status sendAll(std::string_view, int, const std::atomic<bool>*) override { return Status::success(); }
    Result<size_t> receiveSome(char* buffer, size_t cap, int) override {
        size_t n = 0;
        for (; n < cap && pos_ < start_.size(); ++n) buffer[n] = start_[pos_++];
        // (total_ + n) % 80 == 79 puts a newline at every 80th byte counted over the whole stream,
        // so the filler is lines of 'x' and never a lone ".".
        for (; n < cap; ++n) buffer[n] = (total_ + n) % 80 == 79 ? '\n' : 'x';
        // total_ counts every byte handed out, which lets the test bound how far the reader read.
        total_ += n;
        return n;
    }
    void close() override {}
    size_t total() const { return total_; }

  private:
    std::string start_;
    size_t pos_ = 0;
    size_t total_ = 0;
};

TEST(ReadUntilFailures, EndlessReplyStopsAtTheCap) {
    {
        EndlessStream s("+OK\r\n");
        ReadUntil r(&s);
        auto got = r.pop3(true, kMessageCap);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().text, "reply larger than 67108864 bytes");
        // The reader may go past the cap by no more than 64 KiB, so it cannot keep reading without
        // bound; the error text names the value of kMessageCap.
        EXPECT_LE(s.total(), kMessageCap + 64 * 1024);
    }
    {
        // The ten digits satisfy the {10} literal, and after that the filler never brings the
        // tagged A001 line, so the IMAP reader must also stop at its cap.
        EndlessStream s("* 1 FETCH (BODY[] {10}\r\n0123456789");
        ReadUntil r(&s);
        auto got = r.imap("A001", kListCap);
        ASSERT_FALSE(got.ok());
        EXPECT_EQ(got.error().text, "reply larger than 8388608 bytes");
        EXPECT_LE(s.total(), kListCap + 64 * 1024);
    }
}

// texts holds each untagged line with its literal bytes taken out; literals are checked only for
// the first untagged response.
struct ImapCase {
    const char* name;
    std::string bytes;
    bool ok;
    std::string tagged;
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
    ReadUntil r(&s);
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

// In literal_holding_a_tag_line, {15} covers ")\r\nA005 OK ha\r\n", exactly 15 bytes, so the tag
// line inside it is data, and only counting literal bytes finds the real end; A0051 shares the tag
// as a prefix but is not the tag.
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

// ok() is true only when the word after the tag is OK in any case and ends there; OKAY, NO or a
// missing word are not OK.
TEST(ImapReplyStatus, OkOnlyForTheOkWord) {
    EXPECT_TRUE((ImapReply{{}, "A001 OK"}).ok());
    EXPECT_TRUE((ImapReply{{}, "A001 ok LOGIN done"}).ok());
    EXPECT_FALSE((ImapReply{{}, "A001 NO [AUTHENTICATIONFAILED] bad"}).ok());
    EXPECT_FALSE((ImapReply{{}, "A001 OKAY"}).ok());
    EXPECT_FALSE((ImapReply{{}, "A001"}).ok());
}

}  // namespace
}  // namespace viv::net
