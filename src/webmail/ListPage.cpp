/*
 * Turns a mail-list page into WebMailItem records, guided by the texts of a WebmailRule. ParsePage
 * cuts each item from item_start to item_end, or up to the next item_start, and skips excluded
 * items. It then strips scripts and comments from the item and fills a Fill. Fields come either
 * from pieces numbered by item_splitter or from from/to marker pairs cut out of the item. Subject,
 * sender, date and size are percent- and entity-decoded. Items without a usable uid, or with
 * neither sender nor subject, are dropped.
 */
#include "webmail/ListPage.h"

#include "base/Strings.h"
#include "webmail/HtmlText.h"

namespace viv::webmail {

namespace {

constexpr size_t npos = std::string_view::npos;

// An empty finder takes the whole piece with its tags removed.
std::string valueOf(std::string_view piece, const std::string& finder) {
    return finder.empty() ? StripTags(piece) : FindValue(piece, finder);
}

// The page itself was already converted from UTF-8. Bytes that percent decoding brings back are
// still UTF-8, so they are converted only when something was decoded on a UTF-8 page.
std::string cleaned(std::string text, bool utf8Page) {
    bool decoded = DecodeText(text, true);
    if (decoded && utf8Page)
        text = Utf8ToAnsi(text);
    return DecodeNumericEntities(text);
}

struct Fill {
    const WebmailRule& rule;
    bool utf8;
    WebMailItem& item;

    void uid(std::string_view piece) { item.uid = trim(valueOf(piece, rule.item_uid_find)); }
    void subject(std::string_view piece) {
        item.subject = trim(cleaned(valueOf(piece, rule.item_subject_find), utf8));
    }
    void sender(std::string_view piece) {
        item.sender = cleaned(valueOf(piece, rule.item_sender_find), utf8);
    }
    void date(std::string_view piece) { item.date = cleaned(valueOf(piece, rule.item_date_find), utf8); }
    void size(std::string_view piece) { item.size = cleaned(valueOf(piece, rule.item_size_find), utf8); }
    void attach(std::string_view piece) {
        item.attach = !rule.item_attach_value.empty() && FindExact(piece, rule.item_attach_value) != npos;
    }
    // The item counts as seen when the unread text is absent. An empty item_unread_value is found
    // at 0, so every item is then unseen.
    void unread(std::string_view piece) { item.seen = FindExact(piece, rule.item_unread_value) == npos; }
};

// Pieces are numbered from 1, and each piece ends with its separator. For "A|B|C" with "|", piece
// 2 is "B|". If item_subject is 2, the subject comes from it.
void fillBySplitter(const WebmailRule& rule, std::string_view itemText, Fill& f) {
    const std::string& sep = rule.item_splitter;
    int number = 0;
    size_t pos = 0;
    // Empty item text still gets one pass, so field 1 can be taken from an empty piece.
    while (pos < itemText.size() || (pos == 0 && itemText.empty())) {
        if (number + 1 > rule.fieldCount)
            break;
        size_t hit = FindExact(itemText, sep, pos);
        size_t end = hit == npos ? itemText.size() : hit + sep.size();
        std::string_view piece = itemText.substr(pos, end - pos);
        pos = end;
        // A skipped piece does not advance the number, so later fields keep their positions.
        if (!rule.item_skip_find.empty() && FindExact(piece, rule.item_skip_find) != npos) {
            if (hit == npos)
                break;
            continue;
        }
        ++number;
        if (number == rule.item_uid)
            f.uid(piece);
        if (number == rule.item_subject)
            f.subject(piece);
        if (number == rule.item_sender)
            f.sender(piece);
        if (number == rule.item_date)
            f.date(piece);
        if (number == rule.item_size)
            f.size(piece);
        if (number == rule.item_attach)
            f.attach(piece);
        if (number == rule.item_unread)
            f.unread(piece);
        if (hit == npos)
            break;
    }
}

// Cuts "from ... to" out of text (so later values search what remains).
bool cutPiece(std::string& text, const std::string& from, const std::string& to, std::string& piece) {
    // Each cut removes the piece from the text. fillByMarkers therefore looks for later markers
    // only in what remains, and the order of its calls matters.
    if (from.empty())
        return false;
    size_t a = FindExact(text, from);
    if (a == npos)
        return false;
    size_t b = FindExact(text, to, a + from.size());
    if (b == npos)
        return false;
    size_t end = b + to.size();
    piece = text.substr(a, end - a);
    text.erase(a, end - a);
    return true;
}

void fillByMarkers(const WebmailRule& rule, std::string itemText, Fill& f) {
    std::string piece;
    if (cutPiece(itemText, rule.item_uid_from, rule.item_uid_to, piece))
        f.uid(piece);
    if (cutPiece(itemText, rule.item_unread_from, rule.item_unread_to, piece))
        f.unread(piece);
    if (cutPiece(itemText, rule.item_attach_from, rule.item_attach_to, piece))
        f.attach(piece);
    if (cutPiece(itemText, rule.item_sender_from, rule.item_sender_to, piece))
        f.sender(piece);
    if (cutPiece(itemText, rule.item_subject_from, rule.item_subject_to, piece))
        f.subject(piece);
    if (cutPiece(itemText, rule.item_date_from, rule.item_date_to, piece))
        f.date(piece);
    if (cutPiece(itemText, rule.item_size_from, rule.item_size_to, piece))
        f.size(piece);
}

// A uid must be non-empty, at most kMaxUidLength bytes long, and contain no CR, LF or NUL.
bool usableUid(const std::string& uid) {
    return !uid.empty() && uid.size() <= kMaxUidLength &&
           uid.find_first_of(std::string_view("\r\n\0", 3)) == npos;
}

}  // namespace

bool isUtf8Page(const WebmailRule& rule, std::string_view page) {
    static const char* marks[] = {"; charset=utf-8", "; charset=UTF-8", ";charset=utf-8", ";charset=UTF-8"};
    // Any of the four charset marks counts, as does the rule's check_utf8 text found exactly.
    if (page.size() > 1) {
        std::string_view rest = page.substr(1);
        for (const char* m : marks)
            if (rest.find(m) != npos)
                return true;
    }
    return !rule.check_utf8.empty() && FindExact(page, rule.check_utf8) != npos;
}

void ParsePage(const WebmailRule& rule, std::string_view pageIn, int mailbox,
               std::vector<WebMailItem>& items) {
    if (rule.item_start.empty())
        return;
    const bool utf8 = isUtf8Page(rule, pageIn);
    std::string converted;
    if (utf8)
        converted = Utf8ToAnsi(pageIn);
    std::string_view rest = utf8 ? std::string_view(converted) : pageIn;
    // The limit counts items already in the vector, because new items are appended to it.
    while (items.size() < kMaxListItems) {
        size_t start = FindExact(rest, rule.item_start);
        if (start == npos)
            break;
        rest.remove_prefix(start);
        size_t end;
        if (!rule.item_end.empty()) {
            size_t e = FindExact(rest, rule.item_end);
            end = e == npos ? rest.size() : e + rule.item_end.size();
        } else {
            // The search starts at 1, so the item's own start marker is not found again.
            size_t next = FindExact(rest, rule.item_start, 1);
            end = next == npos ? rest.size() : next;
        }
        std::string_view itemText = rest.substr(0, end);
        rest.remove_prefix(end);
        if (!rule.item_exclude.empty() && FindExact(itemText, rule.item_exclude) != npos)
            continue;
        std::string stripped = StripScriptsAndComments(itemText);
        WebMailItem item;
        item.mailbox = mailbox;
        Fill f{rule, utf8, item};
        if (!rule.item_splitter.empty())
            fillBySplitter(rule, stripped, f);
        else
            fillByMarkers(rule, std::move(stripped), f);
        if (!usableUid(item.uid) || (item.sender.empty() && item.subject.empty()))
            continue;
        items.push_back(std::move(item));
    }
}

}  // namespace viv::webmail
