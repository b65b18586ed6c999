// The IMAP reader fed directly: each reply of the table arrives whole, cut in
// two at every byte position, and one byte at a time, and every way gives
// the same responses, literals, needs and errors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/Strings.h"
#include "proto/imap/ImapReplyReader.h"
#include "support/EveryCut.h"

namespace viv {
namespace {

// What the next reply is expected to be: the greeting line (empty tag), or
// the responses up to `tag`'s line within `limits`.
struct Expect {
    std::string tag;
    ImapLimits limits;
};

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
// another, and writes down everything the reader reported; an error gives
// the reply up and ends the run.
std::string run(const std::vector<Expect>& reads, const std::vector<std::string_view>& pieces) {
    ImapReplyReader reader;
    std::string out;
    size_t read = 0;
    auto expectNext = [&] {
        const Expect& e = reads[read];
        if (e.tag.empty()) {
            reader.expectLine();
            return;
        }
        reader.expectTagged(e.tag, e.limits, [&out](ImapResponse& r) {
            out += "untagged " + r.text;
            for (const std::string& literal : r.literals) out += " {" + visible(literal) + "}";
            out += "; ";
        });
    };
    expectNext();
    for (std::string_view piece : pieces) {
        reader.append(piece);
        while (read < reads.size()) {
            net::ReadStep step = reader.next();
            if (step == net::ReadStep::kNeedMore)
                break;
            if (step == net::ReadStep::kError) {
                const Error& e = reader.error();
                return out + format("error %d %s %s", e.code, errorKindName(e.kind), e.text.c_str());
            }
            out += (reads[read].tag.empty() ? "line " : "tagged ") + reader.line() + "; ";
            if (++read == reads.size())
                break;
            expectNext();
        }
    }
    // Bytes after the last reply stay for a reply nobody asked for yet.
    if (read == reads.size())
        return out + (reader.hasPending() ? "done, bytes waiting" : "done");
    return out + "need more";
}

struct Row {
    const char* name;
    std::string bytes;
    std::vector<Expect> reads;
    std::string expected;
};

void PrintTo(const Row& row, std::ostream* os) {
    *os << row.name;
}

const Expect kGreeting{"", {}};
const Expect kA5{"A005", {}};

const Row kRows[] = {
    {"greeting_then_tagged",
     "* OK ready\r\n* 1 EXISTS\r\nA005 OK done\r\n",
     {kGreeting, kA5},
     "line * OK ready; untagged * 1 EXISTS; tagged A005 OK done; done"},
    {"greeting_bare_lf", "* OK hi\n", {kGreeting}, "line * OK hi; done"},
    {"greeting_without_line_end_waits", "* OK rea", {kGreeting}, "need more"},
    {"tagged_only",
     "A005 NO [AUTHENTICATIONFAILED] no\r\n",
     {kA5},
     "tagged A005 NO [AUTHENTICATIONFAILED] no; done"},
    {"other_tag_is_a_response",
     "A0051 OK no\r\nA005 NO really\r\n",
     {kA5},
     "untagged A0051 OK no; tagged A005 NO really; done"},
    {"tag_without_a_space_is_a_response",
     "A005\r\nA005 OK\r\n",
     {kA5},
     "untagged A005; tagged A005 OK; done"},
    {"literal_holding_a_tag_line",
     "* 1 FETCH (BODY[] {15}\r\n)\r\nA005 OK ha\r\n)\r\nA005 OK yes\r\n",
     {kA5},
     "untagged * 1 FETCH (BODY[] {15}) {)\\r\\nA005 OK ha\\r\\n}; tagged A005 OK yes; done"},
    {"two_literals_in_one_response",
     "* 2 FETCH (A {1}\r\nx B {2+}\r\nyz)\r\nA005 OK\r\n",
     {kA5},
     "untagged * 2 FETCH (A {1} B {2+}) {x} {yz}; tagged A005 OK; done"},
    {"empty_literal",
     "* 3 FETCH (BODY[] {0}\r\n)\r\nA005 OK\r\n",
     {kA5},
     "untagged * 3 FETCH (BODY[] {0}) {}; tagged A005 OK; done"},
    {"braces_not_a_literal",
     "* OK {x}\r\n* OK {}\r\nA005 OK\r\n",
     {kA5},
     "untagged * OK {x}; untagged * OK {}; tagged A005 OK; done"},
    {"literal_waits_for_its_bytes", "* 1 FETCH (BODY[] {100}\r\nshort", {kA5}, "need more"},
    {"literal_kept_only_to_its_limit",
     "* 1 FETCH (BODY[] {10}\r\n0123456789)\r\nA005 OK\r\n",
     {{"A005", {net::kListCap, 1000, 4}}},
     "untagged * 1 FETCH (BODY[] {10}) {0123}; tagged A005 OK; done"},
    {"literal_larger_than_the_reply",
     "* 1 FETCH (BODY[] {99999999999}\r\n",
     {kA5},
     "error 13 malformed reply larger than 8388608 bytes"},
    {"response_over_its_limit",
     "* OK tiny\r\n* 1 FETCH (X " + std::string(300, 'v') + ")\r\nA005 OK\r\n",
     {{"A005", {net::kListCap, 100, 100}}},
     "untagged * OK tiny; error 13 malformed response larger than 100 bytes"},
    {"response_with_literal_over_its_limit",
     "* 1 FETCH (BODY[] {90}\r\n" + std::string(90, 'b') + ")\r\nA005 OK\r\n",
     {{"A005", {net::kListCap, 100, 100}}},
     "error 13 malformed response larger than 100 bytes"},
    {"pipelined_replies_kept",
     "A005 OK one\r\n* 4 EXISTS\r\nA006 OK two\r\n",
     {kA5, {"A006", {}}},
     "tagged A005 OK one; untagged * 4 EXISTS; tagged A006 OK two; done"},
    {"bytes_after_the_reply_wait", "A005 OK\r\n* BYE", {kA5}, "tagged A005 OK; done, bytes waiting"},
};

class ImapReplyReaderCuts : public ::testing::TestWithParam<Row> {};

TEST_P(ImapReplyReaderCuts, EveryCutReadsAsTheTableSays) {
    const Row& row = GetParam();
    for (const test::Cut& cut : test::everyCut(row.bytes)) {
        SCOPED_TRACE(cut.name);
        EXPECT_EQ(run(row.reads, cut.pieces), row.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(Replies, ImapReplyReaderCuts, ::testing::ValuesIn(kRows),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace viv
