#pragma once
// One site's rule: how to log in, where the mail list is in the pages, how to
// page, download, delete and log out. Read from a "key=value" text file.
#include <string>
#include <string_view>
#include <vector>

namespace viv::webmail {

struct RuleStep {
    std::string path;
    std::string data;
    std::string header;
    std::string keyFind;
};

struct RuleMailbox {
    std::string url;
    std::string name;
};

struct WebmailRule {
    // Bounds on what a file can make the engine do.
    static constexpr size_t kMaxSteps = 256;
    static constexpr size_t kMaxMailboxes = 64;
    static constexpr int kMaxField = 1000;

    std::string module_name, display_name_ENG, base_url;
    std::vector<RuleStep> before;
    std::string login_url, login_data, login_header, login_key_find;
    std::vector<RuleStep> login;
    std::vector<RuleMailbox> mailboxes;
    std::string nextpage_find;
    int nextpage_start = 0, nextpage_inc = 0;
    std::string item_start, item_end, item_splitter, check_utf8, item_exclude, item_skip_find;
    int item_uid = -1, item_unread = -1, item_subject = -1, item_sender = -1, item_date = -1, item_size = -1,
        item_attach = -1;
    int fieldCount = -1;
    std::string item_uid_find, item_subject_find, item_sender_find, item_date_find, item_size_find;
    std::string item_unread_value, item_attach_find, item_attach_value;
    std::string item_uid_from, item_uid_to, item_unread_from, item_unread_to, item_sender_from,
        item_sender_to, item_attach_from, item_attach_to, item_subject_from, item_subject_to, item_date_from,
        item_date_to, item_size_from, item_size_to;
    std::string down_url, down_header_url, down_body_url, down_key_url, down_key, down_link, down_httpfind;
    int down_remove_head = 0, down_remove_tail = 0, down_filter = 0;
    std::string delete_url, logout_url;
    bool debug_mode = false;
    std::string browser_login, browser_login_data;

    // Back to the state of a rule read from an empty file.
    void clear() { *this = WebmailRule(); }

    // Applies every line of text (cut at "\n", lines trimmed, "#" comments and
    // lines without "=" ignored) to this rule. The text ends at its first NUL.
    void parse(std::string_view text);
};

// The rule of one file's bytes.
WebmailRule parseRule(std::string_view text);

}  // namespace viv::webmail
