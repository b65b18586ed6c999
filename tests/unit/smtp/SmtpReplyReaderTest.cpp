/*
 * Checks SmtpReplyReader on SMTP reply bytes fed in pieces of every size, from one byte up to all
 * of them at once. A reply ends at the first line whose code is not followed by a hyphen, and a
 * reply that grows past kMaxReply ends in kTooLong. readAll is the one driver: it appends a piece,
 * then calls next until it stops returning kReply.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "proto/smtp/SmtpReplyReader.h"

namespace viv::smtp {
namespace {

// Holds a copy of each reply's code and text, because the SmtpReply filled by next is local to
// each piece.
struct Got {
    int code;
    std::string text;
};

// Feeds the bytes in pieces of `step` and collects every complete reply.
std::vector<Got> readAll(std::string_view bytes, size_t step, SmtpReplyReader::Outcome* last = nullptr) {
    SmtpReplyReader reader;
    std::vector<Got> replies;
    // Starts at kNeedMore so that empty input reports waiting.
    SmtpReplyReader::Outcome outcome = SmtpReplyReader::Outcome::kNeedMore;
    for (size_t pos = 0; pos < bytes.size(); pos += step) {
        reader.append(bytes.substr(pos, step));
        SmtpReply r;
        // One piece can complete several replies, so this drains them all before the next append.
        while ((outcome = reader.next(r)) == SmtpReplyReader::Outcome::kReply)
            replies.push_back({r.code, r.text});
        // After kTooLong, no further bytes are fed.
        if (outcome == SmtpReplyReader::Outcome::kTooLong)
            break;
    }
    // The final outcome lets a caller tell waiting for more apart from a refusal at the cap.
    if (last)
        *last = outcome;
    return replies;
}

TEST(SmtpReplyReader, RepliesEndAtTheLineWithoutAHyphen) {
    // firstText is the whole reply with its lines joined by CR LF and the last line end removed. A
    // line that does not start with a code gives code 0.
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<int> codes;
        std::string firstText;
    } cases[] = {
        {"single line", "220 ready\r\n", {220}, "220 ready"},
        {"multi-line greeting then HELO reply", "220-a\r\n220 b\r\n250 ok\r\n", {220, 250}, "220-a\r\n220 b"},
        {"EHLO capabilities",
         "250-x.org\r\n250-AUTH LOGIN\r\n250 SIZE 10\r\n",
         {250},
         "250-x.org\r\n250-AUTH LOGIN\r\n250 SIZE 10"},
        {"bare LF line ends", "354 go\n", {354}, "354 go"},
        {"code alone", "250\r\n", {250}, "250"},
        {"garbage line ends a reply with code 0", "hello\r\n", {0}, "hello"},
        {"incomplete line waits", "250 o", {}, ""},
        {"continuation without its end waits", "250-a\r\n", {}, ""},
    };
    for (const auto& c : cases) {
        // Every piece size from one byte to the whole input must give the same replies.
        for (size_t step = 1; step <= c.bytes.size(); ++step) {
            std::vector<Got> got = readAll(c.bytes, step);
            ASSERT_EQ(got.size(), c.codes.size()) << c.name << " step " << step;
            for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].code, c.codes[i]) << c.name;
            if (!got.empty()) {
                EXPECT_EQ(got[0].text, c.firstText) << c.name << " step " << step;
            }
        }
    }
}

TEST(SmtpReplyReader, AnEndlessLineIsRefusedAtTheCap) {
    std::string endless(SmtpReplyReader::kMaxReply + 100, 'x');
    SmtpReplyReader::Outcome last;
    EXPECT_TRUE(readAll(endless, 1000, &last).empty());
    EXPECT_EQ(last, SmtpReplyReader::Outcome::kTooLong);
    std::string manyLines;
    while (manyLines.size() <= SmtpReplyReader::kMaxReply) manyLines += "250-capability\r\n";
    EXPECT_TRUE(readAll(manyLines, 4096, &last).empty());
    EXPECT_EQ(last, SmtpReplyReader::Outcome::kTooLong);
}

}  // namespace
}  // namespace viv::smtp
