/*
 * Checks which paths may be attached to a mail and how accepted paths are joined into the
 * attachment list. The fixture builds, in a fresh temporary folder, a regular file, a folder and a
 * FIFO, plus symlinks to each, a dangling link and a link to itself, so checkAttachment can be
 * tried on every kind of target. A symlink is judged by what it points at. A name holding a comma,
 * semicolon, line break or trailing space is refused as Unlistable. appendAttachments keeps only
 * accepted paths, separated by ", ".
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "composer/AttachmentPaths.h"
#include "testing/TempDir.h"

namespace viv::composer {
namespace {

class AttachmentPaths : public ::testing::Test {
  protected:
    void SetUp() override {
        file = dir.write("report.pdf", "%PDF");
        folder = dir.file("folder");
        ::mkdir(folder.c_str(), 0700);
        fifo = dir.file("pipe");
        ::mkfifo(fifo.c_str(), 0600);
        ::symlink(file.c_str(), dir.file("to-file").c_str());
        ::symlink(folder.c_str(), dir.file("to-folder").c_str());
        ::symlink(fifo.c_str(), dir.file("to-fifo").c_str());
        ::symlink(dir.file("gone").c_str(), dir.file("dangling").c_str());
        ::symlink(dir.file("loop").c_str(), dir.file("loop").c_str());
    }
    TempDir dir;
    std::string file, folder, fifo;
};

TEST_F(AttachmentPaths, OnlyRegularFilesThatTheBoxCanHold) {
    const struct {
        std::string path;
        AttachRefusal want;
    } cases[] = {
        {file, AttachRefusal::None},
        {dir.file("to-file"), AttachRefusal::None},
        {folder, AttachRefusal::NotRegularFile},
        {fifo, AttachRefusal::NotRegularFile},
        {"/dev/null", AttachRefusal::NotRegularFile},
        {dir.file("to-folder"), AttachRefusal::NotRegularFile},
        {dir.file("to-fifo"), AttachRefusal::NotRegularFile},
        {dir.file("dangling"), AttachRefusal::NotRegularFile},
        {dir.file("loop"), AttachRefusal::NotRegularFile},
        {dir.file("missing"), AttachRefusal::NotRegularFile},
        {"", AttachRefusal::Unlistable},
        {dir.write("a,b.txt", "x"), AttachRefusal::Unlistable},
        {dir.write("a;b.txt", "x"), AttachRefusal::Unlistable},
        {dir.write("line\nbreak.txt", "x"), AttachRefusal::Unlistable},
        {dir.write("trailing.txt ", "x"), AttachRefusal::Unlistable},
    };
    for (const auto& c : cases) EXPECT_EQ(checkAttachment(c.path), c.want) << c.path;
}

TEST_F(AttachmentPaths, AppendJoinsAcceptedPathsAndLeavesOthersOut) {
    std::string other = dir.write("notes.txt", "n");
    EXPECT_EQ(appendAttachments("", {folder, file, fifo, other}), file + ", " + other);
    EXPECT_EQ(appendAttachments("/a.txt", {file}), "/a.txt, " + file);
    // When no new path is accepted, the existing list comes back unchanged and gets no trailing
    // separator.
    EXPECT_EQ(appendAttachments("/a.txt", {folder, dir.file("dangling")}), "/a.txt");
}

}  // namespace
}  // namespace viv::composer
