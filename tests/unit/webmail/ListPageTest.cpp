/*
 * Checks ParsePage, which cuts a listing page into items using a WebmailRule built by parseRule
 * and appends a WebMailItem for each kept item. A rule either splits each item into numbered
 * pieces at item_splitter, or picks each field from between its own from/to markers. The cases fix
 * how items are bounded, which items are dropped, how field text is decoded, and that each item
 * carries the mailbox number passed in.
 */
#include <gtest/gtest.h>

#include "webmail/ListPage.h"

namespace viv::webmail {
namespace {

// Rule splitting each "<tr class=m>" row at "</td>". Piece 1 holds the uid after "id=", piece 2 is
// unread when it contains "unread.gif", piece 3 is the subject, piece 4 the sender, and piece 5
// marks an attachment when it holds "clip.gif".
WebmailRule splitterRule() {
    return parseRule(
        "item_start=<tr class=m>\nitem_end=</tr>\nitem_splitter=</td>\n"
        "item_uid=1\nitem_uid_find=id=\nitem_unread=2\nitem_unread_value=unread.gif\nitem_subject=3\n"
        "item_sender=4\nitem_attach=5\nitem_attach_value=clip.gif\n");
}

struct Case {
    const char* name;
    WebmailRule rule;
    std::string page;
    std::vector<WebMailItem> want;
};

TEST(ParsePage, ItemsFromPages) {
    // A row with all five pieces filled: it is unread, has an attachment, and its subject shows
    // the tags stripped and "&amp;" decoded.
    const std::string row77 =
        "<tr class=m><td><input name=c value=1 id=77></td><td><img src=unread.gif></td>"
        "<td><b>Hi &amp; bye</b></td><td>Ann</td><td><img src=clip.gif></td></tr>";
    // The piece holding "hidden" is skipped and the later pieces move down one. That makes
    // "unread.gif" piece 2, "S" piece 3 and "F" piece 4.
    WebmailRule skip = splitterRule();
    skip.item_skip_find = "hidden";
    // Each field lies between its own start and end markers inside an "<li>" item; the unread
    // marker counts only when it holds "new".
    WebmailRule fromTo = parseRule(
        "item_start=<li>\nitem_end=</li>\nitem_uid_from=<i>\nitem_uid_to=</i>\nitem_subject_from=<s>\n"
        "item_subject_to=</s>\nitem_sender_from=<f>\nitem_sender_to=</"
        "f>\nitem_unread_from=<u>\nitem_unread_to=</u>\n"
        "item_unread_value=new\nitem_size_from=<z>\nitem_size_to=</z>\n");
    WebmailRule noEnd = splitterRule();
    noEnd.item_end.clear();
    WebmailRule excl = splitterRule();
    excl.item_exclude = "ad-row";
    // Items are dropped when they have no uid, when both sender and subject are empty, or when the
    // uid holds a line break or is over 1024 characters. On a page whose text declares a UTF-8
    // charset, percent escapes decode to UTF-8 bytes, and invalid bytes become '?'.
    const Case cases[] = {
        {"splitter_row",
         splitterRule(),
         "<table>" + row77 + "</table>",
         {{"77", "Ann", "Hi & bye", "", "", true, false, 3}}},
        {"skip_field_keeps_numbering",
         skip,
         "<tr class=m><td>id=5</td><td hidden>x</td><td>unread.gif</td><td>S</td><td>F</td></tr>",
         {{"5", "F", "S", "", "", false, false, 3}}},
        {"from_to_markers",
         fromTo,
         "<ul><li><i>u1</i> <f>Bob</f> <s>Subj %41</s> <u>new</u> <z>3 KB</z></li></ul>",
         {{"u1", "Bob", "Subj A", "", "3 KB", false, false, 3}}},
        {"no_uid_dropped", fromTo, "<li><f>Bob</f><s>x</s></li>", {}},
        {"no_sender_no_subject_dropped", fromTo, "<li><i>u1</i></li>", {}},
        {"uid_trimmed", fromTo, "<li><i>  u2  </i><s>x</s></li>", {{"u2", "", "x", "", "", false, false, 3}}},
        {"uid_with_line_break_dropped", fromTo, "<li><i>u\n2</i><s>x</s></li>", {}},
        {"uid_too_long_dropped", fromTo, "<li><i>" + std::string(1025, 'u') + "</i><s>x</s></li>", {}},
        {"nul_entity_yields_nothing",
         fromTo,
         "<li><i>u3</i><s>a&#0;b</s></li>",
         {{"u3", "", "ab", "", "", false, false, 3}}},
        {"item_without_end_runs_to_page_end", noEnd, row77 + row77, {}},
        {"excluded_item",
         excl,
         "<tr class=m>ad-row<td>id=1</td></tr>" + row77,
         {{"77", "Ann", "Hi & bye", "", "", true, false, 3}}},
        {"never_closing_item_is_rest",
         fromTo,
         "<li><i>u4</i><s>x</s> and no end",
         {{"u4", "", "x", "", "", false, false, 3}}},
        {"utf8_page_percent_subject",
         fromTo,
         "<meta content='text/html; charset=utf-8'><li><i>u5</i><s>%ED%95%9C</s></li>",
         {{"u5", "", "\xED\x95\x9C", "", "", false, false, 3}}},
        {"invalid_utf8_on_utf8_page",
         fromTo,
         "x; charset=UTF-8<li><i>u6</i><s>a\xFF</s></li>",
         {{"u6", "", "a?", "", "", false, false, 3}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<WebMailItem> items;
        ParsePage(c.rule, c.page, 3, items);
        // This case checks only the count, because without item_end each row's text runs on into
        // the next one.
        if (std::string(c.name) == "item_without_end_runs_to_page_end") {
            ASSERT_EQ(items.size(), 2u);  // an item ends where the next begins
            continue;
        }
        ASSERT_EQ(items.size(), c.want.size());
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].uid, c.want[i].uid);
            EXPECT_EQ(items[i].sender, c.want[i].sender);
            EXPECT_EQ(items[i].subject, c.want[i].subject);
            EXPECT_EQ(items[i].size, c.want[i].size);
            EXPECT_EQ(items[i].attach, c.want[i].attach);
            EXPECT_EQ(items[i].seen, c.want[i].seen);
            EXPECT_EQ(items[i].mailbox, 3);
        }
    }
}

TEST(ParsePage, EmptyItemStartParsesNothingAndHugeFieldNumbersAreHarmless) {
    std::vector<WebMailItem> items;
    // A default rule has an empty item_start, so no item is ever started.
    ParsePage(WebmailRule(), "<tr class=m>x</tr>", 0, items);
    EXPECT_TRUE(items.empty());
    WebmailRule r = splitterRule();
    // parse adds to the rule already built, overriding only item_uid, which is capped, and
    // item_subject.
    r.parse("item_uid=2147483647\nitem_subject=1\n");
    ParsePage(r, "<tr class=m><td>S</td></tr>", 0, items);
    EXPECT_TRUE(items.empty());  // no piece 1000 exists, so no uid
}

}  // namespace
}  // namespace viv::webmail
