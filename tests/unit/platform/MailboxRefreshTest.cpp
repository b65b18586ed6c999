/*
 * Tests the refresh channel between processes: a listener bound to a Unix stream socket at a path,
 * senders that connect and write one line per code, and a parser that accepts only well-formed
 * lines. The fixture gives each test a fresh folder with a socket path inside it, and TearDown
 * unlinks that path in case a test left it behind. drain reads whatever has arrived, reports each
 * valid code through the callback in arrival order, and returns without waiting when nothing is
 * pending.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/MailboxRefresh.h"

namespace viv {
namespace {

class RefreshSocket : public ::testing::Test {
  protected:
    void SetUp() override {
        char tmpl[] = "/tmp/viv-refresh-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        folder = tmpl;
        path = joinPath(folder, kMailboxWindowTitle);
    }
    void TearDown() override {
        ::unlink(path.c_str());
        ::rmdir(folder.c_str());
    }
    // Connects and writes `bytes` as is, as a foreign or broken sender would.
    void sendRaw(const std::string& bytes) {
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        ASSERT_TRUE(fd);
        // The address is zero-filled and the path copied with one byte to spare, so sun_path
        // always ends in a NUL even when the path is long.
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(::connect(fd.get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        // MSG_NOSIGNAL makes a closed peer show up as a failed send instead of a SIGPIPE that
        // would end the test process.
        ASSERT_EQ(::send(fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    std::string folder;
    std::string path;
};

TEST(RefreshLine, ParseTable) {
    struct Case {
        const char* line;
        std::optional<RefreshCode> code;
    };
    // A line is accepted only as exactly 1080, one blank, a code from the known set and a newline.
    // A missing newline, extra characters, an unknown code or an overflowing number all give
    // nullopt.
    const Case cases[] = {
        {"1080 2\n", RefreshCode::ReloadInbox},
        {"1080 3\n", RefreshCode::ReloadOutbox},
        {"1080 5\n", RefreshCode::ImportDownloads},
        {"1080 4\n", std::nullopt},
        {"1080 0\n", std::nullopt},
        {"1080 2", std::nullopt},
        {"1081 2\n", std::nullopt},
        {"1080\n", std::nullopt},
        {"1080 \n", std::nullopt},
        {"1080 2x\n", std::nullopt},
        {"10802\n", std::nullopt},
        {"\n", std::nullopt},
        {"1080 99999999999\n", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseRefreshLine(c.line), c.code) << c.line;
}

TEST_F(RefreshSocket, SenderWithoutListenerFails) {
    // With no listener bound at the path, the connect fails and the post reports false.
    EXPECT_FALSE(postRefreshTo(path, RefreshCode::ReloadInbox));
}

TEST_F(RefreshSocket, ListenerReportsEachCodeInOrderAndDropsForeignLines) {
    Result<RefreshListener> listener = RefreshListener::listenAt(path);
    ASSERT_TRUE(listener) << listener.error().text;
    EXPECT_TRUE(postRefreshTo(path, RefreshCode::ReloadInbox));
    // Foreign lines sit between the valid posts; drain must skip them and still report the codes
    // around them in order.
    sendRaw("hello\n");
    EXPECT_TRUE(postRefreshTo(path, RefreshCode::ReloadOutbox));
    sendRaw("1080 7");  // cut before its end of line
    EXPECT_TRUE(postRefreshTo(path, RefreshCode::ImportDownloads));
    std::vector<RefreshCode> codes;
    listener->drain([&](RefreshCode code) { codes.push_back(code); });
    EXPECT_EQ(codes, (std::vector<RefreshCode>{RefreshCode::ReloadInbox, RefreshCode::ReloadOutbox,
                                               RefreshCode::ImportDownloads}));
    // Nothing waiting: drain returns at once and reports nothing.
    codes.clear();
    listener->drain([&](RefreshCode code) { codes.push_back(code); });
    EXPECT_TRUE(codes.empty());
}

TEST_F(RefreshSocket, ListenerReplacesAStaleSocketAndRemovesItsOwnWhenItGoes) {
    {
        Result<RefreshListener> crashed = RefreshListener::listenAt(path);
        ASSERT_TRUE(crashed);
        int fd = crashed->fd();
        // After the move, the new object holds the same descriptor and path and the socket file
        // still exists; once both objects leave the scope, the file must be gone.
        RefreshListener moved = std::move(*crashed);
        EXPECT_EQ(moved.fd(), fd);
        EXPECT_EQ(moved.path(), path);
        EXPECT_TRUE(fileExists(path));
    }
    EXPECT_FALSE(fileExists(path));
    // A crashed window leaves its socket file behind with nobody listening.
    ASSERT_EQ(::mknod(path.c_str(), S_IFSOCK | 0600, 0), 0);
    Result<RefreshListener> listener = RefreshListener::listenAt(path);
    ASSERT_TRUE(listener) << listener.error().text;
    EXPECT_TRUE(postRefreshTo(path, RefreshCode::ReloadOutbox));
    std::vector<RefreshCode> codes;
    listener->drain([&](RefreshCode code) { codes.push_back(code); });
    EXPECT_EQ(codes, std::vector<RefreshCode>{RefreshCode::ReloadOutbox});
}

TEST_F(RefreshSocket, MailboxWindowPathFollowsTheRuntimeFolder) {
    const char* old = std::getenv("XDG_RUNTIME_DIR");
    std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1);
    std::string mine = mailboxWindowSocketPath();
    Result<RefreshListener> listener = RefreshListener::listenFor(kMailboxWindowTitle);
    bool posted = postMailboxRefresh(RefreshCode::ImportDownloads);
    std::vector<RefreshCode> codes;
    if (listener)
        listener->drain([&](RefreshCode code) { codes.push_back(code); });
    std::string listened = listener ? listener->path() : std::string();
    // Assigning an error drops the listener, which removes its socket file before the folder
    // holding it is removed below.
    listener = makeError(0, "released");
    // The old value, or its absence, is put back before any check, so no failed expectation leaves
    // the environment changed.
    if (saved)
        ::setenv("XDG_RUNTIME_DIR", saved->c_str(), 1);
    else
        ::unsetenv("XDG_RUNTIME_DIR");
    ::rmdir(folderOf(mine).c_str());
    // rfind at position 0 succeeds only if the path starts with the temporary runtime folder.
    EXPECT_EQ(mine.rfind(folder, 0), 0u);
    EXPECT_EQ(listened, mine);
    EXPECT_TRUE(posted);
    EXPECT_EQ(codes, std::vector<RefreshCode>{RefreshCode::ImportDownloads});
}

}  // namespace
}  // namespace viv
