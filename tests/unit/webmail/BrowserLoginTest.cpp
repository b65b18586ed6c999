/*
 * Tests the pages and helpers that hand a webmail login to an outside browser. buildLoginFormPage
 * turns a login data string into a form with one hidden field per name=value part, escaping the
 * action and the values for HTML. BuildBrowserLoginPage first runs a rule's before steps through a
 * FakeTransport to fill [KEY]. OpenSite and ShowPage take the opener as a callback, so the tests
 * see what would be opened without starting a browser.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "FakeTransport.h"
#include "webmail/BrowserLogin.h"

namespace viv::webmail {
namespace {

// Collects each line from an <input tag through its newline, so the fields can be compared apart
// from the page's fixed parts.
std::string fieldsOf(const std::string& page) {
    std::string out;
    for (size_t p = page.find("<input"); p != std::string::npos; p = page.find("<input", p + 1))
        out += page.substr(p, page.find('\n', p) - p + 1);
    return out;
}

TEST(BrowserLogin, FormPage) {
    struct Case {
        const char* name;
        const char* data;
        std::string fields;
    } cases[] = {
        {"three_fields", "id=me&pw=p w&ret=a=b",
         "<input type=\"hidden\" name=\"id\" value=\"me\">\r\n<input type=\"hidden\" name=\"pw\" value=\"p "
         "w\">\r\n"
         "<input type=\"hidden\" name=\"ret\" value=\"a=b\">\r\n"},
        {"stops_at_empty_part", "a=1&&b=2", "<input type=\"hidden\" name=\"a\" value=\"1\">\r\n"},
        {"values_escaped", "q=\"><script>x</script>",
         "<input type=\"hidden\" name=\"q\" value=\"&quot;&gt;&lt;script&gt;x&lt;/script&gt;\">\r\n"},
        {"empty", "", ""},
    };
    // A part splits only at its first '=', so ret=a=b keeps the value a=b. An empty part between
    // && ends the list, which drops b=2.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string page = buildLoginFormPage("http://h/l?a=1&b=\"", c.data);
        EXPECT_TRUE(page.starts_with("<html>\r\n<head>\r\n<title>Connecting...</title>\r\n"));
        EXPECT_NE(
            page.find(
                "<form name=MyForm method=post action=\"http://h/l?a=1&amp;b=&quot;\" target=\"_self\">\r\n"),
            std::string::npos);
        EXPECT_TRUE(page.ends_with("</form>\r\n</body>\r\n</html>\r\n"));
        EXPECT_EQ(fieldsOf(page), c.fields);
    }
}

// The key is the quoted text after "tok value=" on the first page, K9 without its quotes. The
// second before_path has no page, yet the build still succeeds. The password p&w is inserted
// unescaped, so its & splits it into the fields pw=p and w.
TEST(BrowserLogin, BeforeStepsFindTheKeyAndBrowserLoginWins) {
    testing::FakeSite site;
    site.pages = {{"http://h/start", testing::FakePage("<input name=tok value='K9'>")}};
    WebmailSession s(
        parseRule("login_url=form://loginform\nbrowser_login=http://h/browser\n"
                  "before_path=http://h/start\nbefore_key_find1=tok value=\nbefore_path=http://h/fails\n"
                  "login_data=id=[USER]&pw=[PASS]&k=[KEY]\n"),
        std::make_unique<testing::FakeTransport>(site));
    std::string page = BuildBrowserLoginPage(s, "me", "p&w");
    EXPECT_NE(page.find("action=\"http://h/browser\""), std::string::npos);
    EXPECT_EQ(fieldsOf(page),
              "<input type=\"hidden\" name=\"id\" value=\"me\">\r\n<input type=\"hidden\" name=\"pw\" "
              "value=\"p\">\r\n"
              "<input type=\"hidden\" name=\"w\" value=\"\">\r\n<input type=\"hidden\" name=\"k\" "
              "value=\"K9\">\r\n");
    // Only the two before requests are sent; the login itself is left to the browser.
    EXPECT_EQ(site.requests.size(), 2u);
}

// Only http and https addresses, in any letter case, reach the opener. Everything else is refused
// without calling it, including an option-like "--help" and an empty string.
TEST(BrowserLogin, OpenSiteOnlyWebAddresses) {
    std::vector<std::string> opened;
    DocumentOpener opener = [&](const std::string& t) {
        opened.push_back(t);
        return Status();
    };
    EXPECT_TRUE(OpenSite("https://h/x", opener));
    EXPECT_TRUE(OpenSite("HTTP://h/x", opener));
    EXPECT_FALSE(OpenSite("javascript:alert(1)", opener));
    EXPECT_FALSE(OpenSite("file:///etc/passwd", opener));
    EXPECT_FALSE(OpenSite("--help", opener));
    EXPECT_FALSE(OpenSite("", opener));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://h/x", "HTTP://h/x"}));
}

// The page file must be readable only by its owner, inside a folder closed to group and others.
// Its path is passed to the opener, and the file is removed after the given 200 ms. The loop waits
// up to 100×20 ms, about 2 s, for the removal.
TEST(BrowserLogin, ShowPageWritesAPrivateFileAndRemovesItLater) {
    std::string seen;
    auto path = ShowPage(
        "<html>secret</html>",
        [&](const std::string& p) {
            seen = p;
            return Status();
        },
        std::chrono::milliseconds(200));
    ASSERT_TRUE(path);
    EXPECT_EQ(seen, *path);
    struct stat st {};
    ASSERT_EQ(::stat(path->c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    struct stat folder {};
    ASSERT_EQ(::stat(path->substr(0, path->rfind('/')).c_str(), &folder), 0);
    EXPECT_EQ(folder.st_mode & 0077, 0u);
    for (int i = 0; i < 100 && ::stat(path->c_str(), &st) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(::stat(path->c_str(), &st), 0);
    // When the opener fails, ShowPage returns no path.
    auto failed = ShowPage("x", [](const std::string&) { return Status(Error{1, "no browser"}); });
    EXPECT_FALSE(failed);
}

}  // namespace
}  // namespace viv::webmail
