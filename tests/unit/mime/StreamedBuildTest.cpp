// The message written to a file through bounded buffers, attachments
// encoded chunk by chunk from their files, must be the very bytes of the
// message built whole in memory.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "MimeTestSetup.h"
#include "mail/mime/Base64Coder.h"
#include "mail/mime/MimeMessage.h"
#include "mail/mime/MimeOutput.h"
#include "testing/TempDir.h"

namespace viv::mime {
namespace {

// Bytes that are not a repetition of one pattern, so that a chunk read at
// the wrong offset or twice shows.
std::string patterned(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

MimeMessage& build(MimeMessage& m, const std::string& attachments) {
    m.setHeaders("Hong <hong@example.com>", "a@example.com", "streamed");
    m.setField("Date", "Tue, 5 Mar 2002 14:07:09 +0900");
    m.setHtmlBody("hi");
    EXPECT_TRUE(m.attachFiles(attachments));
    EXPECT_TRUE(m.setParameter("Content-Type", "boundary", "BOUND"));
    return m;
}

TEST(StreamedBuild, EqualsTheInMemoryBuildForEverySize) {
    SendingProcessSettings settings;
    TempDir dir;
    const size_t line = 57;          // bytes of one base64 line
    const size_t chunk = 57 * 4096;  // bytes the builder reads from a file at once
    const size_t buffer = 1u << 20;  // bytes the file output holds before writing
    const size_t sizes[] = {0,         1,          2,         3,          line - 1,      line,
                            line + 1,  2 * line,   chunk - 1, chunk,      chunk + 1,     chunk + line,
                            2 * chunk, buffer - 1, buffer,    buffer + 1, 3 * chunk + 2, 5 * buffer + 7};
    for (size_t size : sizes) {
        std::string data = patterned(size);
        std::string path = dir.write("a" + std::to_string(size) + ".bin", data);
        std::string second = dir.write("b.txt", "second\n");
        MimeMessage m;
        build(m, path + ";" + second);
        std::string out = dir.file("out.eml");
        ASSERT_TRUE(m.writeToFile(out)) << size;
        std::string streamed = dir.read("out.eml");

        Result<std::string> fromFile = m.render();
        ASSERT_TRUE(fromFile.ok()) << size;
        EXPECT_EQ(*fromFile, streamed) << size;

        // The same message with the attachment's bytes held in memory and
        // encoded at once, as messages were always built.
        ASSERT_TRUE(m.parts()[1]->readContentFromFile(path)) << size;
        Result<std::string> whole = m.render();
        ASSERT_TRUE(whole.ok()) << size;
        EXPECT_EQ(whole->size(), streamed.size()) << size;
        EXPECT_TRUE(*whole == streamed) << size;

        std::string encoded;
        Base64Coder().encode(data, encoded);
        EXPECT_NE(streamed.find("\r\n\r\n" + encoded + "\r\n--BOUND\r\n"), std::string::npos) << size;
    }
}

// The line end that the multipart rule takes back may sit just past a point
// where the output wrote to the file; pieces of every size around a tiny
// buffer show that nothing is lost, doubled or taken back twice.
TEST(StreamedBuild, FileOutputMatchesStringOutputAcrossBufferEdges) {
    TempDir dir;
    for (size_t bufferSize : {64, 65, 66, 100}) {
        for (size_t piece : {1, 2, 3, 63, 64, 65, 66, 67, 130}) {
            std::string path = dir.file("out.bin");
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            ASSERT_GE(fd, 0);
            std::string expected;
            StringOutput reference(expected);
            FileOutput output(fd, bufferSize);
            std::string text = patterned(5 * 64);
            for (int round = 0; round < 6; ++round) {
                std::string bytes =
                    text.substr(round * 7, piece - (piece >= 2 ? 2 : 0)) + (piece >= 2 ? "\r\n" : "\n");
                ASSERT_TRUE(output.append(bytes));
                ASSERT_TRUE(reference.append(bytes));
                EXPECT_EQ(output.endsWithLineEnd(), reference.endsWithLineEnd())
                    << bufferSize << "/" << piece;
                if (round % 2 == 0 && reference.endsWithLineEnd()) {
                    output.dropLineEnd();
                    reference.dropLineEnd();
                }
            }
            ASSERT_TRUE(output.finish());
            ::close(fd);
            EXPECT_EQ(dir.read("out.bin"), expected) << bufferSize << "/" << piece;
        }
    }
}

TEST(StreamedBuild, AWriteErrorFailsTheBuild) {
    SendingProcessSettings settings;
    TempDir dir;
    std::string path = dir.write("big.bin", patterned(3u << 20));
    MimeMessage m;
    build(m, path);
    // /dev/full takes the open and refuses every write.
    Status s = m.writeToFile("/dev/full");
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.error().text.rfind("Could not set up the message.", 0), 0u) << s.error().text;
}

}  // namespace
}  // namespace viv::mime
