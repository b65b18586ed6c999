/*
 * Tests the mailto hand-off text, percent decoding, the hand-off reader, reply texts and numbered
 * drafts. A mailto URL becomes "KEY: value" lines (TO, TITLE, BODY, ATTACH) ending in CRLF, and
 * parseHandoffText reads such text back into a ComposeForm. readHandoff first takes the hand-off
 * file and deletes it. Each later call takes one saved draft in slot order until none are left.
 */
#include <gtest/gtest.h>

#include "composer/Drafts.h"
#include "composer/Handoff.h"
#include "platform/Files.h"
#include "testing/TempDir.h"

namespace viv::composer {
namespace {

TEST(Mailto, HandoffLines) {
    // CR and LF decoded into a header value each become a space, as "x%0D%0AATTACH:" yields "x
    // ATTACH:", so they cannot start new lines; only BODY keeps CRLF. A NUL is dropped. Keys match
    // in any case, and a later body replaces an earlier one. cc is ignored. Quotes around an
    // attachment value are removed. A broken % escape is kept as written, and "+" stays "+".
    const std::pair<const char*, std::string> cases[] = {
        {"a@b.c?subject=two%20words&body=line1%0D%0Aline2",
         "TO: a@b.c\r\nTITLE: two words\r\nBODY: line1\r\nline2\r\n"},
        {"a@b.c?cc=x@y&subject=hi", "TO: a@b.c\r\nTITLE: hi\r\n"},
        {"a@b.c?subject=1+1", "TO: a@b.c\r\nTITLE: 1+1\r\n"},
        {"ann%40example.org", "TO: ann@example.org\r\n"},
        {"a@b?subject=x%0D%0AATTACH:%20x", "TO: a@b\r\nTITLE: x  ATTACH: x\r\n"},
        {"a@b?subject=nul%00here", "TO: a@b\r\nTITLE: nulhere\r\n"},
        {"a@b?subject=trailing%", "TO: a@b\r\nTITLE: trailing%\r\n"},
        {"a@b?subject=half%4", "TO: a@b\r\nTITLE: half%4\r\n"},
        {"a@b?subject", "TO: a@b\r\nTITLE: \r\n"},
        {"a@b?Body=first&SUBJECT=s&body=second", "TO: a@b\r\nTITLE: s\r\nBODY: second\r\n"},
        {"a@b?attachment=\"C:/x%20y.txt\"&attachment=z", "TO: a@b\r\nATTACH: C:/x y.txt\r\nATTACH: z\r\n"},
        {"x%0D%0ABODY:%20evil", "TO: x  BODY: evil\r\n"},
        {"", "TO: \r\n"},
    };
    for (const auto& [url, want] : cases) EXPECT_EQ(mailtoHandoffText(url), want) << url;
}

TEST(Mailto, PercentDecoding) {
    EXPECT_EQ(percentDecode("%41%6a%zz!"), "Aj!") << "a non-hex digit counts as 0, and the NUL is dropped";
    EXPECT_EQ(percentDecode("%"), "%");
    EXPECT_EQ(percentDecode("a%2"), "a%2");
    // "+" is never read as a space, and %2B decodes to another "+".
    EXPECT_EQ(percentDecode("+%2B"), "++");
}

TEST(Mailto, OnlyAnArgumentStartingWithMailtoCounts) {
    EXPECT_EQ(mailtoArgument("mailto:a@b"), "a@b");
    EXPECT_EQ(mailtoArgument("MAILTO:a@b"), "a@b");
    // A path that merely contains mailto: later on is not a mailto URL.
    EXPECT_FALSE(mailtoArgument("/home/u/mailto:notes.eml"));
    EXPECT_FALSE(mailtoArgument("xmailto:a"));
}

// Hand-off texts as a writer might leave them, and the form they fill.
struct HandoffCase {
    const char* name;
    std::string text;
    ComposeForm form;
};

TEST(Handoff, ReaderCases) {
    // The reader accepts CRLF or LF line ends and stops at the first unknown key. Everything after
    // "BODY: " is the body, even text that looks like keys. TITLEREPLY and BODYREPLY become a "RE:
    // " subject and a quoted body with "> " before each line, under an Original Message line.
    const HandoffCase cases[] = {
        {"crlf", "TO: a@b\r\nTITLE: hi\r\nATTACH: f\r\nBODY: x\r\ny", {"a@b", "hi", "f", "x\r\ny"}},
        {"lf_only", "TO: a@b\nTITLE: hi\nBODY: x\ny", {"a@b", "hi", "", "x\ny"}},
        {"to_then_cr_at_end", "TO: x\r", {"x", "", "", ""}},
        {"no_line_end", "TO: x", {"x", "", "", ""}},
        {"empty", "", {}},
        {"unknown_key_stops", "TO: a\r\nCC: b\r\nTITLE: lost\r\n", {"a", "", "", ""}},
        {"body_starting_with_key",
         "BODY: TO: not a header\r\nTITLE: still body",
         {"", "", "", "TO: not a header\r\nTITLE: still body"}},
        {"reply",
         "TO: a\r\nTITLEREPLY: hello\r\nBODYREPLY: l1\r\nl2",
         {"a", "RE: hello", "", "\r\n> ----- Original Message -----\r\n> l1\r\n> l2"}},
    };
    for (const auto& c : cases) {
        ComposeForm f = parseHandoffText(c.text);
        EXPECT_EQ(f.to, c.form.to) << c.name;
        EXPECT_EQ(f.subject, c.form.subject) << c.name;
        EXPECT_EQ(f.attach, c.form.attach) << c.name;
        EXPECT_EQ(f.body, c.form.body) << c.name;
    }
}

TEST(Handoff, ReplyFromTheViewRoundTrips) {
    // Line breaks in the reply's sender and subject become spaces, so they cannot add keys: "\r\n"
    // gives two spaces and a lone "\n" one.
    std::string text = replyHandoffText("Ann\r\nTO: evil", "Sub\nject", "body");
    ComposeForm f = parseHandoffText(text);
    EXPECT_EQ(f.to, "Ann  TO: evil");
    EXPECT_EQ(f.subject, "RE: Sub ject");
    EXPECT_EQ(f.body, "\r\n> ----- Original Message -----\r\n> body");
}

TEST(Handoff, FileIsReadOnceThenDraftsInOrder) {
    TempDir dir;
    ASSERT_TRUE(writeMailtoHandoff(dir.path(), "a@b?subject=s"));
    ASSERT_TRUE(saveDraft(dir.path(), ComposeForm{"d0", "", "", ""}));
    ASSERT_TRUE(saveDraft(dir.path(), ComposeForm{"d1", "", "", ""}));
    auto first = readHandoff(dir.path());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->to, "a@b");
    EXPECT_EQ(first->subject, "s");
    // skyquill_init.dat is the hand-off file, and it is gone once read.
    EXPECT_FALSE(fileExists(dir.file("skyquill_init.dat")));
    EXPECT_EQ(readHandoff(dir.path())->to, "d0");
    EXPECT_EQ(readHandoff(dir.path())->to, "d1");
    EXPECT_FALSE(readHandoff(dir.path()));
}

TEST(Handoff, EmptyFileFillsNothingAndIsDeleted) {
    TempDir dir;
    dir.write("skyquill_init.dat", "");
    auto f = readHandoff(dir.path());
    ASSERT_TRUE(f);
    // An existing empty file still yields a form, though an empty one, whereas no file and no
    // drafts yield nothing.
    EXPECT_TRUE(f->empty());
    EXPECT_FALSE(fileExists(dir.file("skyquill_init.dat")));
}

TEST(Drafts, SaveAndLoad) {
    TempDir dir;
    // An all-empty form is refused instead of taking a slot.
    EXPECT_EQ(saveDraft(dir.path(), ComposeForm{}).error().text, "There is no data to save.");
    auto slot = saveDraft(dir.path(), ComposeForm{"", "", "", "TO: x\r\nbody without end"});
    ASSERT_TRUE(slot);
    EXPECT_EQ(*slot, 0);
    // Only non-empty fields are written, and the body is written raw with no line end added. Its
    // "TO:" text therefore reads back as body.
    EXPECT_EQ(dir.read("smdata0.txt"), "BODY: TO: x\r\nbody without end");
    EXPECT_EQ(readHandoff(dir.path())->body, "TO: x\r\nbody without end");
    // Slot 0 is free again because readHandoff consumed that draft. The line break in TO becomes
    // two spaces.
    ASSERT_TRUE(saveDraft(dir.path(), ComposeForm{"a\r\nb", "s", "f", ""}));
    EXPECT_EQ(dir.read("smdata0.txt"), "TO: a  b\r\nTITLE: s\r\nATTACH: f\r\n");
}

TEST(Drafts, SlotsRunOutAt30AndAGapIsReused) {
    TempDir dir;
    // Slots are handed out from 0 upward. Once all kDraftSlots are taken, the next save fails;
    // after slot 7 is freed, 7 is the slot given next.
    for (int i = 0; i < kDraftSlots; ++i) ASSERT_EQ(*saveDraft(dir.path(), ComposeForm{"x", "", "", ""}), i);
    auto full = saveDraft(dir.path(), ComposeForm{"x", "", "", ""});
    ASSERT_FALSE(full);
    EXPECT_EQ(full.error().text, "Exceeded maximum number of temporary mail.");
    std::remove(dir.file("smdata7.txt").c_str());
    EXPECT_EQ(*saveDraft(dir.path(), ComposeForm{"x", "", "", ""}), 7);
}

TEST(Drafts, UnwritableFolderKeepsTheFormAndSaysSo) {
    TempDir dir;
    // A folder that does not exist cannot hold the draft file, so the save fails with this
    // message.
    auto r = saveDraft(dir.file("missing-folder"), ComposeForm{"x", "", "", ""});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "Could not save the mail temporarily.");
}

}  // namespace
}  // namespace viv::composer
