/*
 * Tests a profile file that reads and writes one INI file by path. A missing file reads as
 * defaults, the first write creates it with mode 0600, a nullopt value deletes a key, and sections
 * are deleted by case-insensitive name. A path that cannot be read as a file is never overwritten,
 * and several processes writing the same file at once keep every key.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "platform/Files.h"
#include "platform/ProfileFile.h"
#include "testing/TempDir.h"

namespace viv {
namespace {

TEST(ProfileFile, MissingFileReadsDefaultsAndFirstWriteCreatesIt) {
    TempDir dir;
    ProfileFile f(dir.file("murex.ini"));
    EXPECT_EQ(f.getInt("SETTING", "CHECKSTART", 1), 1);
    ASSERT_TRUE(f.writeInt("SETTING", "CHECKSTART", 0).ok());
    EXPECT_EQ(f.getInt("SETTING", "CHECKSTART", 1), 0);
    struct stat st;
    ASSERT_EQ(::stat(f.path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(ProfileFile, NullValueDeletesKeyAndSectionDeletes) {
    TempDir dir;
    ProfileFile f(dir.file("a.ini"));
    ASSERT_TRUE(f.writeString("S", "K", "v").ok());
    ASSERT_TRUE(f.writeString("S", "L", "w").ok());
    ASSERT_TRUE(f.writeString("S", "K", std::nullopt).ok());
    EXPECT_EQ(f.getString("S", "K", "gone"), "gone");
    EXPECT_EQ(f.getString("S", "L"), "w");
    ASSERT_TRUE(f.deleteSection("s").ok());
    EXPECT_FALSE(f.read().hasSection("S"));
}

TEST(ProfileFile, UnreadableFileIsNeverReplaced) {
    TempDir dir;
    std::string path = dir.file("dir.ini");
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    ProfileFile f(path);
    EXPECT_EQ(f.getInt("S", "K", 3), 3);
    // The path is a directory, so the read falls back to the default and the write fails, leaving
    // the directory in place.
    EXPECT_FALSE(f.writeInt("S", "K", 1).ok());
    EXPECT_TRUE(isDirectory(path));
}

TEST(ProfileFile, ConcurrentWritersLoseNothing) {
    TempDir dir;
    std::string path = dir.file("shared.ini");
    // 4 writers with 25 keys each give 100 entries; a write built on a stale copy of the file
    // would drop another writer's keys.
    const int kWriters = 4, kKeys = 25;
    for (int w = 0; w < kWriters; ++w) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ProfileFile f(path);
            for (int k = 0; k < kKeys; ++k)
                if (!f.writeInt("W" + std::to_string(w), "K" + std::to_string(k), k))
                    ::_exit(1);
            ::_exit(0);
        }
    }
    for (int w = 0; w < kWriters; ++w) {
        int status = 0;
        ::wait(&status);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    IniDocument d = ProfileFile(path).read();
    for (int w = 0; w < kWriters; ++w)
        for (int k = 0; k < kKeys; ++k)
            EXPECT_EQ(d.getInt("W" + std::to_string(w), "K" + std::to_string(k), -1), k);
}

}  // namespace
}  // namespace viv
