// The reply hand-off file: two lines whatever the row holds, private, and
// never written through a link at its name.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "checker/ReplyHandoff.h"
#include "testing/TempDir.h"

namespace viv {
namespace {

// The name becomes the test's suffix through the naming lambda below.
struct LinesCase {
    const char* name;
    std::string from;
    std::string subject;
    std::string expected;
};

class ReplyHandoffLines : public ::testing::TestWithParam<LinesCase> {};

TEST_P(ReplyHandoffLines, AreExactlyToAndTitle) {
    const LinesCase& c = GetParam();
    std::string text = replyHandoffLines(c.from, c.subject);
    EXPECT_EQ(text, c.expected);
    // Two CR LF line ends and no other line break, whatever the texts held.
    size_t breaks = 0;
    // Counting '\n' alone is enough to catch a break smuggled in from the texts, since the
    // expected text ends each of its two lines with CR LF.
    for (char ch : text) breaks += ch == '\n';
    EXPECT_EQ(breaks, 2u);
    EXPECT_EQ(text.find('\0'), std::string::npos);
}

// Each CR, LF or NUL inside a text becomes one space. For example, "a@b\r\nBODY: owned" gives "a@b
// BODY: owned" with two spaces, and an empty subject still gets "Re: ".
INSTANTIATE_TEST_SUITE_P(
    Rows, ReplyHandoffLines,
    ::testing::Values(LinesCase{"Plain", "Ann <ann@example.com>", "Lunch",
                                "TO: Ann <ann@example.com>\r\nTITLE: Re: Lunch\r\n"},
                      LinesCase{"Empty", "", "", "TO: \r\nTITLE: Re: \r\n"},
                      LinesCase{"LineBreaksInFrom", "a@b\r\nBODY: owned", "x",
                                "TO: a@b  BODY: owned\r\nTITLE: Re: x\r\n"},
                      LinesCase{"LineBreakInSubject", "a@b", "hi\nATTACH: /etc/passwd",
                                "TO: a@b\r\nTITLE: Re: hi ATTACH: /etc/passwd\r\n"},
                      LinesCase{"Nul", "a@b", std::string("x\0y", 3), "TO: a@b\r\nTITLE: Re: x y\r\n"},
                      LinesCase{"LoneCr", "a\rb", "c\r", "TO: a b\r\nTITLE: Re: c \r\n"}),
    [](const ::testing::TestParamInfo<LinesCase>& i) { return std::string(i.param.name); });

// A symbolic link to target.txt sits at the hand-off name before writing. The file that was linked
// to must keep "keep me", while the name itself ends up as a regular file with mode 0600 holding
// the two lines.
TEST(ReplyHandoff, WritesAPrivateFileAndReplacesALinkAtItsName) {
    TempDir dir;
    std::string target = dir.write("target.txt", "keep me");
    std::string handoff = dir.file(kReplyHandoffName);
    ASSERT_EQ(::symlink(target.c_str(), handoff.c_str()), 0);

    ASSERT_TRUE(writeReplyHandoff(dir.path(), "a@b", "s").ok());

    EXPECT_EQ(dir.read("target.txt"), "keep me");
    struct stat st;
    // lstat is used because it examines the name itself, not what a link there points to.
    ASSERT_EQ(::lstat(handoff.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(dir.read(kReplyHandoffName), "TO: a@b\r\nTITLE: Re: s\r\n");
}

// Writing into a folder that does not exist must report failure through ok().
TEST(ReplyHandoff, FailsInAFolderThatDoesNotExist) {
    TempDir dir;
    EXPECT_FALSE(writeReplyHandoff(dir.file("missing"), "a", "b").ok());
}

}  // namespace
}  // namespace viv
