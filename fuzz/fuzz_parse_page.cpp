// A rule and a list page: the input is "<rule text>\0<page>". Also runs the
// text helpers over the page with finders taken from the rule.
#include <cstdint>
#include <string_view>
#include <vector>

#include "webmail/HtmlText.h"
#include "webmail/ListPage.h"

using namespace viv::webmail;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view all(reinterpret_cast<const char*>(data), size);
    size_t nul = all.find('\0');
    std::string_view ruleText = all.substr(0, nul);
    std::string_view page = nul == std::string_view::npos ? std::string_view() : all.substr(nul + 1);
    WebmailRule rule = parseRule(ruleText);
    std::vector<WebMailItem> items;
    ParsePage(rule, page, 0, items);
    for (const auto& it : items)
        if (it.uid.empty() || it.uid.size() > kMaxUidLength)
            __builtin_trap();
    std::string key;
    (void)FindValue(page, rule.item_uid_find.empty() ? "id=" : rule.item_uid_find);
    (void)FindUrl(page, "action=");
    (void)FindQuoted(page, rule.down_httpfind.empty() ? "x" : rule.down_httpfind);
    (void)FindLinkHref(page, rule.nextpage_find.empty() ? "next" : rule.nextpage_find);
    (void)FindDownKey(page, "key=", key);
    (void)StripTags(page);
    (void)DecodeNumericEntities(page);
    std::string t(page);
    DecodeText(t, true);
    return 0;
}
