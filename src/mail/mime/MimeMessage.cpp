/*
 * Composes an outgoing mail on top of MimeBody. setHeaders fills the standard fields, setHtmlBody
 * adds an HTML part, and attachFiles splits a path list and attaches each file as a base64 part.
 * attachmentCount_ links these steps: setHeaders resets it to zero, and a zero count makes
 * attachFile turn the entity into multipart/mixed before adding its part. render and writeToFile
 * both write with the object's own options_; writeToFile streams through a FileOutput instead of
 * building a string.
 */
#include "mail/mime/MimeMessage.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/Strings.h"
#include "mail/mime/CharsetText.h"
#include "mail/mime/DateField.h"
#include "mail/mime/MessageText.h"
#include "platform/Files.h"

namespace viv::mime {

namespace {

// Every failure reads as kSetupFailed followed by "(path: reason)", with code 0 and kind
// LocalFile, e.g. "Could not set up the message. (a.txt: No such file or directory)".
Error setupError(const std::string& path, const std::string& reason) {
    return makeError(0, std::string(MimeMessage::kSetupFailed) + " (" + path + ": " + reason + ")",
                     ErrorKind::LocalFile);
}

}  // namespace

// Cuts after whichever of "/" or "\" comes last, so "C:\dir/sub\a.pdf" gives "a.pdf"; a path
// ending in a separator gives an empty name.
std::string attachmentName(std::string_view path) {
    size_t cut = path.find_last_of("/\\");
    return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

MimeOptions MimeMessage::sendingOptions() {
    MimeOptions options;
    options.defaultCharset = kCharset;
    options.autoFolding = true;
    return options;
}

void MimeMessage::setHeaders(std::string_view from, std::string_view to, std::string_view subject) {
    setField("From", from);
    setField("To", to);
    // Only Subject is given a charset here; From and To name none, so when written they fall back
    // to the options' defaultCharset.
    setField("Subject", subject.empty() ? std::string_view("No Subject") : subject, kCharset);
    // Date is left out when formatDateField gives no value.
    if (std::optional<std::string> date = formatDateField(std::time(nullptr)))
        setField("Date", *date);
    setField("MIME-Version", "1.0");
    setField("X-Mailer", kMailer);
    // With the count back at zero, the next attachFile sets up the multipart Content-Type and
    // boundary again.
    attachmentCount_ = 0;
}

void MimeMessage::setHtmlBody(std::string_view text) {
    std::string html =
        "<html>\r\n<pre>\r\n" + escapeHtmlText(normaliseLineEnds(text)) + "\r\n</pre>\r\n</html>\r\n";
    // converted.charset can differ from kCharset (the utf-8 fallback), so that returned name is
    // used for both the field's charset and its "charset" parameter.
    CharsetText converted = toMailCharset(html, kCharset);
    MimeBody& part = addPart();
    part.setContent(converted.bytes);
    part.setField("Content-Transfer-Encoding", "quoted-printable");
    part.setField("Content-Type", "text/html", converted.charset);
    part.setParameter("Content-Type", "charset", converted.charset);
}

Status MimeMessage::attachFile(const std::string& path) {
    // The first attachment makes the message itself multipart/mixed with a fresh boundary, and its
    // own content becomes the preamble; later calls only add parts.
    if (attachmentCount_ == 0) {
        setField("Content-Type", "multipart/mixed");
        setBoundary();
        setContent("This is a multi-part message in MIME format.\r\n\r\n");
    }
    ++attachmentCount_;
    MimeBody& part = addPart();
    part.setField("Content-Transfer-Encoding", "base64");
    Status read = part.setContentFile(path);
    if (!read)
        return setupError(path, read.error().text);
    // Only the base name is passed, so a dot in a directory name such as "dir.v2/readme" plays no
    // part in choosing the type.
    part.setContentTypeFromFileName(attachmentName(path));
    return Status::success();
}

Status MimeMessage::attachFiles(std::string_view paths) {
    size_t start = 0;
    // The `<=` lets the last piece after the final separator be read. For "a;b": "a", then start
    // 2, end becomes 3, "b", then start 4 ends the loop.
    while (start <= paths.size()) {
        size_t end = paths.find_first_of(",;", start);
        if (end == std::string_view::npos)
            end = paths.size();
        std::string piece = trim(paths.substr(start, end - start));
        if (!piece.empty()) {
            Status s = attachFile(piece);
            if (!s)
                return s;
        }
        start = end + 1;
    }
    return Status::success();
}

Result<std::string> MimeMessage::render() const {
    return store(options_);
}

Status MimeMessage::writeToFile(const std::string& path) const {
    UniqueFd fd = openFile(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0600);
    if (!fd)
        return setupError(path, std::strerror(errno));
    // Written through a bounded buffer, attachments encoded chunk by chunk
    // from their files: the message is never held whole in memory.
    FileOutput output(fd.get());
    Status written = storeTo(output, options_);
    if (written)
        written = output.finish();
    // errno is saved at once so that no later call changes it; a write error is reported before a
    // close error.
    bool closed = fd.close();
    int closeErrno = errno;
    if (!written)
        return setupError(path, written.error().text);
    if (!closed)
        return setupError(path, std::strerror(closeErrno));
    return Status::success();
}

}  // namespace viv::mime
