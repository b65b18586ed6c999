#pragma once
// What the message view shows of a mail file: the header pane's texts, the
// page of the body in the local code page, and the mail's own inline parts
// that the page may refer to.
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

#include "base/Result.h"
#include "mail/mime/MimeBody.h"

namespace viv::composer {

// Mail files larger than this are not shown (the view reads them whole).
inline constexpr size_t kMaxViewedMail = 256u << 20;

// A mail file: the path's last three characters are "EML" in any case. Pages
// (".htm", ".html") get no header pane and cannot be saved into the Inbox.
bool isMailFilePath(std::string_view path);

// The bytes of the file to view: a regular file of at most kMaxViewedMail
// bytes (a symlink to one is followed); a FIFO, device or folder is refused
// without blocking.
Result<std::string> readViewedFile(const std::string& path);

struct MessageHeaderTexts {
    std::string from, to, cc, subject;
    std::time_t date = 0;  // the Date header's time, or `now` when it has none that reads
};

// DisplayHeader of From, To, CC and Subject, and the time of Date.
MessageHeaderTexts messageHeaderTexts(const mime::MimeBody& mail, std::time_t now);

// The page of BuildViewHtml (active content removed) converted from the body
// part's charset to the local code page.
std::string messagePage(const mime::MimeBody& mail);

// The page of an HTML file, active content removed.
std::string htmlFilePage(std::string_view bytes);

// The leaf whose Content-ID is `id` (angle brackets and blanks around it not
// counted), or null.
const mime::MimeBody* findContentIdPart(const mime::MimeBody& mail, std::string_view id);

}  // namespace viv::composer
