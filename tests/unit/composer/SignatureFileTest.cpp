/*
 * Tests reading and writing signature.txt in a fresh temporary folder. Each read case places a
 * file, folder, FIFO or link at that path, then checks either the text's size or the errno code
 * that readSignature returns. signedBody must agree with readSignature in every case: it appends
 * exactly the text that was read, or leaves the body alone on any error. The write test checks
 * that writeSignature replaces a symlink or FIFO at the path instead of writing through it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

#include "composer/SignatureFile.h"
#include "platform/Files.h"
#include "testing/TempDir.h"

namespace viv::composer {
namespace {

// One read scenario. place builds the path's contents, and error and size give the expected
// outcome.
struct ReadCase {
    const char* name;
    std::function<void(const TempDir&)> place;  // puts something at signature.txt
    int error;                                  // 0: read succeeds
    size_t size;                                // the text's size when it succeeds
};

// Makes an empty file, then grows it with truncate, so even the 2 GB case stays sparse and uses
// almost no disk.
void sizedFile(const TempDir& dir, off_t size) {
    dir.write("signature.txt", "");
    ASSERT_EQ(::truncate(dir.file("signature.txt").c_str(), size), 0);
}

// The size limit is inclusive: exactly 1 << 20 bytes are read, and one byte more gives EFBIG.
// Anything that is not a regular file, even when reached through a symlink, gives EINVAL.
TEST(SignatureFile, ReadsOnlyARegularFileUpToOneMegabyte) {
    const ReadCase cases[] = {
        {"missing", [](const TempDir&) {}, ENOENT, 0},
        {"text", [](const TempDir& d) { d.write("signature.txt", "-- \r\nJo"); }, 0, 7},
        {"empty", [](const TempDir& d) { d.write("signature.txt", ""); }, 0, 0},
        {"exactly 1 MB", [](const TempDir& d) { sizedFile(d, 1 << 20); }, 0, size_t{1} << 20},
        {"one byte over 1 MB", [](const TempDir& d) { sizedFile(d, (1 << 20) + 1); }, EFBIG, 0},
        {"2 GB (sparse)", [](const TempDir& d) { sizedFile(d, off_t{2} << 30); }, EFBIG, 0},
        {"folder", [](const TempDir& d) { ::mkdir(d.file("signature.txt").c_str(), 0700); }, EINVAL, 0},
        // Opening a FIFO for reading waits for a writer unless it is refused first.
        {"FIFO", [](const TempDir& d) { ::mkfifo(d.file("signature.txt").c_str(), 0600); }, EINVAL, 0},
        {"link to a device",
         [](const TempDir& d) { (void)::symlink("/dev/zero", d.file("signature.txt").c_str()); }, EINVAL, 0},
        {"link to a text",
         [](const TempDir& d) {
             d.write("real.txt", "linked");
             (void)::symlink(d.file("real.txt").c_str(), d.file("signature.txt").c_str());
         },
         0, 6},
    };
    for (const ReadCase& c : cases) {
        // Each case gets its own folder, so nothing placed by one case reaches the next.
        TempDir dir;
        c.place(dir);
        Result<std::string> sig = readSignature(dir.path());
        if (c.error == 0) {
            ASSERT_TRUE(sig) << c.name << ": " << sig.error().text;
            EXPECT_EQ(sig->size(), c.size) << c.name;
            // On success, signedBody must equal the body, a CRLF blank line, and the very text
            // readSignature returned.
            EXPECT_EQ(signedBody("Hi", true, dir.path()), "Hi\r\n\r\n" + *sig) << c.name;
        } else {
            ASSERT_FALSE(sig) << c.name;
            EXPECT_EQ(sig.error().code, c.error) << c.name;
            // On any read error the body comes back unchanged, with no separator added.
            EXPECT_EQ(signedBody("Hi", true, dir.path()), "Hi") << c.name;
        }
    }
}

TEST(SignatureFile, SignedBodyOnlyWithTheSignatureOn) {
    TempDir dir;
    dir.write("signature.txt", "sig");
    EXPECT_EQ(signedBody("body", false, dir.path()), "body");
    EXPECT_EQ(signedBody("body", true, dir.path()), "body\r\n\r\nsig");
}

// writeSignature must leave the symlink's target untouched and put a regular file with the new
// text at signature.txt.
TEST(SignatureFile, WriteReplacesWhatStoodThereWithoutWritingThrough) {
    TempDir dir;
    dir.write("elsewhere.txt", "keep me");
    ASSERT_EQ(::symlink(dir.file("elsewhere.txt").c_str(), dir.file("signature.txt").c_str()), 0);
    ASSERT_TRUE(writeSignature(dir.path(), "new\r\nsig"));
    EXPECT_EQ(dir.read("elsewhere.txt"), "keep me");
    EXPECT_EQ(*readSignature(dir.path()), "new\r\nsig");

    TempDir fifoDir;
    ASSERT_EQ(::mkfifo(fifoDir.file("signature.txt").c_str(), 0600), 0);
    // Writing over a FIFO must not block waiting for a reader. Afterwards the path holds a regular
    // file that readSignature accepts.
    ASSERT_TRUE(writeSignature(fifoDir.path(), "x"));
    EXPECT_EQ(*readSignature(fifoDir.path()), "x");
}

}  // namespace
}  // namespace viv::composer
