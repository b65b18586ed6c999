/*
 * Checks how a link clicked in a shown message is classified. Only mailto: and http/https links,
 * matched in any case, do anything. Every other scheme, relative links, anchors, an empty link,
 * and http links with a leading space, inner space or line break are ignored.
 */
#include <gtest/gtest.h>

#include "composer/LinkAction.h"

namespace viv::composer {
namespace {

TEST(LinkAction, OnlyMailtoAndWebLinksDoAnything) {
    const std::pair<const char*, LinkKind> cases[] = {
        {"mailto:a@b.c", LinkKind::Compose},
        {"MailTo:a@b.c?subject=x", LinkKind::Compose},
        {"http://example.org/", LinkKind::Browser},
        {"HTTPS://example.org/a?b=c", LinkKind::Browser},
        {"https://example.org/a b", LinkKind::Ignore},
        {"https://example.org/\n-x", LinkKind::Ignore},
        {"file:///etc/passwd", LinkKind::Ignore},
        {"javascript:alert(1)", LinkKind::Ignore},
        {"data:text/html,<script>", LinkKind::Ignore},
        {"ftp://example.org/", LinkKind::Ignore},
        {"smb://host/share", LinkKind::Ignore},
        {"relative/page.html", LinkKind::Ignore},
        {"#anchor", LinkKind::Ignore},
        {"", LinkKind::Ignore},
        {" http://example.org/", LinkKind::Ignore},
        {"xmailto:a@b", LinkKind::Ignore},
    };
    for (const auto& [url, kind] : cases) EXPECT_EQ(linkActionFor(url).kind, kind) << url;
    EXPECT_EQ(linkActionFor("http://example.org/x").url, "http://example.org/x");
}

// A mailto link fills To, subject and body as the hand-off does but drops every attachment
// parameter, so clicking a link never attaches a local file. The decoded body gains a trailing
// CRLF.
TEST(LinkAction, MailtoFillsTheFormButNeverAttaches) {
    LinkAction a = linkActionFor(
        "mailto:ann@example.org?subject=two%20words&attachment=/home/u/.ssh/id_rsa&body=hi%0D%0Athere");
    ASSERT_EQ(a.kind, LinkKind::Compose);
    EXPECT_EQ(a.form.to, "ann@example.org");
    EXPECT_EQ(a.form.subject, "two words");
    EXPECT_EQ(a.form.attach, "");
    EXPECT_EQ(a.form.body, "hi\r\nthere\r\n");
}

}  // namespace
}  // namespace viv::composer
