/*
 * Tests the low-level file helpers in a fresh private folder made for each test. They cover
 * bounded reads of an open descriptor, opening a file while leaving errno for the caller,
 * whole-file reads that refuse FIFOs and directories, and atomic writes. Every failure the helpers
 * report is expected to carry the LocalFile error kind. TearDown removes the only names the tests
 * create (f, fifo and dir) before the folder itself, because rmdir fails on a folder that still
 * has entries.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/Files.h"

namespace viv {
namespace {

class FileHelpers : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the trailing XXXXXX in place, so the array must be writable, and the
        // folder name is read back from it.
        char tmpl[] = "/tmp/viv-files-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        folder = tmpl;
    }
    void TearDown() override {
        ::unlink(joinPath(folder, "f").c_str());
        ::unlink(joinPath(folder, "fifo").c_str());
        ::rmdir(joinPath(folder, "dir").c_str());
        ::rmdir(folder.c_str());
    }
    std::string folder;
};

TEST_F(FileHelpers, ReadAllBoundedTakesUpToTheBoundAndRefusesMore) {
    struct Case {
        size_t size;
        size_t bound;
        bool ok;
    };
    // Each size sits at its bound or one byte past it: a file exactly as long as the bound is read
    // whole, and one byte more is refused.
    const Case cases[] = {
        {0, 0, true}, {10, 10, true}, {11, 10, false}, {200000, 200000, true}, {200001, 200000, false}};
    std::string path = joinPath(folder, "f");
    for (const Case& c : cases) {
        std::string data(c.size, 'x');
        // A repeating alphabet is used instead of a single letter, so a chunk that is read twice
        // or out of order would not compare equal.
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
        ASSERT_TRUE(writeFileAtomically(path, data));
        UniqueFd fd = openFile(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        ASSERT_TRUE(fd);
        Result<std::string> got = readAllBounded(fd.get(), c.bound, c.size);
        ASSERT_EQ(got.ok(), c.ok) << c.size << " of " << c.bound;
        if (c.ok)
            EXPECT_EQ(*got, data);
        else
            EXPECT_EQ(got.error().kind, ErrorKind::LocalFile);
    }
}

TEST_F(FileHelpers, OpenFileFailureLeavesErrnoForTheCaller) {
    std::string path = joinPath(folder, "f");
    ASSERT_TRUE(writeFileAtomically(path, "x"));
    // Cleared first, so the check sees the errno that openFile left and not one from an earlier
    // call.
    errno = 0;
    EXPECT_FALSE(openFile(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    EXPECT_EQ(errno, EEXIST);
    errno = 0;
    EXPECT_FALSE(openFile(joinPath(folder, "missing"), O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(FileHelpers, ReadWholeFileRefusesWhatIsNotARegularFileWithoutWaiting) {
    // A FIFO with no writer would block an ordinary open for ever.
    const std::string fifo = joinPath(folder, "fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string dir = joinPath(folder, "dir");
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    for (const std::string& path : {fifo, dir}) {
        Result<std::string> read = readWholeFile(path, 100);
        ASSERT_FALSE(read) << path;
        EXPECT_EQ(read.error().kind, ErrorKind::LocalFile) << path;
    }
}

TEST_F(FileHelpers, FileErrorsAreLocalFileErrors) {
    Result<std::string> missing = readWholeFile(joinPath(folder, "missing"), 100);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().code, ENOENT);
    EXPECT_EQ(missing.error().kind, ErrorKind::LocalFile);
    Status cannot = writeFileAtomically(joinPath(joinPath(folder, "no-such-folder"), "f"), "x");
    ASSERT_FALSE(cannot);
    EXPECT_EQ(cannot.error().kind, ErrorKind::LocalFile);
}

}  // namespace
}  // namespace viv
