/*
 * Tests how attachment names are made usable as file names, how taken names get a number, which
 * extensions raise a virus warning, how attachments are listed from a parsed MIME mail, and how
 * saveAttachmentFile writes them. Saving ties these together: it uses the cleaned name, numbers it
 * when the file already exists or is a link, writes without execute bits and leaves no partial
 * file when the write fails. Each save test works in its own temporary "out" folder and checks
 * that nothing else in the temporary directory was touched.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "composer/AttachmentFiles.h"
#include "platform/Files.h"
#include "testing/TempDir.h"

namespace viv::composer {
namespace {

TEST(AttachmentNames, MadeSafe) {
    // Slashes, backslashes, CR, LF, tab, DEL and '?' become spaces, and outer spaces are trimmed.
    // A name left empty or made only of dots becomes "attachment", while the device name CON is
    // kept as is.
    const std::pair<std::string, std::string> cases[] = {
        {"report.pdf", "report.pdf"},
        {"../../.bashrc", ".. .. .bashrc"},
        {"..", "attachment"},
        {".", "attachment"},
        {"", "attachment"},
        {"???", "attachment"},
        {" . .. ", "attachment"},
        {"a\r\nb.txt", "a  b.txt"},
        {"dir/sub\\x.txt", "dir sub x.txt"},
        {"CON", "CON"},
        {"tab\there\x7f.txt", "tab here .txt"},
        {"  padded.txt  ", "padded.txt"},
    };
    for (const auto& [name, want] : cases) EXPECT_EQ(safeAttachmentName(name), want) << name;

    std::string longName = std::string(1000, 'a') + ".pdf";
    std::string safe = safeAttachmentName(longName);
    // 1000 'a's plus ".pdf" are cut to 251 bytes of stem, so the extension survives within 255
    // bytes.
    EXPECT_EQ(safe.size(), 255u);
    EXPECT_EQ(safe.substr(251), ".pdf");
    std::string hangul;
    for (int i = 0; i < 200; ++i) hangul += "\xed\x8e\xb8";  // three bytes each
    std::string cut = safeAttachmentName(hangul + ".txt");
    EXPECT_LE(cut.size(), 255u);
    // 200 three-byte characters make 600 bytes; after removing the four-byte ".txt", the stem
    // length must be a multiple of 3.
    EXPECT_EQ((cut.size() - 4) % 3, 0u) << "never cut inside a character";
}

TEST(AttachmentNames, NumberedNamesKeepTheExtensionAndTheLimit) {
    EXPECT_EQ(numberedFileName("a.txt", 2), "a(2).txt");
    EXPECT_EQ(numberedFileName("noext", 1), "noext(1)");
    // A name whose only dot is the leading one counts as having no extension.
    EXPECT_EQ(numberedFileName(".bashrc", 1), ".bashrc(1)");
    std::string full = std::string(251, 'a') + ".pdf";
    // At 255 bytes the stem shrinks to 247 so that "(12).pdf" still fits the limit.
    std::string n = numberedFileName(full, 12);
    EXPECT_EQ(n.size(), 255u);
    EXPECT_EQ(n.substr(n.size() - 8), "(12).pdf");
}

TEST(AttachmentNames, VirusWarningKinds) {
    // Only the last extension counts (letter.pdf.scr warns), and the match ignores case (a.PIF).
    const std::pair<const char*, bool> cases[] = {
        {"letter.pdf.scr", true},
        {"script.cmdline", true},
        {"a.PIF", true},
        {"run.bat", true},
        {"setup.exe", true},
        {"x.com", true},
        {"x.js", true},
        {"x.vbs", true},
        {"install.sh", true},
        {"app.desktop", true},
        {"photo.jpg", false},
        {"notes.txt", false},
        {"", false},
    };
    for (const auto& [name, warn] : cases) EXPECT_EQ(mayCarryVirus(name), warn) << name;
}

// Six leaves besides the plain body. One is named by the Content-Type name parameter, one by
// filename, one by an encoded filename*, and three are message/rfc822 parts: one with a Subject,
// one without, and one with an explicit name.
constexpr const char* kMail =
    "From: a@b\r\nSubject: s\r\nMIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"B\"\r\n\r\n"
    "--B\r\nContent-Type: text/plain\r\n\r\nbody\r\n"
    "--B\r\nContent-Type: application/octet-stream; name=\"by-type.bin\"\r\n"
    "Content-Transfer-Encoding: base64\r\n\r\nAAEC\r\n"
    "--B\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=\"first.txt\"\r\n\r\n"
    "one\r\n"
    "--B\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; "
    "filename*=utf-8''%ED%8E%B8.txt\r\n\r\n"
    "two\r\n"
    "--B\r\nContent-Type: message/rfc822\r\n\r\nSubject: Inner: mail?\r\n\r\ninner body\r\n"
    "--B\r\nContent-Type: message/rfc822\r\n\r\nFrom: x@y\r\n\r\nno subject\r\n"
    "--B\r\nContent-Type: message/rfc822; name=\"fwd.EML\"\r\n\r\nSubject: named\r\n\r\nz\r\n"
    "--B--\r\n";

TEST(AttachmentList, RowsInLeafOrder) {
    mime::MimeBody mail;
    mail.load(kMail);
    std::vector<AttachmentEntry> entries = listAttachments(mail);
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name);
    // An unnamed message part is named from its inner Subject, with ':' and '?' turned into
    // spaces, plus ".eml". Without a Subject it becomes "mail.eml", and an explicit name is kept
    // with its case.
    EXPECT_EQ(names, (std::vector<std::string>{"by-type.bin", "first.txt", "\xed\x8e\xb8.txt",
                                               "Inner  mail .eml", "mail.eml", "fwd.EML"}));
    ASSERT_EQ(entries.size(), 6u);
    // The base64 text "AAEC" decodes to the three bytes 0, 1 and 2.
    EXPECT_EQ(attachmentBytes(entries[0]), std::string("\x00\x01\x02", 3));
    EXPECT_FALSE(entries[0].isMessage);
    EXPECT_TRUE(entries[3].isMessage);
    EXPECT_NE(attachmentBytes(entries[3]).find("inner body"), std::string::npos);
    EXPECT_FALSE(anyMayCarryVirus(entries));
}

class SaveAttachment : public ::testing::Test {
  protected:
    std::string folder() const { return dir.file("out"); }
    void SetUp() override { std::filesystem::create_directory(folder()); }
    TempDir dir;
};

TEST_F(SaveAttachment, WritesOnlyInsideTheFolder) {
    const std::pair<std::string, std::string> cases[] = {
        {"../../.bashrc", ".. .. .bashrc"}, {"..", "attachment"}, {"", "attachment(1)"},
        {"a\r\nb.txt", "a  b.txt"},         {"CON", "CON"},       {"???", "attachment(2)"},
    };
    for (const auto& [name, file] : cases) {
        Result<std::string> path = saveAttachmentFile(folder(), name, "data");
        ASSERT_TRUE(path) << name;
        EXPECT_EQ(*path, folder() + "/" + file) << name;
        EXPECT_EQ(dir.read("out/" + file), "data");
    }
    size_t entries = 0;
    // Counts every entry next to "out", so a file escaping through ".." would be caught.
    for (auto& e : std::filesystem::directory_iterator(dir.path())) entries += e.path().filename() != "out";
    EXPECT_EQ(entries, 0u) << "nothing written beside the chosen folder";
}

TEST_F(SaveAttachment, NeverOverwritesNorFollowsALinkNorMakesItExecutable) {
    dir.write("out/a.txt", "old");
    dir.write("target", "secret");
    std::filesystem::create_symlink(dir.file("target"), folder() + "/b.txt");
    Result<std::string> first = saveAttachmentFile(folder(), "a.txt", "new");
    Result<std::string> second = saveAttachmentFile(folder(), "a.txt", "newer");
    // b.txt is a symlink, so it counts as taken and is not written through; the save goes to
    // b(1).txt and target keeps "secret".
    Result<std::string> linked = saveAttachmentFile(folder(), "b.txt", "via link");
    ASSERT_TRUE(first && second && linked);
    EXPECT_EQ(*first, folder() + "/a(1).txt");
    EXPECT_EQ(*second, folder() + "/a(2).txt");
    EXPECT_EQ(*linked, folder() + "/b(1).txt");
    EXPECT_EQ(dir.read("out/a.txt"), "old");
    EXPECT_EQ(dir.read("target"), "secret");
    // With umask 0, the mode checked comes only from the code under test, so a missing execute bit
    // is not the process mask's doing.
    mode_t old = ::umask(0);
    Result<std::string> script = saveAttachmentFile(folder(), "run.sh", "#!/bin/sh\n");
    ::umask(old);
    ASSERT_TRUE(script);
    struct stat st;
    ASSERT_EQ(::stat(script->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0u);
}

TEST_F(SaveAttachment, AFailedWriteLeavesNoPartialFile) {
    // A file-size limit makes the write fail part way, as a full disk would.
    struct rlimit before;
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    // SIGXFSZ is ignored so that exceeding the limit makes the write fail instead of ending the
    // test process.
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit small = before;
    small.rlim_cur = 1000;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The old limit and signal handler are restored before any ASSERT can return early and leave
    // them in place.
    Result<std::string> r = saveAttachmentFile(folder(), "big.bin", std::string(5000, 'x'));
    ::setrlimit(RLIMIT_FSIZE, &before);
    ::sigaction(SIGXFSZ, &previous, nullptr);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Could not save the file " + folder() + "/big.bin.");
    EXPECT_FALSE(fileExists(folder() + "/big.bin"));
    // A missing target folder fails with the full path of the file in the message.
    Result<std::string> missing = saveAttachmentFile(dir.file("nowhere"), "a.txt", "x");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text, "Could not save the file " + dir.file("nowhere") + "/a.txt.");
}

}  // namespace
}  // namespace viv::composer
