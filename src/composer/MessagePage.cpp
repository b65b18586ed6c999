/*
 * Prepares what the message view shows. Files are read only when they are small regular files. The
 * header texts come from DisplayHeader and the Date field. The page comes from BuildViewHtml,
 * converted by the charset of the same body part that the view shows. Inline parts are found by
 * Content-ID.
 */
#include "composer/MessagePage.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/Codepage.h"
#include "base/Strings.h"
#include "mail/MailDate.h"
#include "mail/mime/DisplayText.h"
#include "mail/mime/HtmlSanitizer.h"
#include "mail/mime/ViewHtml.h"
#include "platform/Files.h"

namespace viv::composer {

namespace {

// Trims, drops one leading '<' and one trailing '>', then trims again, so " < a@b > " becomes
// "a@b".
std::string_view bareId(std::string_view id) {
    id = trimView(id);
    if (!id.empty() && id.front() == '<')
        id.remove_prefix(1);
    if (!id.empty() && id.back() == '>')
        id.remove_suffix(1);
    return trimView(id);
}

// The text part BuildViewHtml shows: the first HTML one, else the last plain one.
const mime::MimeBody* bodyPart(const mime::MimeBody& mail) {
    const mime::MimeBody* chosen = nullptr;
    for (const mime::MimeBody* leaf : mime::leafParts(mail)) {
        // Skips leaves whose mediaType is not 0 and attachments. Each remaining leaf replaces the
        // last choice, so a later plain part wins unless an HTML part stops the loop first.
        if (leaf->mediaType() != 0 || mime::isAttachmentPart(*leaf))
            continue;
        chosen = leaf;
        if (istartsWith(trimView(leaf->fieldValue("Content-Type")), "text/html"))
            break;
    }
    return chosen;
}

}  // namespace

bool isMailFilePath(std::string_view path) {
    return iendsWith(path, "eml");
}

Result<std::string> readViewedFile(const std::string& path) {
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    UniqueFd fd = openFile(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (!fd)
        return makeError(errno, "cannot open " + path, ErrorKind::LocalFile);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return makeError(EINVAL, "not a regular file: " + path, ErrorKind::LocalFile);
    // The size is checked before anything is read, and readAllBounded still receives the limit as
    // its bound.
    if (static_cast<unsigned long long>(st.st_size) > kMaxViewedMail)
        return makeError(EFBIG, "too large: " + path, ErrorKind::LocalFile);
    return readAllBounded(fd.get(), kMaxViewedMail, static_cast<size_t>(st.st_size));
}

MessageHeaderTexts messageHeaderTexts(const mime::MimeBody& mail, std::time_t now) {
    MessageHeaderTexts t;
    t.from = mime::DisplayHeader(mail, "From");
    t.to = mime::DisplayHeader(mail, "To");
    t.cc = mime::DisplayHeader(mail, "CC");
    t.subject = mime::DisplayHeader(mail, "Subject");
    int32_t date = ParseMailDate(mail.fieldValue("Date"));
    // A Date that does not parse shows `now` rather than 0.
    t.date = date == kMailDateInvalid ? now : static_cast<std::time_t>(date);
    return t;
}

std::string messagePage(const mime::MimeBody& mail) {
    std::string page = mime::BuildViewHtml(mail);
    const mime::MimeBody* part = bodyPart(mail);
    std::string charset = part ? part->getParameter("Content-Type", "charset").value_or("") : "";
    // When the charset is missing or unknown, the page is returned as BuildViewHtml made it, with
    // no conversion.
    if (charset.empty() || !isKnownCharset(charset))
        return page;
    return toLocal(page, charset);
}

std::string htmlFilePage(std::string_view bytes) {
    return mime::sanitizeHtml(bytes);
}

const mime::MimeBody* findContentIdPart(const mime::MimeBody& mail, std::string_view id) {
    std::string_view wanted = bareId(id);
    // An id that is empty after trimming, such as "<>", finds nothing, so leaves without a
    // Content-ID never match.
    if (wanted.empty())
        return nullptr;
    // The first matching leaf in leafParts order wins.
    for (const mime::MimeBody* leaf : mime::leafParts(mail))
        if (bareId(leaf->fieldValue("Content-ID")) == wanted)
            return leaf;
    return nullptr;
}

}  // namespace viv::composer
