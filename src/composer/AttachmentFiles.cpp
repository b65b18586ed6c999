/*
 * Lists a parsed mail's attachments, flags runnable file names and saves attachment bytes without
 * ever opening an existing file. Names come from the Content-Disposition filename or the
 * Content-Type name, in plain or extended form. saveAttachmentFile cleans the name, then tries
 * name, name(1), name(2) and so on with exclusive creation.
 */
#include "composer/AttachmentFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Codepage.h"
#include "base/Strings.h"
#include "composer/Handoff.h"
#include "mail/mime/DisplayText.h"
#include "mail/mime/ViewHtml.h"
#include "platform/Files.h"
#include "platform/UniqueFd.h"

namespace viv::composer {

namespace {

constexpr size_t kMaxName = 255;
constexpr int kMaxNumbered = 9999;

void eraseFirst(std::string& s, char c) {
    size_t at = s.find(c);
    if (at != std::string::npos)
        s.erase(at, 1);
}

// An RFC 2231 value "charset'language'percent-encoded" in the local code page.
std::string extendedValue(std::string_view value) {
    // Without two apostrophes the whole value is only percent-decoded. With them, an empty or
    // unknown charset leaves the decoded bytes unconverted.
    size_t first = value.find('\'');
    size_t second = first == std::string_view::npos ? first : value.find('\'', first + 1);
    if (second == std::string_view::npos)
        return percentDecode(value);
    std::string charset(value.substr(0, first));
    std::string bytes = percentDecode(value.substr(second + 1));
    return !charset.empty() && isKnownCharset(charset) ? toLocal(bytes, charset) : bytes;
}

// The named parameter of a field: the plain form in the field's charset, else
// the extended form.
std::string parameterName(const mime::MimeBody& part, std::string_view field, std::string_view param) {
    std::optional<std::string> plain = part.getParameter(field, param);
    // A blank plain value falls through to the extended form.
    if (plain && !trimView(*plain).empty()) {
        const mime::MimeField* f = part.findField(field);
        if (f && !f->charset.empty() && isKnownCharset(f->charset))
            return toLocal(*plain, f->charset);
        return *plain;
    }
    std::optional<std::string> extended = part.getParameter(field, std::string(param) + "*");
    if (extended && !trimView(*extended).empty())
        return extendedValue(*extended);
    return {};
}

std::string partName(const mime::MimeBody& part) {
    std::string name = parameterName(part, "Content-Disposition", "filename");
    if (name.empty())
        name = parameterName(part, "Content-Type", "name");
    eraseFirst(name, '\t');
    eraseFirst(name, '\r');
    eraseFirst(name, '\n');
    return name;
}

std::string attachedMailName(const mime::MimeBody& part) {
    std::string name = partName(part);
    // A nameless attached mail is named after its own Subject, found by parsing its content as a
    // header, or else "mail". ".eml" is added unless the name already ends with it in any case.
    if (name.empty()) {
        mime::MimeHeader inner;
        inner.load(part.content());
        name = trim(mime::DisplayHeader(inner, "Subject"));
        if (name.empty())
            name = "mail";
        mime::makeSafeFileName(name);
    }
    if (!iendsWith(name, ".eml"))
        name += ".eml";
    return name;
}

// s cut to at most n bytes, never inside a UTF-8 sequence.
std::string_view cutUtf8(std::string_view s, size_t n) {
    if (s.size() <= n)
        return s;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
}

// The extension ("." and at most 32 bytes after it) of a name, or empty.
size_t extensionStart(std::string_view name) {
    size_t dot = name.rfind('.');
    // A leading dot, as in ".profile", means no extension. So does an extension where the dot and
    // what follows it exceed 32 bytes.
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot > 32)
        return name.size();
    return dot;
}

Error saveError(const std::string& path, int err) {
    return makeError(err, "Could not save the file " + path + ".", ErrorKind::LocalFile);
}

}  // namespace

std::vector<AttachmentEntry> listAttachments(const mime::MimeBody& mail) {
    std::vector<AttachmentEntry> entries;
    for (const mime::MimeBody* leaf : mime::leafParts(mail)) {
        if (leaf->mediaType() == 6)
            entries.push_back({attachedMailName(*leaf), leaf, true});
        else if (mime::isAttachmentPart(*leaf))
            entries.push_back({partName(*leaf), leaf, false});
    }
    return entries;
}

bool mayCarryVirus(std::string_view name) {
    static constexpr const char* kRunnable[] = {".scr", ".pif", ".bat", ".cmd", ".exe",
                                                ".com", ".js",  ".vbs", ".sh",  ".desktop"};
    // The pattern can match anywhere in the lower-cased name, not only at the end, so "x.exe.txt"
    // and "a.json" both count.
    std::string lower = toLower(name);
    for (const char* ext : kRunnable)
        if (lower.find(ext) != std::string::npos)
            return true;
    return false;
}

bool anyMayCarryVirus(const std::vector<AttachmentEntry>& entries) {
    for (const AttachmentEntry& e : entries)
        if (mayCarryVirus(e.name))
            return true;
    return false;
}

std::string safeAttachmentName(std::string_view name) {
    std::string safe(name);
    mime::makeSafeFileName(safe);
    safe = trim(safe);
    // A name made only of dots and blanks, including an empty one, becomes "attachment".
    if (safe.find_first_not_of(". ") == std::string::npos)
        return "attachment";
    return safe;
}

std::string numberedFileName(std::string_view name, int n) {
    size_t ext = extensionStart(name);
    std::string suffix = "(" + std::to_string(n) + ")";
    std::string_view extension = name.substr(ext);
    // The base is cut so that base, suffix and extension fit in 255 bytes. With ".pdf" and n = 12,
    // the suffix "(12)" is 4 bytes, which leaves 247 for the base.
    size_t room =
        kMaxName > suffix.size() + extension.size() ? kMaxName - suffix.size() - extension.size() : 0;
    std::string out(cutUtf8(name.substr(0, ext), room));
    out += suffix;
    out += extension;
    return out;
}

const std::string& attachmentBytes(const AttachmentEntry& entry) {
    return entry.part->content();
}

Result<std::string> saveAttachmentFile(const std::string& folder, std::string_view name,
                                       std::string_view bytes) {
    std::string safe = safeAttachmentName(name);
    UniqueFd dir = openFile(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!dir)
        return saveError(joinPath(folder, safe), errno);
    for (int n = 0; n <= kMaxNumbered; ++n) {
        std::string candidate = n == 0 ? safe : numberedFileName(safe, n);
        // With O_CREAT and O_EXCL, a name that already exists, symbolic links included, fails with
        // EEXIST, and the next number is tried.
        UniqueFd fd(::openat(dir.get(), candidate.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
        if (!fd && errno == EEXIST)
            continue;
        std::string path = joinPath(folder, candidate);
        if (!fd)
            return saveError(path, errno);
        bool ok = writeAll(fd.get(), bytes.data(), bytes.size());
        int err = ok ? 0 : errno;
        // A close failure counts only when the write succeeded, so the first error's errno is the
        // one reported.
        if (!fd.close() && ok) {
            ok = false;
            err = errno;
        }
        if (!ok) {
            ::unlinkat(dir.get(), candidate.c_str(), 0);
            return saveError(path, err);
        }
        return path;
    }
    // Reached only when the name and all 9999 numbered forms already exist.
    return saveError(joinPath(folder, safe), EEXIST);
}

}  // namespace viv::composer
