/*
 * Runs parseCommandLine on single arguments and checks the run mode it picks and the path it
 * keeps. Only the final suffix counts, in any case, so "x.hdb.d/a.eml" is a view and "box.hdx.txt"
 * exits. A .hdb mailbox path comes back with its last letter turned to X in the same case, as
 * ".HDB" gives ".HDX". A mailto: prefix, in any case, selects Compose and is stripped from the
 * URL. No arguments at all also means Compose.
 */
#include <gtest/gtest.h>

#include "composer/CommandLine.h"

namespace viv::composer {
namespace {

// The run a single argument chooses: by the final extension only, and a
// mailto URL only when the argument starts with it.
TEST(CommandLineMode, ChosenByTheFinalExtension) {
    struct Case {
        const char* arg;
        RunMode mode;
        const char* path;
    };
    const Case cases[] = {
        {"/m/a.eml", RunMode::View, "/m/a.eml"},
        {"/m/page.HTML", RunMode::View, "/m/page.HTML"},
        {"/m/page.htm", RunMode::View, "/m/page.htm"},
        {"x.hdb.d/a.eml", RunMode::View, "x.hdb.d/a.eml"},
        {"/m/hinbox.HDB", RunMode::Mailbox, "/m/hinbox.HDX"},
        {"/m/box.hdx", RunMode::Mailbox, "/m/box.hdx"},
        {"/m/a.eml.d/box.hdb", RunMode::Mailbox, "/m/a.eml.d/box.hdx"},
        {"/m/box.hdx.txt", RunMode::Exit, ""},
        {"/m/notes.txt", RunMode::Exit, ""},
        {"updatemailbox", RunMode::UpdateMailbox, ""},
        {"Banner", RunMode::Banner, ""},
        {"/home/u/mailto:notes.eml", RunMode::View, "/home/u/mailto:notes.eml"},
    };
    for (const Case& c : cases) {
        CommandLine cl = parseCommandLine({c.arg});
        EXPECT_EQ(cl.mode, c.mode) << c.arg;
        EXPECT_FALSE(cl.hasMailto) << c.arg;
        // An empty expected path means this case does not check the path.
        if (*c.path) {
            EXPECT_EQ(cl.path, c.path) << c.arg;
        }
    }
}

TEST(CommandLineMode, MailtoOnlyAtTheStart) {
    CommandLine cl = parseCommandLine({"MAILTO:ann@example.org?subject=hi"});
    EXPECT_EQ(cl.mode, RunMode::Compose);
    EXPECT_TRUE(cl.hasMailto);
    EXPECT_EQ(cl.mailtoUrl, "ann@example.org?subject=hi");
    EXPECT_EQ(parseCommandLine({}).mode, RunMode::Compose);
    EXPECT_FALSE(parseCommandLine({}).hasMailto);
}

}  // namespace
}  // namespace viv::composer
