#pragma once
// Turning one mail list page into items, as the rule's item_* keys describe.
#include <string_view>
#include <vector>

#include "webmail/WebMailItem.h"
#include "webmail/WebmailRule.h"

namespace viv::webmail {

// Items are capped per listing so that a hostile page cannot grow the list
// without bound.
constexpr size_t kMaxListItems = 100000;
// A uid longer than this is not an identifier.
constexpr size_t kMaxUidLength = 1024;

// True when the page says it is UTF-8 (a charset text after its first
// character, or the rule's check_utf8 text).
bool isUtf8Page(const WebmailRule& rule, std::string_view page);

// Appends the items of page (listed by rule mailbox `mailbox`) to items. An
// item without a usable uid, or without both sender and subject, is dropped.
void ParsePage(const WebmailRule& rule, std::string_view page, int mailbox, std::vector<WebMailItem>& items);

}  // namespace viv::webmail
