/*
 * Tests installRuleArchive and isSafeEntryName against zip archives built by makeZip. Each test
 * starts with a rule folder holding two rule files. A good archive must be merged into that
 * folder. Every rejected archive must leave both files unchanged and create no new.rul,
 * rule.staging or stray x. The rejected archives cover path-escaping names, a symlink, an
 * oversized entry, a CRC error partway through, non-zip data, too many entries and a gigabyte of
 * zeros.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "ZipMaker.h"
#include "testing/TempDir.h"
#include "update/RuleArchive.h"

namespace viv::update {
namespace {

using viv::testing::makeZip;
using viv::testing::ZipEntry;

TEST(RuleArchive, SafeEntryNames) {
    // Accepted names use either slash or backslash as a separator, and a trailing slash marks a
    // folder entry. Rejected names include parent steps, rooted or drive-prefixed paths, empty or
    // "." components, an empty name and an embedded newline.
    const std::pair<const char*, bool> cases[] = {
        {"a.rul", true},    {"sub/b.eru", true}, {"sub/", true},       {"sub\\c.rul", true},
        {"../../x", false}, {"/abs/x", false},   {"a/../../x", false}, {"C:x", false},
        {"c:\\x", false},   {"\\abs", false},    {"a//b", false},      {"./a", false},
        {"a/./b", false},   {"", false},         {"a\nb", false},      {"..", false},
    };
    for (const auto& [name, ok] : cases) EXPECT_EQ(isSafeEntryName(name), ok) << name;
}

class RuleArchiveInstall : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_.write("rule/old.rul", "module_name=old\n");
        dir_.write("rule/keep.rul", "module_name=keep\n");
    }
    std::string rule() const { return dir_.file("rule"); }
    std::string zip() const { return dir_.file("a.zip"); }
    // dir_/x is where a/../../x lands when resolved from the rule folder, so its absence shows
    // that no escaping entry was written.
    void expectRuleUnchanged() {
        EXPECT_EQ(dir_.read("rule/old.rul"), "module_name=old\n");
        EXPECT_EQ(dir_.read("rule/keep.rul"), "module_name=keep\n");
        EXPECT_FALSE(std::filesystem::exists(dir_.file("rule/new.rul")));
        EXPECT_FALSE(std::filesystem::exists(dir_.file("rule.staging")));
        EXPECT_FALSE(std::filesystem::exists(dir_.file("x")));
    }
    TempDir dir_;
};

// The archive replaces old.rul and adds new.rul and a nested file. keep.rul is absent from it and
// must survive, so the install merges rather than replaces the folder.
TEST_F(RuleArchiveInstall, UnpacksOverTheRulesKeepingOthersAndDates) {
    ASSERT_TRUE(makeZip(zip(), {{"new.rul", "module_name=new\n"},
                                {"old.rul", "module_name=old2\n"},
                                {"sub/", ""},
                                {"sub/deep.eru", "x"},
                                {"webmail.ini", "[WEBMAIL]\nVERSION=7\n"}}));
    ASSERT_TRUE(installRuleArchive(zip(), rule()));
    EXPECT_EQ(dir_.read("rule/new.rul"), "module_name=new\n");
    EXPECT_EQ(dir_.read("rule/old.rul"), "module_name=old2\n");
    EXPECT_EQ(dir_.read("rule/keep.rul"), "module_name=keep\n");
    EXPECT_EQ(dir_.read("rule/sub/deep.eru"), "x");
    // The file time must come from the entry date that makeZip stamps on every entry. tm_mon
    // counts from 0, so 1 means February.
    struct stat st {};
    ASSERT_EQ(::stat(dir_.file("rule/new.rul").c_str(), &st), 0);
    std::tm tm{};
    time_t t = st.st_mtime;
    localtime_r(&t, &tm);
    EXPECT_EQ(tm.tm_year + 1900, 2011);
    EXPECT_EQ(tm.tm_mon, 1);
    EXPECT_EQ(tm.tm_mday, 25);
    // A successful install must leave neither a staging folder nor a rule.old backup beside the
    // rule folder.
    EXPECT_FALSE(std::filesystem::exists(dir_.file("rule.staging")));
    EXPECT_FALSE(std::filesystem::exists(dir_.file("rule.old")));
}

TEST_F(RuleArchiveInstall, HostileArchivesChangeNothing) {
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
    };
    // The entries are stored uncompressed, so each entry's data appears literally in the file and
    // can be corrupted in place.
    std::vector<ZipEntry> crc;
    for (int i = 1; i <= 5; ++i)
        crc.push_back({"f" + std::to_string(i) + ".rul", "ENTRY" + std::to_string(i) + "DATA", false, true});
    const Case cases[] = {
        {"dot_dot", {{"new.rul", "n"}, {"../../x", "evil"}}},
        {"absolute", {{"new.rul", "n"}, {"/abs/x", "evil"}}},
        {"inner_dot_dot", {{"new.rul", "n"}, {"a/../../x", "evil"}}},
        {"drive_letter", {{"new.rul", "n"}, {"C:x", "evil"}}},
        {"empty_component", {{"new.rul", "n"}, {"a//x", "evil"}}},
        {"symlink", {{"new.rul", "n"}, {"link", "/etc/passwd", true}}},
        {"too_many_bytes", {{"new.rul", std::string(70u << 20, 'z')}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case rewrites a.zip and checks that the rule folder is unchanged, so a failure in
        // one case cannot leak into the next.
        ASSERT_TRUE(makeZip(zip(), c.entries));
        EXPECT_FALSE(installRuleArchive(zip(), rule()));
        expectRuleUnchanged();
    }
    // A CRC error in entry 3 of 5: found in the file and one byte changed.
    ASSERT_TRUE(makeZip(zip(), crc));
    std::string bytes = dir_.read("a.zip");
    // Changing one byte of the third entry's data keeps the zip structure valid but breaks that
    // entry's CRC. Entries 1 and 2 come before it and pass their checks, yet f1.rul must still be
    // absent, so nothing is kept from a failed install.
    size_t at = bytes.find("ENTRY3DATA");
    ASSERT_NE(at, std::string::npos);
    bytes[at] = 'X';
    dir_.write("a.zip", bytes);
    Status st = installRuleArchive(zip(), rule());
    EXPECT_FALSE(st);
    EXPECT_NE(st.error().text.find("CRC"), std::string::npos) << st.error().text;
    expectRuleUnchanged();
    EXPECT_FALSE(std::filesystem::exists(dir_.file("rule/f1.rul")));
    // Not a zip at all.
    dir_.write("a.zip", "PK garbage");
    EXPECT_FALSE(installRuleArchive(zip(), rule()));
    expectRuleUnchanged();
}

TEST_F(RuleArchiveInstall, EntryCountAndGigabyteOfZerosAreCapped) {
    std::vector<ZipEntry> many;
    // The 100,000 entries are empty and stored, so only their number can cause the rejection.
    for (int i = 0; i < 100000; ++i) many.push_back({"r" + std::to_string(i) + ".rul", "", false, true});
    ASSERT_TRUE(makeZip(zip(), many));
    EXPECT_FALSE(installRuleArchive(zip(), rule()));
    expectRuleUnchanged();
    Status st = installRuleArchive(std::string(VIV_TEST_DATA) + "/webmail/archives/zeros-1gib.zip", rule());
    EXPECT_FALSE(st);
    expectRuleUnchanged();
    EXPECT_FALSE(std::filesystem::exists(dir_.file("rule/a.rul")));
}

}  // namespace
}  // namespace viv::update
