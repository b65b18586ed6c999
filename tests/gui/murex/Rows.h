#pragma once
// List rows for the tests, made the way a check makes them.
#include <ctime>
#include <string>

#include "checker/MailItemBuilder.h"
#include "checker/MailListItem.h"

namespace viv::guitest {

// A row from a header block (From, Subject, Date), its size in bytes, and
// whether it is new and has attachments.
inline MailListItem makeRow(const std::string& from, const std::string& subject,
                            const std::string& dateHeader, int64_t size, bool isNew = true,
                            bool attachments = false, std::time_t now = 0) {
    std::string mail = "From: " + from + "\r\nSubject: " + subject + "\r\n";
    if (!dateHeader.empty())
        mail += "Date: " + dateHeader + "\r\n";
    mail += "\r\nbody\r\n";
    MailListItem row = now ? buildMailListItem(mail, now) : buildMailListItem(mail);
    setListSize(row, size);
    row.isNew = isNew;
    row.hasAttachments = attachments;
    row.uid = "uid-" + subject;
    return row;
}

// A row with exactly these texts (hostile ones included), as a site could list it.
inline MailListItem rawRow(std::string from, std::string subject, std::string dateText,
                           std::string sizeText) {
    MailListItem row;
    row.from = std::move(from);
    row.subject = std::move(subject);
    row.dateText = std::move(dateText);
    row.sizeText = std::move(sizeText);
    return row;
}

}  // namespace viv::guitest
