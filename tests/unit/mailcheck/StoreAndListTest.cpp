// uidl.ini, download files, the spam test and the list order: pure
// functions and small files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "checker/ListRebuild.h"
#include "checker/MailCheck.h"
#include "checker/MailItemBuilder.h"
#include "checker/SpamFilter.h"
#include "platform/Files.h"
#include "store/DownloadStore.h"
#include "store/IdentityStore.h"
#include "testing/TempDir.h"

namespace viv {

using store::LoadSeenIds;
using store::SaveSeenIds;
using store::SeenIdSet;
using store::StoreDownloaded;
using store::WriteViewFile;
namespace {

TEST(IdentityStore, RoundTripsAnyLengthAndKeepsOtherSections) {
    TempDir dir;
    std::string path =
        dir.write("uidl.ini", "[Other]\r\n0=keep\r\n[Box]\r\n0=old\r\n1=older\r\n2=oldest\r\n");
    std::vector<std::string> ids = {std::string(5000, 'a'), "B2", "c3"};
    // The list is saved under "box" and read back under "Box", so section names match in any
    // letter case. The three new ids replace the three old values, a 5000-character id survives,
    // and [Other] is untouched.
    ASSERT_TRUE(SaveSeenIds(path, "box", ids).ok());
    EXPECT_EQ(LoadSeenIds(path, "Box"), ids);
    EXPECT_EQ(LoadSeenIds(path, "Other"), std::vector<std::string>{"keep"});
    EXPECT_TRUE(LoadSeenIds(dir.file("missing.ini"), "Box").empty());
}

TEST(IdentityStore, LineBreaksAndNulNeverReachTheFile) {
    TempDir dir;
    std::string path = dir.file("uidl.ini");
    // One id embeds a line break and a section header, and one embeds a NUL byte. The file gains
    // neither a new [Evil] line nor a NUL byte. The empty id is skipped, so four ids go in and
    // three come back.
    std::vector<std::string> ids = {"a\r\n[Evil]\r\n0=x", std::string("b\0c", 3), "", "d"};
    ASSERT_TRUE(SaveSeenIds(path, "Box", ids).ok());
    std::string text = dir.read("uidl.ini");
    EXPECT_EQ(text.find("[Evil]\r"), std::string::npos);
    EXPECT_EQ(text.find('\0'), std::string::npos);
    std::vector<std::string> back = LoadSeenIds(path, "Box");
    ASSERT_EQ(back.size(), 3u);  // the empty identifier is left out rather than ending the list
    EXPECT_EQ(back[2], "d");
    // What was stored is still recognised as seen.
    SeenIdSet seen(back);
    // contains is given the raw ids, not their stored forms, so whatever change saving makes to an
    // id is matched when testing for it.
    for (const std::string& id : {ids[0], ids[1], ids[3]}) EXPECT_TRUE(seen.contains(id)) << id;
    EXPECT_FALSE(LoadSeenIds(path, "Evil").size());
}

TEST(IdentityStore, SeenTestIgnoresLetterCase) {
    // contains ignores letter case but needs the whole identity: "uid-ab" misses "UID-Abc", and
    // the empty string is never seen.
    SeenIdSet seen({"UID-Abc", "x1"});
    EXPECT_TRUE(seen.contains("uid-abc"));
    EXPECT_TRUE(seen.contains("X1"));
    EXPECT_FALSE(seen.contains("uid-ab"));
    EXPECT_FALSE(seen.contains(""));
}

TEST(DownloadStore, NumbersFromTheFirstFreeAndNeverReplaces) {
    TempDir dir;
    dir.write("dwnld1.eml", "one");
    dir.write("dwnld2.eml", "two");
    // The explicit length keeps the embedded NUL and the bytes after it, which must reach the file
    // unchanged.
    std::string mail("Subject: x\r\n\r\nnul \0 inside\r\n", 29);
    // StoreDownloaded takes the lowest free dwnld<N>.eml. With 1 and 2 taken it writes 3, and
    // after 1 is removed it writes 1 again; existing files are never overwritten.
    auto third = StoreDownloaded(dir.path(), mail);
    ASSERT_TRUE(third.ok()) << third.error().text;
    EXPECT_EQ(*third, dir.file("dwnld3.eml"));
    EXPECT_EQ(dir.read("dwnld3.eml"), mail);
    EXPECT_EQ(dir.read("dwnld1.eml"), "one");
    std::filesystem::remove(dir.file("dwnld1.eml"));
    auto first = StoreDownloaded(dir.path(), "again");
    ASSERT_TRUE(first.ok());
    EXPECT_EQ(*first, dir.file("dwnld1.eml"));
    // Nothing but the downloads is left in the folder.
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) {
        ++files;
        EXPECT_EQ(e.path().filename().string().rfind("dwnld", 0), 0u) << e.path();
    }
    // Three files means the two kept downloads plus the new one, with no helper files left behind.
    EXPECT_EQ(files, 3);
}

TEST(DownloadStore, FailureLeavesNoDownloadFile) {
    TempDir dir;
    std::string notFolder = dir.write("file", "x");
    // Passing a regular file as the folder fails, and no dwnld1.eml appears next to it.
    auto r = StoreDownloaded(notFolder, "mail");
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(fileExists(dir.file("dwnld1.eml")));
}

TEST(DownloadStore, ViewFileIsPrivate) {
    // WriteViewFile takes no folder, so the test removes the file itself. The name starts with
    // "GFX" and ends in ".eml", and only the owner may read and write it (mode 0600).
    auto path = WriteViewFile("Subject: v\r\n\r\nbody\r\n");
    ASSERT_TRUE(path.ok()) << path.error().text;
    std::string name = baseName(*path);
    EXPECT_EQ(name.rfind("GFX", 0), 0u);
    EXPECT_EQ(name.substr(name.size() - 4), ".eml");
    struct stat st {};
    ASSERT_EQ(::stat(path->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::filesystem::remove(*path);
}

TEST(SpamFilter, Words) {
    struct Row {
        const char* subject;
        const char* words;
        bool spam;
    } rows[] = {
        {"Big Sale today", "sale", true},  // case ignored on both sides
        {"Big Sale today", "SALE,xyz", true},
        {"Hello", "sale,,hello", false},  // the empty piece ends the list
        {"Salesman", " sale", false},     // blanks are part of the word
        {"A sale", " sale", true},
        {"Anything", " ,sale", false},  // a blank-only word is ignored...
        {"A sale", " ,sale", true},     // ...and the list goes on
        {"", "sale", false},
        {"Sale", "", false},
    };
    // Each word is a comma-separated piece, matched in any letter case as part of the subject with
    // its blanks kept. So " sale" needs a blank before it: "A sale" hits and "Salesman" misses. An
    // empty subject or an empty list is never spam.
    for (const Row& r : rows) EXPECT_EQ(IsSpam(r.subject, r.words), r.spam) << r.subject << " / " << r.words;
}

TEST(ListRebuild, MailCheckTypeFilters) {
    auto make = [] {
        std::vector<MailListItem> v(3);
        v[0].subject = "a";
        v[0].isNew = true;
        v[1].subject = "b";
        v[2].subject = "c";
        v[2].isNew = true;
        return v;
    };
    // rebuildList gives no rows for CountOnly, only the two isNew rows for NewMail, and all three
    // rows for AllMail.
    for (auto [type, count] : {std::pair{MailCheckType::CountOnly, 0u},
                               {MailCheckType::NewMail, 2u},
                               {MailCheckType::AllMail, 3u}}) {
        auto items = make();
        auto rows = rebuildList(items, type);
        EXPECT_EQ(rows.size(), count) << static_cast<int>(type);
        // The input vector is emptied for every type, CountOnly included, so rebuildList consumes
        // its items.
        EXPECT_TRUE(items.empty());
    }
}

TEST(ListRebuild, DateOrderNewestFirst) {
    // Local noon of a fixed day; the mails' dates are written in UTC from
    // local moments, so the order holds in any time zone.
    std::tm noonTm{};
    noonTm.tm_year = 124;
    noonTm.tm_mon = 2;
    noonTm.tm_mday = 5;
    noonTm.tm_hour = 12;
    noonTm.tm_isdst = -1;
    // tm_isdst set to -1 lets mktime work out daylight saving, so now is local noon of that day
    // and midnight is its local start.
    const std::time_t now = std::mktime(&noonTm);
    std::tm midnightTm = noonTm;
    midnightTm.tm_hour = 0;
    midnightTm.tm_isdst = -1;
    const std::time_t midnight = std::mktime(&midnightTm);
    auto mailAt = [](std::time_t t, const char* subject) {
        char date[64];
        std::tm utc{};
        // The local moment is written in its UTC form with +0000, so parsing the Date header gives
        // back exactly t.
        gmtime_r(&t, &utc);
        std::strftime(date, sizeof date, "%a, %d %b %Y %H:%M:%S +0000", &utc);
        return std::string("Subject: ") + subject + "\r\nDate: " + date + "\r\n\r\n";
    };
    // morning is 09:00 today, which lists as a time. yesterday and lastYear fall on other days and
    // list as dates.
    const std::time_t morning = now - 3 * 3600, yesterday = now - 24 * 3600, lastYear = now - 400 * 86400;
    struct Mail {
        std::string text;
        const char* subject;
    } mails[] = {
        {mailAt(lastYear, "last year"), "last year"},
        {"Subject: none\r\n\r\n", "none"},
        {mailAt(morning, "morning"), "morning"},
        {"Subject: bad\r\nDate: not a date\r\n\r\n", "bad"},
        {mailAt(yesterday, "yesterday"), "yesterday"},
        {mailAt(yesterday + 60, "yesterday later"), "yesterday later"},
        {mailAt(morning, "morning again"), "morning again"},
    };
    std::vector<MailListItem> rows;
    for (const Mail& m : mails) rows.push_back(buildMailListItem(m.text, now));
    EXPECT_EQ(rows[1].dateText, "");
    EXPECT_FALSE(rows[1].date);
    EXPECT_EQ(rows[2].date, morning);
    EXPECT_EQ(rows[3].dateText, "00:00:00");
    EXPECT_EQ(rows[3].date, midnight);  // an unreadable date counts as midnight of today
    // "bad" counts as local midnight, so it sorts after the 09:00 rows but before any of
    // yesterday.
    sortByDate(rows);
    std::vector<std::string> got;
    for (auto& r : rows) got.push_back(r.subject);
    // Two rows of yesterday show the same text and still sort by their
    // times; equal times keep the check's order; no date comes last.
    EXPECT_EQ(got, (std::vector<std::string>{"morning", "morning again", "bad", "yesterday later",
                                             "yesterday", "last year", "none"}));
}

TEST(ListRebuild, StatusTextOnATwelveHourClock) {
    auto at = [](int hour, int minute) {
        std::tm t{};
        t.tm_year = 124;
        t.tm_mon = 2;
        t.tm_mday = 5;
        t.tm_hour = hour;
        t.tm_min = minute;
        t.tm_isdst = -1;
        return std::mktime(&t);
    };
    // Hour 0 prints as "0:05 am", not 12; noon is "12:00 pm" and 13:07 is "1:07 pm". A count of 0
    // reads "No new mail." and a nonzero count reads "N new mails.", even for 1.
    EXPECT_EQ(checkStatusText(0, at(0, 5)), "No new mail. (0:05 am)");
    EXPECT_EQ(checkStatusText(3, at(11, 59)), "3 new mails. (11:59 am)");
    EXPECT_EQ(checkStatusText(1, at(12, 0)), "1 new mails. (12:00 pm)");
    EXPECT_EQ(checkStatusText(0, at(13, 7)), "No new mail. (1:07 pm)");
}

TEST(ItemLimit, NewestMessagesFirst) {
    // Numbers run from the highest down. A limit of 0 takes all, a limit above the count takes
    // all, and a count of 0 gives nothing.
    EXPECT_EQ(examinedNumbers(5, 0), (std::vector<int64_t>{5, 4, 3, 2, 1}));
    EXPECT_EQ(examinedNumbers(5, 2), (std::vector<int64_t>{5, 4}));
    EXPECT_EQ(examinedNumbers(3, 10), (std::vector<int64_t>{3, 2, 1}));
    EXPECT_TRUE(examinedNumbers(0, 10).empty());
}

}  // namespace
}  // namespace viv

namespace viv {
namespace {

// uidl.ini written by hand or by other programs: the list is read the way a
// settings lookup of "0", "1", ... would read it.
TEST(IdentityStore, ReadsTheListAsKeyLookupsWould) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> expected;
    };
    // Keys are looked up as 0, 1, 2, … and the lookup stops at the first key that is absent or
    // empty, so file order does not matter but a gap does. For "0=a\n2=c" it reads a, finds no 1,
    // and stops, which is also why a huge key is never reached. Only the first matching section,
    // in any letter case, and the first of duplicate keys count.
    const Case cases[] = {
        {"keys out of order", "[Box]\n2=c\n0=a\n1=b\n", {"a", "b", "c"}},
        {"a gap ends the list", "[Box]\n0=a\n2=c\n", {"a"}},
        {"an empty value ends the list", "[Box]\n0=a\n1=\n2=c\n", {"a"}},
        {"first of duplicate keys", "[Box]\n0=a\n0=z\n1=b\n", {"a", "b"}},
        {"first of duplicate sections", "[Box]\n0=a\n[box]\n0=z\n1=y\n", {"a"}},
        {"other names are not list keys", "[Box]\n00=x\n+0=y\n 0 = a \n01=z\n", {"a"}},
        {"a huge key costs nothing", "[Box]\n0=a\n99999999999=x\n", {"a"}},
        {"bom, crlf and quotes", "\xEF\xBB\xBF[BOX]\r\n0=\"a b\"\r\n1=c\r\n", {"a b", "c"}},
        {"no such section", "[Other]\n0=a\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string path = dir.write("uidl.ini", c.text);
        EXPECT_EQ(LoadSeenIds(path, "Box"), c.expected);
    }
}

TEST(IdentityStore, SeenSetOfManyIdentities) {
    std::vector<std::string> ids;
    // i × 7919 in hex gives 50000 distinct, scattered prefixes. Together with "Extra" the set
    // holds 50001 entries.
    for (int i = 0; i < 50000; ++i) ids.push_back(format("%08XuId%d", i * 7919, i));
    SeenIdSet seen(ids, {"Extra"});
    EXPECT_EQ(seen.size(), 50001u);
    for (int i = 0; i < 50000; i += 97) {
        EXPECT_TRUE(seen.contains(ids[i]));
        EXPECT_FALSE(seen.contains(ids[i] + "x"));
    }
    EXPECT_TRUE(seen.contains("EXTRA"));
    // "a", "A" and " a " count as one, so letter case and surrounding blanks are dropped before
    // comparing.
    EXPECT_EQ(SeenIdSet({"a", "A", " a "}).size(), 1u) << "one identity as the file would store it";
}

}  // namespace
}  // namespace viv

namespace viv {
namespace {

TEST(MailRow, ImageFollowsNewAndAttachments) {
    struct Case {
        bool isNew, attachments;
        MailRowImage image;
    };
    const Case cases[] = {
        {true, false, MailRowImage::New},
        {false, false, MailRowImage::Seen},
        {true, true, MailRowImage::NewWithAttachments},
        {false, true, MailRowImage::SeenWithAttachments},
    };
    for (const Case& c : cases) {
        MailListItem item;
        item.isNew = c.isNew;
        item.hasAttachments = c.attachments;
        // rowImage chooses from isNew and hasAttachments, and the four cases cover every
        // combination.
        EXPECT_EQ(rowImage(item), c.image) << c.isNew << c.attachments;
    }
}

}  // namespace
}  // namespace viv
