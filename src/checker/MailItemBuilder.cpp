#include "checker/MailItemBuilder.h"

#include "base/Strings.h"
#include "mail/HeaderWords.h"
#include "mail/ListFormat.h"
#include "mail/MailText.h"

namespace viv {

MailListItem buildMailListItem(std::string_view mail, std::time_t now) {
    MailText header{std::string(headerPartOf(mail))};
    MailListItem item;
    item.from = decodeHeaderWords(header.From());
    item.subject = decodeHeaderWords(header.Subject());
    item.hasAttachments = header.HasAttachments();
    std::string date = header.Date();
    if (date.empty()) {
        std::string received = header.Received();
        size_t semicolon = received.rfind(';');
        if (semicolon != std::string::npos)
            date = trim(std::string_view(received).substr(semicolon + 1));
    }
    item.dateText = formatDate(date, now);
    return item;
}

MailListItem buildMailListItem(std::string_view mail) {
    return buildMailListItem(mail, std::time(nullptr));
}

std::string formatSizeText(int64_t bytes) {
    return formatSize(bytes);
}

}  // namespace viv
