/*
 * Tests handing mailbox paths to the first running instance as "OPEN <path>\n" lines over a Unix
 * socket. A path that is empty, holds a line break or exceeds kMaxHandedPath yields no line. The
 * parser accepts only a line ending in a bare LF with a non-empty path. drain passes received
 * paths in the order sent, and once the listener is destroyed its socket path no longer accepts
 * connections.
 */
#include <gtest/gtest.h>

#include "composer/MailboxInstance.h"
#include "testing/TempDir.h"

namespace viv::composer {
namespace {

TEST(MailboxInstance, RequestLines) {
    EXPECT_EQ(mailboxOpenLine("/m/hinbox.hdx"), "OPEN /m/hinbox.hdx\n");
    EXPECT_EQ(mailboxOpenLine(""), "");
    EXPECT_EQ(mailboxOpenLine("/m/a\nOPEN /etc/x.hdx"), "");
    EXPECT_EQ(mailboxOpenLine(std::string(kMaxHandedPath + 1, 'a')), "");
    EXPECT_EQ(parseMailboxOpenLine("OPEN /m/a b.hdx\n"), "/m/a b.hdx");
    EXPECT_EQ(parseMailboxOpenLine("OPEN /m/a.hdx"), std::nullopt) << "a line ends with LF";
    EXPECT_EQ(parseMailboxOpenLine("1080 2\n"), std::nullopt);
    EXPECT_EQ(parseMailboxOpenLine("OPEN \n"), std::nullopt);
    EXPECT_EQ(parseMailboxOpenLine("OPEN /a\r\n"), std::nullopt);
}

TEST(MailboxInstance, ASecondStartHandsItsMailboxOver) {
    TempDir dir;
    std::string socket = dir.file("open.sock");
    EXPECT_FALSE(sendMailboxOpen(socket, "/m/x.hdx")) << "nothing listens yet";
    {
        Result<MailboxOpenListener> listener = MailboxOpenListener::listenAt(socket);
        ASSERT_TRUE(listener);
        EXPECT_TRUE(handOverMailbox(socket, "/m/box one.hdx", 1000));
        EXPECT_TRUE(sendMailboxOpen(socket, "/m/two.hdx"));
        std::vector<std::string> got;
        listener->drain([&](const std::string& path) { got.push_back(path); });
        EXPECT_EQ(got, (std::vector<std::string>{"/m/box one.hdx", "/m/two.hdx"}));
    }
    EXPECT_FALSE(handOverMailbox(socket, "/m/x.hdx", 0)) << "the socket goes with its listener";
}

}  // namespace
}  // namespace viv::composer
