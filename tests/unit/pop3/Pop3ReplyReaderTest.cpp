// The POP3 reader fed directly: each reply of the table arrives whole, cut in
// two at every byte position, and one byte at a time, and every way gives
// the same items, lines, needs and errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/CheckError.h"
#include "base/Strings.h"
#include "proto/pop3/Pop3ReplyReader.h"
#include "support/EveryCut.h"

namespace viv {
namespace {

// What the next reply is expected to be.
struct Expect {
    enum Kind { kStatus, kMultiLine, kLines } kind;
    // Default size_t(-1) means no cap. For kMultiLine it goes to expectMultiLine as the number of
    // body bytes to keep; for kLines it goes to expectLines as the longest line allowed.
    size_t limit = size_t(-1);  // keep of kMultiLine, line cap of kLines
};

// Rewrites CR and LF as two-character escapes so a body fits on one line of an expected string;
// for example "a\r\n" becomes the text a\r\n.
std::string visible(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

// Feeds the pieces in turn, reading the replies `reads` names one after
// another, and writes down everything the reader reported. A refusal (-ERR)
// leaves the bytes after it, so the next read goes on; any other error gives
// the reply up and ends the run.
std::string run(const std::vector<Expect>& reads, const std::vector<std::string_view>& pieces) {
    // One reader serves every piece, so bytes left over from one reply stay in it for the next
    // read.
    Pop3ReplyReader reader;
    std::string out;
    size_t read = 0;
    // Sets the reader up for reads[read]. It must run before next() is asked for that reply, which
    // is why it is called once up front and again after each finished reply.
    auto expectNext = [&] {
        const Expect& e = reads[read];
        if (e.kind == Expect::kStatus)
            reader.expectStatus();
        else if (e.kind == Expect::kMultiLine)
            reader.expectMultiLine(e.limit);
        else
            reader.expectLines(e.limit, [&](std::string_view line) -> Status {
                // This line is refused by the sink. The listing_sink_error_ends_the_read row
                // expects the refusal to come back as the read's error and end the run, so later
                // lines never reach the sink.
                if (line == "sink says no")
                    return makeError(kErrOperation, "the sink refused", ErrorKind::Malformed);
                out += "line " + std::string(line) + "; ";
                return Status::success();
            });
    };
    // Sets up the first reply before any bytes arrive.
    expectNext();
    for (std::string_view piece : pieces) {
        reader.append(piece);
        // Drains every reply the latest piece completed, since one piece can finish several.
        // kNeedMore goes back for the next piece.
        while (read < reads.size()) {
            net::ReadStep step = reader.next();
            if (step == net::ReadStep::kNeedMore)
                break;
            if (step == net::ReadStep::kItem) {
                const Pop3Reply& r = reader.reply();
                out += "item " + r.status;
                // Only multi-line reads print their body and dropped count. Status reads and line
                // reads print the status alone, because their lines were already printed by the
                // sink.
                if (reads[read].kind == Expect::kMultiLine)
                    out += format(" [%s] dropped %zu", visible(r.body).c_str(), r.dropped);
                out += "; ";
            } else {
                const Error& e = reader.error();
                out += format("error %d %s %s", e.code, errorKindName(e.kind), e.text.c_str());
                if (e.kind == ErrorKind::Refused)
                    out += " (last " + reader.lastResponse() + ")";
                out += "; ";
                // A non-refusal error returns without "done" or "need more", which is why those
                // rows end in "; ".
                if (e.kind != ErrorKind::Refused)
                    return out;
            }
            // Stops once every named read is done, even if bytes remain. Those bytes show up below
            // through hasPending.
            if (++read == reads.size())
                break;
            expectNext();
        }
    }
    // Bytes after the last reply stay for a reply nobody asked for yet.
    if (read == reads.size())
        return out + (reader.hasPending() ? "done, bytes waiting" : "done");
    // The pieces ran out before the reply being read was whole.
    return out + "need more";
}

struct Row {
    const char* name;
    std::string bytes;
    std::vector<Expect> reads;
    std::string expected;
};

// Lets gtest show the row's name, not its bytes, when a parameter is printed.
void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

const Expect kStatus{Expect::kStatus};
const Expect kMulti{Expect::kMultiLine};

// Each row's expected text is what run() writes. Worked example for keep_cuts_at_a_line_end: with
// keep 9, "ab\r\n" and "cd\r\n" (8 bytes) fit, but "ef\r\n" would make 12, so it is dropped whole
// and the count is 4. For keep_smaller_than_the_first_line, the 10-byte first line and ".x\r\n" (4
// bytes after unstuffing) give dropped 14. A listing line of "1 " plus 14 u is exactly 16 bytes
// and passes; with 15 u it fails.
const Row kRows[] = {
    {"status_line", "+OK 2 320\r\n", {kStatus}, "item +OK 2 320; done"},
    {"status_any_case_bare_lf", "+ok fine\n", {kStatus}, "item +ok fine; done"},
    {"status_without_line_end_waits", "+OK 2 32", {kStatus}, "need more"},
    {"refusal_keeps_what_follows",
     "-ERR no such message\r\n+OK next\r\n",
     {kMulti, kStatus},
     "error 10043 refused by the server -ERR no such message (last -ERR no such message); item +OK next; "
     "done"},
    {"garbage_status_is_refused",
     "HELLO\r\n",
     {kStatus},
     "error 10043 refused by the server HELLO (last HELLO); done"},
    {"multi_line",
     "+OK\r\n1 10\r\n2 20\r\n.\r\n",
     {kMulti},
     "item +OK [1 10\\r\\n2 20\\r\\n] dropped 0; done"},
    {"empty_body", "+OK\r\n.\r\n", {kMulti}, "item +OK [] dropped 0; done"},
    {"stuffing_undone",
     "+OK\r\n..x\r\n...\r\n..\r\n.\r\n",
     {kMulti},
     "item +OK [.x\\r\\n..\\r\\n.\\r\\n] dropped 0; done"},
    {"dot_then_cr_without_lf_is_data",
     "+OK\r\n.\rx\r\n.\r\n",
     {kMulti},
     "item +OK [\\rx\\r\\n] dropped 0; done"},
    {"terminator_only_at_a_line_start",
     "+OK\r\nx.\r\n. \r\n.\r\n",
     {kMulti},
     "item +OK [x.\\r\\n \\r\\n] dropped 0; done"},
    {"bare_lf_terminator", "+OK\nA\n.\n", {kMulti}, "item +OK [A\\n] dropped 0; done"},
    {"body_without_terminator_waits", "+OK\r\nSubject: half\r\n.", {kMulti}, "need more"},
    {"pipelined_replies",
     "+OK a\r\nh\r\n.\r\n+OK b\r\n+OK c\r\nx\r\n.\r\n",
     {kMulti, kStatus, kMulti},
     "item +OK a [h\\r\\n] dropped 0; item +OK b; item +OK c [x\\r\\n] dropped 0; done"},
    {"keep_cuts_at_a_line_end",
     "+OK\r\nab\r\ncd\r\nef\r\n.\r\n+OK next\r\n",
     {{Expect::kMultiLine, 9}, kStatus},
     "item +OK [ab\\r\\ncd\\r\\n] dropped 4; item +OK next; done"},
    {"keep_smaller_than_the_first_line",
     "+OK\r\nabcdefgh\r\n..x\r\n.\r\n",
     {{Expect::kMultiLine, 4}},
     "item +OK [] dropped 14; done"},
    {"listing_lines",
     "+OK\r\n1 a\r\n2 b\n..3\r\n.\r\n+OK\r\n",
     {{Expect::kLines, 16}, kStatus},
     "line 1 a; line 2 b; line .3; item +OK; item +OK; done"},
    {"listing_line_at_its_cap",
     "+OK\r\n1 uuuuuuuuuuuuuu\r\n.\r\n",
     {{Expect::kLines, 16}},
     "line 1 " + std::string(14, 'u') + "; item +OK; done"},
    {"listing_line_over_its_cap",
     "+OK\r\n1 a\r\n1 " + std::string(15, 'u') + "\r\n.\r\n",
     {{Expect::kLines, 16}},
     "line 1 a; error 13 malformed line larger than 16 bytes; "},
    {"listing_line_over_its_cap_without_end",
     "+OK\r\n1 " + std::string(40, 'u'),
     {{Expect::kLines, 16}},
     "error 13 malformed line larger than 16 bytes; "},
    {"listing_sink_error_ends_the_read",
     "+OK\r\n1 a\r\nsink says no\r\n3 c\r\n.\r\n",
     {{Expect::kLines, 16}},
     "line 1 a; error 13 malformed the sink refused; "},
    {"listing_refused",
     "-ERR no\r\n",
     {{Expect::kLines, 16}},
     "error 10043 refused by the server -ERR no (last -ERR no); done"},
};

class Pop3ReplyReaderCuts : public ::testing::TestWithParam<Row> {};

TEST_P(Pop3ReplyReaderCuts, EveryCutReadsAsTheTableSays) {
    const Row& row = GetParam();
    // SCOPED_TRACE names the cut, so a failure shows which split of the bytes went wrong.
    for (const test::Cut& cut : test::everyCut(row.bytes)) {
        SCOPED_TRACE(cut.name);
        EXPECT_EQ(run(row.reads, cut.pieces), row.expected);
    }
}

// Names each generated test after its row, so every row passes or fails on its own.
INSTANTIATE_TEST_SUITE_P(Replies, Pop3ReplyReaderCuts, ::testing::ValuesIn(kRows),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace viv
