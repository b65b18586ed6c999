/*
 * Drives a WebmailSession over a FakeTransport through its login steps, list paging, download
 * variants, deletes and debug trace files. Each request is recorded in site.requests as the method
 * and URL followed by any posted body, so the cases compare the exact request sequence. Login
 * cases also check that cookies are cleared once per login. When a login fails, failureKind tells
 * apart a transport failure, a refused status and a page that lacks what the rule needs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "FakeTransport.h"
#include "testing/TempDir.h"
#include "webmail/WebmailSession.h"

namespace viv::webmail {
namespace {

using testing::FakeSite;
using testing::FakeTransport;

// Builds a session over site with a rule parsed from text and an optional trace folder path.
WebmailSession makeSession(FakeSite& site, const std::string& ruleText, std::string trace = {}) {
    return WebmailSession(parseRule(ruleText), std::make_unique<FakeTransport>(site), std::move(trace));
}

TEST(WebmailSession, LoginSteps) {
    struct Case {
        const char* name;
        std::string rule;
        std::map<std::string, testing::FakePage> pages;
        std::string user, pass;
        bool ok;
        std::vector<std::string> requests;
        // What the session says went wrong: the transport's kind for a
        // request, Malformed for a page without what the rule needs.
        ErrorKind failure = ErrorKind::Unknown;
    };
    // Data is posted with each credential escaped, and steps without data are fetched with GET.
    // The text of login_data2 is posted as written, with [USER] left in place.
    const Case cases[] = {
        {"credentials_escaped",
         "login_url=http://h/login\nlogin_data=id=[USER]&pw=[PASS]\n",
         {{"http://h/login", {"ok"}}},
         "a b",
         "x&y",
         true,
         {"POST http://h/login id=a%20b&pw=x%26y"}},
        {"login_paths_keep_user_placeholder",
         "before_path=http://h/b\nlogin_path=http://h/1\nlogin_path=http://h/2\nlogin_data2=[USER]\n",
         {{"http://h/b", {"b"}}, {"http://h/1", {"1"}}, {"http://h/2", {"2"}}},
         "me",
         "pw",
         true,
         {"GET http://h/b", "GET http://h/1", "POST http://h/2 [USER]"}},
        {"key_found_and_used",
         "before_path=http://h/start\nbefore_key_find1=URL=\nbefore_path=[KEY]\nbefore_path=http://[SERVER]/"
         "x\n",
         {{"http://h/start", {"<meta http-equiv=refresh content='0; URL=http://host/next?sid=1&amp;a=2'>"}},
          {"http://host/next?sid=1&a=2", {"n"}},
          {"http://host/x", {"x"}}},
         "",
         "",
         true,
         {"GET http://h/start", "GET http://host/next?sid=1&a=2", "GET http://host/x"}},
        {"404_before_step_counts",
         "before_path=http://h/a\nbefore_path=http://h/b\n",
         {{"http://h/a", {"missing", 404}}, {"http://h/b", {"b"}}},
         "",
         "",
         true,
         {"GET http://h/a", "GET http://h/b"}},
        {"failing_step_stops",
         "before_path=http://h/a\nlogin_url=http://h/l\n",
         {},
         "",
         "",
         false,
         {"GET http://h/a"},
         ErrorKind::Transport},
        {"refused_status_stops",
         "before_path=http://h/a\nlogin_url=http://h/l\n",
         {{"http://h/a", {"gone", 500}}, {"http://h/l", {"l"}}},
         "",
         "",
         false,
         {"GET http://h/a"},
         ErrorKind::Refused},
        {"form_step",
         "before_path=http://h/page\nlogin_url=form://loginform\n",
         {{"http://h/page",
           {"<script>var x=\"loginform\"</script><form name=\"loginform\" action='http://h/l'>"
            "<input type=hidden name=a value=1><input name='b&amp;c' value='2 3'><input type=submit name=go>"
            "<input name=q value=\"x>y\"></form>"}},
          {"http://h/l", {"in"}}},
         "",
         "",
         true,
         {"GET http://h/page", "POST http://h/l a=1&b%26c=2%203&go=&q=x%3Ey&"}},
        {"form_relative_action_resolved",
         "before_path=https://h/dir/page\nlogin_url=form://f\n",
         {{"https://h/dir/page", {"<form id=\"f\" action=\"post.cgi\"><input name=a value=1></form>"}},
          {"https://h/dir/post.cgi", {"in"}}},
         "",
         "",
         true,
         {"GET https://h/dir/page", "POST https://h/dir/post.cgi a=1&"}},
        {"form_missing_fails",
         "before_path=http://h/page\nlogin_url=form://nope\n",
         {{"http://h/page", {"<form name=\"other\" action='http://h/l'></form>"}}},
         "",
         "",
         false,
         {"GET http://h/page"},
         ErrorKind::Malformed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSite site;
        site.pages = c.pages;
        auto s = makeSession(site, c.rule);
        EXPECT_EQ(s.Login(c.user, c.pass), c.ok);
        EXPECT_EQ(site.requests, c.requests);
        EXPECT_EQ(site.cookieClears, 1);
        EXPECT_EQ(s.failureKind(), c.failure) << errorKindName(s.failureKind());
    }
}

// Each item's uid sits between '[' and ']'.
TEST(WebmailSession, ListPaging) {
    const std::string item = "<li>[u]<s>S</s></li>";
    struct Case {
        const char* name;
        std::string rule;
        int pageLimit;
        std::map<std::string, testing::FakePage> pages;
        size_t requests;
        size_t items;
        bool ok;
    };
    std::map<std::string, testing::FakePage> endless;
    for (int i = 1; i <= 150; ++i)
        endless["http://h/list?page=" + std::to_string(i)] = {item + "page=" + std::to_string(i + 1)};
    // [INT] starts at 1 and rises by 1 per page. Listing goes on while the page holds "page=" with
    // the next number.
    const std::string intRule =
        "mail_url=http://h/list?page=[INT]\nnextpage_start=1\nnextpage_inc=1\nnextpage_find=page=[INT]\n"
        "item_start=<li>\nitem_end=</"
        "li>\nitem_uid_from=[\nitem_uid_to=]\nitem_subject_from=<s>\nitem_subject_to=</s>\n";
    const std::string linkRule =
        "mail_url=https://h/list\nnextpage_find=Next\n"
        "item_start=<li>\nitem_end=</"
        "li>\nitem_uid_from=[\nitem_uid_to=]\nitem_subject_from=<s>\nitem_subject_to=</s>\n";
    // With a page limit of 0 the endless site stops after 100 pages; a limit of 2 stops after two.
    // A next link on another host or a relative one is followed, but an https page will not go to
    // http or to a javascript link. A protocol-relative link keeps https. A failed first page
    // makes List fail, while a failed later page keeps the items found so far.
    const Case cases[] = {
        {"int_pages_capped_at_100", intRule, 0, endless, 100, 100, true},
        {"int_pages_limit_2", intRule, 2, endless, 2, 2, true},
        {"next_link_relative",
         linkRule,
         0,
         {{"https://h/list", {item + "<a href='/list?p=2'>Next</a>"}}, {"https://h/list?p=2", {item}}},
         2,
         2,
         true},
        {"next_link_https_to_http_refused",
         linkRule,
         0,
         {{"https://h/list", {item + "<a href='http://h/list?p=2'>Next</a>"}}, {"http://h/list?p=2", {item}}},
         1,
         1,
         true},
        {"next_link_javascript_refused",
         linkRule,
         0,
         {{"https://h/list", {item + "<a href='javascript:go()'>Next</a>"}}},
         1,
         1,
         true},
        {"next_link_protocol_relative_keeps_https",
         linkRule,
         0,
         {{"https://h/list", {item + "<a href='//evil/x'>Next</a>"}}, {"https://evil/x", {item}}},
         2,
         2,
         true},
        {"first_page_fails", linkRule, 0, {}, 1, 0, false},
        {"later_page_fails_keeps_found",
         linkRule,
         0,
         {{"https://h/list", {item + "<a href='/list?p=2'>Next</a>"}}},
         2,
         1,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSite site;
        site.pages = c.pages;
        auto s = makeSession(site, c.rule);
        s.setPageLimit(c.pageLimit);
        std::vector<WebMailItem> items;
        EXPECT_EQ(s.List(items), c.ok);
        EXPECT_EQ(site.requests.size(), c.requests);
        EXPECT_EQ(items.size(), c.items);
    }
}

TEST(WebmailSession, DownloadVariants) {
    struct Case {
        const char* name;
        std::string rule;
        std::map<std::string, testing::FakePage> pages;
        std::string want;
    };
    // Header and body are joined. down_key is found with "key=" on the down_key_url page and fills
    // [DOWNKEY]. Head and tail counts drop whole lines, and for counts larger than the mail the
    // expected result is "a". The filter decodes percent escapes and entities. A 404 or a missing
    // address gives an empty mail, and [MBOX] takes the mailbox name.
    const Case cases[] = {
        {"header_then_body",
         "down_header_url=http://h/hdr?id=[UID]\ndown_body_url=http://h/body?id=[UID]\n",
         {{"http://h/hdr?id=9", {"H: 1\n\n"}}, {"http://h/body?id=9", {"body\n"}}},
         "H: 1\n\nbody\n"},
        {"down_key",
         "down_url=http://h/get?k=[DOWNKEY]&u=[UID]\ndown_key=key=\ndown_key_url=http://h/k?u=[UID]\n",
         {{"http://h/k?u=9", {"x key=XYZ&y"}}, {"http://h/get?k=XYZ&u=9", {"mail"}}},
         "mail"},
        {"remove_head_2", "down_url=http://h/m\ndown_remove_head=2\n", {{"http://h/m", {"a\nb\nc"}}}, "c"},
        {"remove_tail_1", "down_url=http://h/m\ndown_remove_tail=1\n", {{"http://h/m", {"a\nb\nc"}}}, "a\nb"},
        {"remove_more_than_there",
         "down_url=http://h/m\ndown_remove_head=1000000\ndown_remove_tail=1000000\n",
         {{"http://h/m", {"a\nb\nc"}}},
         "a"},
        {"filter", "down_url=http://h/m\ndown_filter=1\n", {{"http://h/m", {"a%41&lt;b"}}}, "aA<b"},
        {"404_is_no_mail", "down_url=http://h/m\n", {{"http://h/m", {"gone", 404}}}, ""},
        {"mailbox_name",
         "mail_url=x\nmailbox_name=Inbox\ndown_url=http://h/m?b=[MBOX]&u=[UID]\n",
         {{"http://h/m?b=Inbox&u=9", {"m"}}},
         "m"},
        {"no_url", "", {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeSite site;
        site.pages = c.pages;
        auto s = makeSession(site, c.rule);
        EXPECT_EQ(s.Download("9", 0), c.want);
    }
}

// Delete is true only when the delete page answers with a success status; a 404, or a rule without
// delete_url, gives false.
TEST(WebmailSession, DeleteNeedsSuccessStatus) {
    FakeSite site;
    site.pages = {{"http://h/del?u=1", {"ok"}}, {"http://h/del?u=2", {"no", 404}}};
    auto s = makeSession(site, "delete_url=http://h/del?u=[UID]\n");
    EXPECT_TRUE(s.Delete("1", 0));
    EXPECT_FALSE(s.Delete("2", 0));
    auto none = makeSession(site, "");
    EXPECT_FALSE(none.Delete("1", 0));
}

TEST(WebmailSession, TraceFilesArePrivateAndSafelyNamed) {
    TempDir dir;
    FakeSite site;
    site.pages = {{"http://h/1", {"one"}}, {"http://h/2", {"two"}}, {"http://h/3", {"three"}}};
    // With debug_mode on, each fetched page is written to the trace folder as the module name,
    // then the step index, then ".htm". The module name "../../x" shrinks to "x", so the files
    // land in the folder itself.
    auto s = makeSession(site,
                         "module_name=../../x\ndebug_mode=1\nbefore_path=http://h/1\nbefore_path=http://h/2\n"
                         "login_path=http://h/3\n",
                         dir.file("trace"));
    ASSERT_TRUE(s.Login("u", "p"));
    for (int i = 0; i < 3; ++i) {
        std::string name = "trace/x" + std::to_string(i) + ".htm";
        struct stat st {};
        ASSERT_EQ(::stat(dir.file(name).c_str(), &st), 0) << name;
        // Each trace file is readable and writable by its owner only.
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    // A trace file starts with a one-line HTML comment giving the URL and host, then CRLF and the
    // page body.
    EXPECT_EQ(dir.read("trace/x2.htm"), "<!-- VivorIzud: http://h/3 : (h) -->\r\nthree");
    // Leading dots, slashes and spaces are dropped while inner dots stay, and an empty name
    // becomes "_".
    EXPECT_EQ(traceFileName(".hidden/../a b"), "hidden..ab");
    EXPECT_EQ(traceFileName(""), "_");
}

}  // namespace
}  // namespace viv::webmail
