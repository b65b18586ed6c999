/*
 * Builds a report-list row from the header block of a fetched mail: From and Subject decoded, the
 * attachment flag, and a date read from the Date header or, when that is empty, from the end of
 * the Received header. The size and the row picture are set by separate calls, which the caller
 * applies to the row afterwards.
 */
#include "checker/MailItemBuilder.h"

#include "base/Strings.h"
#include "mail/HeaderWords.h"
#include "mail/ListFormat.h"
#include "mail/MailDate.h"
#include "mail/MailText.h"

namespace viv {

namespace {

// Where an unreadable date sorts: it shows as "00:00:00", a time of today.
std::time_t localMidnight(std::time_t now) {
    std::tm local{};
    // If the local time cannot be worked out, `now` itself is returned as the sort time.
    if (!localtime_r(&now, &local))
        return now;
    local.tm_hour = local.tm_min = local.tm_sec = 0;
    // A value of -1 lets mktime choose whether daylight saving applies at midnight, so the hour
    // stays 0 either way.
    local.tm_isdst = -1;
    return std::mktime(&local);
}

}  // namespace

MailListItem buildMailListItem(std::string_view mail, std::time_t now) {
    MailText header{std::string(headerPartOf(mail))};
    MailListItem item;
    item.from = decodeHeaderWords(header.From());
    item.subject = decodeHeaderWords(header.Subject());
    item.hasAttachments = header.HasAttachments();
    std::string date = header.Date();
    if (date.empty()) {
        std::string received = header.Received();
        // The date is the text after the last ";", as in "from a by b; Tue, 1 Jan ..." giving
        // "Tue, 1 Jan ...". A Received header without ";" leaves the row with no date.
        size_t semicolon = received.rfind(';');
        if (semicolon != std::string::npos)
            date = trim(std::string_view(received).substr(semicolon + 1));
    }
    item.dateText = formatDate(date, now);
    // An empty or blank date leaves item.date unset, so the row sorts as older than any dated
    // mail.
    if (!trimView(date).empty()) {
        int32_t t = ParseMailDate(trimView(date));
        item.date = t != kMailDateInvalid ? static_cast<std::time_t>(t) : localMidnight(now);
    }
    return item;
}

MailListItem buildMailListItem(std::string_view mail) {
    return buildMailListItem(mail, std::time(nullptr));
}

std::string formatSizeText(int64_t bytes) {
    return formatSize(bytes);
}

void setListSize(MailListItem& item, int64_t bytes) {
    item.sizeBytes = bytes;
    item.sizeText = formatSizeText(bytes);
}

}  // namespace viv

namespace viv {

MailRowImage rowImage(const MailListItem& item) {
    if (item.hasAttachments)
        return item.isNew ? MailRowImage::NewWithAttachments : MailRowImage::SeenWithAttachments;
    return item.isNew ? MailRowImage::New : MailRowImage::Seen;
}

}  // namespace viv
