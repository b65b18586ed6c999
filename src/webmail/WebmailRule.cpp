/*
 * Parses rule text made of key=value lines into a WebmailRule. Three tables map plain text keys,
 * numeric keys and item field positions onto members. Path keys build the before, login and
 * mailbox lists, and keys with numeric suffixes fill steps that already exist. For plain keys a
 * later line overwrites an earlier one; unknown keys are ignored.
 */
#include "webmail/WebmailRule.h"

#include <algorithm>
#include <climits>
#include <map>

#include "base/Strings.h"

namespace viv::webmail {

namespace {

// Leading decimal number with optional sign, 0 when there is none; clamped to int.
int leadingInt(std::string_view s) {
    // Examples: "-42abc" gives -42, "abc" gives 0, and "99999999999" gives INT_MAX.
    size_t i = 0;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        neg = s[i++] == '-';
    long long v = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i] - '0');
        // Capping at INT_MAX + 1 keeps the next multiplication far from long long overflow. It
        // also lets the negated value land exactly on INT_MIN, so very negative input gives
        // INT_MIN.
        if (v > INT_MAX)
            v = static_cast<long long>(INT_MAX) + 1;
    }
    v = neg ? -v : v;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Suffix of key after prefix read as a step number (from 1); 0 when empty or not a number.
size_t stepNumber(std::string_view key, std::string_view prefix) {
    // Example: key "login_data2" with prefix "login_data" gives 2. "login_data0", "login_data-3"
    // and "login_datax" give 0, and the caller drops them.
    std::string_view rest = key.substr(prefix.size());
    if (rest.empty())
        return 0;
    int n = leadingInt(rest);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

}  // namespace

void WebmailRule::parse(std::string_view text) {
    // Text after a NUL is ignored, just as unscrambleRule cuts there.
    size_t nul = text.find('\0');
    if (nul != std::string_view::npos)
        text = text.substr(0, nul);

    const std::map<std::string_view, std::string WebmailRule::*> texts = {
        {"module_name", &WebmailRule::module_name},
        {"display_name_ENG", &WebmailRule::display_name_ENG},
        {"base_url", &WebmailRule::base_url},
        {"login_url", &WebmailRule::login_url},
        {"login_data", &WebmailRule::login_data},
        {"login_header", &WebmailRule::login_header},
        {"login_key_find", &WebmailRule::login_key_find},
        {"nextpage_find", &WebmailRule::nextpage_find},
        {"item_start", &WebmailRule::item_start},
        {"item_end", &WebmailRule::item_end},
        {"check_utf8", &WebmailRule::check_utf8},
        {"item_exclude", &WebmailRule::item_exclude},
        {"item_skip_find", &WebmailRule::item_skip_find},
        {"item_uid_find", &WebmailRule::item_uid_find},
        {"item_subject_find", &WebmailRule::item_subject_find},
        {"item_sender_find", &WebmailRule::item_sender_find},
        {"item_date_find", &WebmailRule::item_date_find},
        {"item_size_find", &WebmailRule::item_size_find},
        {"item_attach_find", &WebmailRule::item_attach_find},
        {"item_unread_value", &WebmailRule::item_unread_value},
        {"item_attach_value", &WebmailRule::item_attach_value},
        {"item_uid_from", &WebmailRule::item_uid_from},
        {"item_uid_to", &WebmailRule::item_uid_to},
        {"item_unread_from", &WebmailRule::item_unread_from},
        {"item_unread_to", &WebmailRule::item_unread_to},
        {"item_sender_from", &WebmailRule::item_sender_from},
        {"item_sender_to", &WebmailRule::item_sender_to},
        {"item_attach_from", &WebmailRule::item_attach_from},
        {"item_attach_to", &WebmailRule::item_attach_to},
        {"item_subject_from", &WebmailRule::item_subject_from},
        {"item_subject_to", &WebmailRule::item_subject_to},
        {"item_date_from", &WebmailRule::item_date_from},
        {"item_date_to", &WebmailRule::item_date_to},
        {"item_size_from", &WebmailRule::item_size_from},
        {"item_size_to", &WebmailRule::item_size_to},
        {"down_key_url", &WebmailRule::down_key_url},
        {"down_key", &WebmailRule::down_key},
        {"down_link", &WebmailRule::down_link},
        {"down_httpfind", &WebmailRule::down_httpfind},
        {"down_url", &WebmailRule::down_url},
        {"down_header_url", &WebmailRule::down_header_url},
        {"down_body_url", &WebmailRule::down_body_url},
        {"delete_url", &WebmailRule::delete_url},
        {"logout_url", &WebmailRule::logout_url},
        {"browser_login", &WebmailRule::browser_login},
        {"browser_login_data", &WebmailRule::browser_login_data},
    };
    const std::map<std::string_view, int WebmailRule::*> numbers = {
        {"nextpage_start", &WebmailRule::nextpage_start},
        {"nextpage_inc", &WebmailRule::nextpage_inc},
        {"down_remove_head", &WebmailRule::down_remove_head},
        {"down_remove_tail", &WebmailRule::down_remove_tail},
        {"down_filter", &WebmailRule::down_filter},
    };
    const std::map<std::string_view, int WebmailRule::*> fields = {
        {"item_uid", &WebmailRule::item_uid},         {"item_unread", &WebmailRule::item_unread},
        {"item_subject", &WebmailRule::item_subject}, {"item_sender", &WebmailRule::item_sender},
        {"item_date", &WebmailRule::item_date},       {"item_size", &WebmailRule::item_size},
        {"item_attach", &WebmailRule::item_attach},
    };

    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        std::string_view line =
            trimView(text.substr(pos, lf == std::string_view::npos ? text.npos : lf - pos));
        // Lines are split on LF, and the last line need not end with one.
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
        if (line.empty() || line[0] == '#')
            continue;
        size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        std::string_view key = trimView(line.substr(0, eq));
        // Only the first '=' splits the line, so a value may contain '=': "a=b=c" gives key "a"
        // and value "b=c".
        std::string value = trim(line.substr(eq + 1));

        // Text keys are checked first, so a bare "login_data", "login_header" or "login_key_find"
        // sets the rule-level member and not step 1.
        if (auto t = texts.find(key); t != texts.end()) {
            this->*(t->second) = std::move(value);
        } else if (key == "item_splitter") {
            item_splitter.clear();
            // Each "^p" becomes a newline, so "a^pb" becomes "a", newline, "b". A lone trailing
            // '^' is kept as it is.
            for (size_t i = 0; i < value.size(); ++i) {
                if (value[i] == '^' && i + 1 < value.size() && value[i + 1] == 'p') {
                    item_splitter += '\n';
                    ++i;
                } else {
                    item_splitter += value[i];
                }
            }
        } else if (auto n = numbers.find(key); n != numbers.end()) {
            this->*(n->second) = leadingInt(value);
        } else if (auto f = fields.find(key); f != fields.end()) {
            // Positions are clamped to -1..kMaxField, and fieldCount becomes one more than the
            // highest position seen: item_date=5 raises it to at least 6.
            int v = std::clamp(leadingInt(value), -1, kMaxField);
            this->*(f->second) = v;
            fieldCount = std::max(fieldCount, v + 1);
        } else if (key == "debug_mode") {
            // Only exactly "1" turns debug mode on. Any other value leaves it unchanged, so a
            // later "0" does not turn it off.
            if (value == "1")
                debug_mode = true;
        } else if (key.starts_with("before_path")) {
            // Path steps are numbered by the order their lines appear, not by their suffix: a
            // "before_path3" line that comes first becomes step 1. Lines beyond kMaxSteps are
            // dropped, so their suffix keys find no step.
            if (before.size() < kMaxSteps)
                before.push_back({std::move(value), {}, {}, {}});
        } else if (key.starts_with("login_path")) {
            if (login.size() < kMaxSteps)
                login.push_back({std::move(value), {}, {}, {}});
        } else if (key.starts_with("mail_url")) {
            if (mailboxes.size() < kMaxMailboxes)
                mailboxes.push_back({std::move(value), {}});
        } else if (key.starts_with("mailbox_name")) {
            // A mailbox_name key with no suffix (12 characters) names mailbox 1. Names for
            // mailboxes that no earlier mail_url line created, and empty names, are ignored.
            size_t mb = key.size() == 12 ? 1 : stepNumber(key, "mailbox_name");
            if (mb >= 1 && mb <= mailboxes.size() && !value.empty())
                mailboxes[mb - 1].name = std::move(value);
        } else {
            struct Numbered {
                std::string_view prefix;
                std::vector<RuleStep> WebmailRule::*list;
                std::string RuleStep::*field;
            };
            static const Numbered numbered[] = {
                {"before_data", &WebmailRule::before, &RuleStep::data},
                {"before_header", &WebmailRule::before, &RuleStep::header},
                {"before_key_find", &WebmailRule::before, &RuleStep::keyFind},
                {"login_data", &WebmailRule::login, &RuleStep::data},
                {"login_header", &WebmailRule::login, &RuleStep::header},
                {"login_key_find", &WebmailRule::login, &RuleStep::keyFind},
            };
            // The first matching prefix decides. A suffix key must come after the path line that
            // created its step, because the step number is checked against the list's current
            // size.
            for (const auto& nb : numbered) {
                if (!key.starts_with(nb.prefix))
                    continue;
                size_t step = stepNumber(key, nb.prefix);
                auto& list = this->*(nb.list);
                if (step >= 1 && step <= list.size())
                    list[step - 1].*(nb.field) = std::move(value);
                break;
            }
        }
    }
}

WebmailRule parseRule(std::string_view text) {
    WebmailRule r;
    r.parse(text);
    return r;
}

}  // namespace viv::webmail
