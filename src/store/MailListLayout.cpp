/*
 * Turns records and stored settings into what the mailbox list shows: the column titles, the
 * widths read from and written back as the "%d," settings text, the size text, the image index and
 * a number that orders the date texts. The small readers below share a position in the text that
 * moves only past what matched.
 */
#include "store/MailListLayout.h"

#include <cctype>

#include "base/Strings.h"

namespace viv::store {

namespace {

// Reads exactly `digits` decimal digits at s[pos]; -1 when they are not there.
int readNumber(std::string_view s, size_t& pos, size_t digits) {
    // Checked before any digit is read, so a text that is too short leaves pos where it was.
    if (pos + digits > s.size())
        return -1;
    int v = 0;
    for (size_t i = 0; i < digits; ++i) {
        char c = s[pos + i];
        if (c < '0' || c > '9')
            return -1;
        v = v * 10 + (c - '0');
    }
    // pos moves only after every digit matched, so on failure the caller's position is unchanged.
    pos += digits;
    return v;
}

bool expect(std::string_view s, size_t& pos, char c) {
    if (pos >= s.size() || s[pos] != c)
        return false;
    ++pos;
    return true;
}

void skipBlanks(std::string_view s, size_t& pos) {
    while (pos < s.size() && s[pos] == ' ') ++pos;
}

}  // namespace

std::string mailListColumnTitle(MailListColumn column, MailboxKind kind) {
    switch (column) {
        case MailListColumn::Number:
            return "No";
        case MailListColumn::Party:
            return kind == MailboxKind::Outbox ? "To" : "From";
        case MailListColumn::Subject:
            return "Subject";
        case MailListColumn::Sent:
            return "Sent";
        case MailListColumn::Size:
            return "Size";
    }
    // Reached only for a value outside the enum, which gives an empty title.
    return {};
}

std::vector<int> defaultMailListWidths() {
    return {40, 120, 300, 200, 50};
}

std::vector<int> mailListWidthsFromText(std::string_view text) {
    std::vector<int> widths = defaultMailListWidths();
    std::vector<std::string> pieces = split(text, ',');
    // A sixth piece is never looked at, such as whatever follows the trailing comma that
    // mailListWidthsText writes.
    for (size_t i = 0; i < pieces.size() && i < widths.size(); ++i) {
        std::optional<int64_t> v = parseInt64(trimView(pieces[i]));
        if (!v || *v > kMaxMailListWidth)
            continue;
        // Example: "3" and "-7" become 5, while "20000" and "abc" keep the default at that
        // position.
        widths[i] = *v < kMinMailListWidth ? kMinMailListWidth : static_cast<int>(*v);
    }
    return widths;
}

std::string mailListWidthsText(const std::vector<int>& widths) {
    std::string text;
    // Every width, the last one included, is followed by a comma: {40,120} gives "40,120,".
    for (int w : widths) text += std::to_string(w) + ",";
    return text;
}

std::string mailSizeText(int32_t dataSize) {
    // Integer division rounds down: 1500 bytes show as "1K" and 1023 bytes as "0K".
    return std::to_string(dataSize < 0 ? 0 : dataSize / 1024) + "K";
}

int mailImageIndex(const MailRecord& record) {
    bool unread = (record.status & MailRecord::kStatusUnread) != 0;
    // Attachments add 2 and a read mail adds 1, so a read mail with attachments is 3.
    return (record.hasAttachments ? 2 : 0) + (unread ? 0 : 1);
}

int64_t sentSortKey(std::string_view text) {
    size_t pos = 0;
    int yy = readNumber(text, pos, 2);
    bool ok = yy >= 0 && expect(text, pos, '-');
    int month = ok ? readNumber(text, pos, 2) : -1;
    ok = month >= 1 && month <= 12 && expect(text, pos, '-');
    int day = ok ? readNumber(text, pos, 2) : -1;
    if (!ok || day < 1 || day > 31)
        return -1;
    skipBlanks(text, pos);
    // The Outbox writes the half of the day before the hour, in the
    // locale's word for it; only "PM" moves the hour.
    size_t word = pos;
    // The word is anything up to a digit or a blank. In "24-03-05 13:30" it is empty, and the hour
    // is read on the 24-hour clock.
    while (pos < text.size() && !std::isdigit(static_cast<unsigned char>(text[pos])) && text[pos] != ' ')
        ++pos;
    bool twelveHour = pos > word;
    bool pm = twelveHour && iequals(text.substr(word, pos - word), "PM");
    skipBlanks(text, pos);
    int hour = readNumber(text, pos, 2);
    ok = hour >= 0 && hour <= 23 && expect(text, pos, ':');
    int minute = ok ? readNumber(text, pos, 2) : -1;
    // The whole text must be used up, and a 12-hour text refuses hours above 12, so "PM 13:30"
    // gives -1.
    if (!ok || minute < 0 || minute > 59 || pos != text.size() || (twelveHour && hour > 12))
        return -1;
    // On the 12-hour clock 12 AM is midnight and 12 PM noon.
    if (twelveHour && hour == 12)
        hour = 0;
    if (pm)
        hour += 12;
    // Two-digit years turn at 70: "69" is 2069 and "70" is 1970.
    int year = yy < 70 ? 2000 + yy : 1900 + yy;
    // The fields are packed as the decimal digits yyyyMMddHHmm, so numeric order is time order:
    // "24-03-05 PM 01:30" gives 202403051330.
    return ((((static_cast<int64_t>(year) * 100 + month) * 100 + day) * 100 + hour) * 100) + minute;
}

}  // namespace viv::store
