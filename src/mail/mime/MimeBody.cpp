/*
 * Builds, writes and reads trees of MIME entities. Content lives either in a string or in an open
 * regular file, which storeContentFile reads with pread at each store; for base64 this is done in
 * whole-line chunks so memory stays bounded. storeTo writes the header, then the content, then the
 * children, framed by boundary lines when there are two or more. load replaces the whole tree and
 * splits multipart text with an explicit work stack, capped by depth and entity count, instead of
 * recursion.
 */
#include "mail/mime/MimeBody.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "base/Strings.h"
#include "mail/mime/Base64Coder.h"
#include "mail/mime/MimeMultipart.h"
#include "mail/mime/MimeTypeTable.h"
#include "platform/Files.h"

namespace viv::mime {

namespace {

Error fileError(int code, std::string text) {
    return makeError(code, std::move(text), ErrorKind::LocalFile);
}

// Bytes of a content file read at once: whole base64 lines (57 bytes each).
constexpr size_t kFileChunk = 57 * 4096;

// An open descriptor with the size fstat gave at open. Reads never go past that size.
struct ContentFile {
    UniqueFd fd;
    unsigned long long size = 0;
};

// Opens a file to become an entity's content: a regular file only (opened
// with O_NONBLOCK so that a FIFO cannot hang the open), small enough to be
// held in a string of at most `maxSize` and to be base64-encoded.
Result<ContentFile> openContentFile(const std::string& path, size_t maxSize) {
    ContentFile file;
    // O_NONBLOCK makes the open of a FIFO return at once, and the S_ISREG check below then refuses
    // it.
    file.fd = openFile(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (!file.fd)
        return fileError(errno, std::strerror(errno));
    struct stat st {};
    if (::fstat(file.fd.get(), &st) != 0)
        return fileError(errno, std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return fileError(0, "not a regular file");
    file.size = static_cast<unsigned long long>(st.st_size);
    // Keeping to half of maxSize leaves room for the encoded form, which base64 makes about a
    // third larger. A nonzero size whose encodedSize comes back 0 is refused too.
    if (st.st_size < 0 || file.size > maxSize / 2 ||
        (file.size > 0 && Base64Coder::encodedSize(file.size) == 0))
        return fileError(0, "file too large");
    return file;
}

}  // namespace

MimeBody::~MimeBody() {
    dropContentFile();
}

void MimeBody::dropContentFile() {
    contentFd_.reset();
    contentFileSize_ = 0;
}

MimeBody& MimeBody::addPart() {
    parts_.push_back(std::make_unique<MimeBody>());
    return *parts_.back();
}

Status MimeBody::readContentFromFile(const std::string& path) {
    auto file = openContentFile(path, content_.max_size());
    if (!file)
        return file.error();
    UniqueFd& fd = file->fd;
    const unsigned long long size = file->size;
    try {
        // The file is read into a local string and assigned only after every read has succeeded,
        // so any failure leaves the entity unchanged.
        std::string data;
        data.resize(size);
        size_t got = 0;
        while (got < size) {
            ssize_t r = ::read(fd.get(), data.data() + got, size - got);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                return fileError(errno, std::strerror(errno));
            // A file that shrank yields what it still holds. One that grew is read only up to its
            // size at open.
            if (r == 0)
                break;  // the file shrank since it was opened
            got += static_cast<size_t>(r);
        }
        data.resize(got);
        // Setting string content closes any content file, so the two sources never both hold
        // content.
        dropContentFile();
        content_ = std::move(data);
    } catch (const std::bad_alloc&) {
        return fileError(ENOMEM, "file too large");
    }
    return Status::success();
}

Status MimeBody::setContentFile(const std::string& path) {
    auto file = openContentFile(path, content_.max_size());
    if (!file)
        return file.error();
    dropContentFile();
    contentFd_ = std::move(file->fd);
    contentFileSize_ = file->size;
    // The file replaces any string content, and storeContent uses the descriptor whenever one is
    // open.
    content_.clear();
    return Status::success();
}

void MimeBody::setContentTypeFromFileName(std::string_view name) {
    if (!findField("Content-Type"))
        setField("Content-Type", contentTypeForFileName(name));
    setParameter("Content-Type", "name", name);
}

Status MimeBody::storeTo(std::string& out, const MimeOptions& options) const {
    StringOutput output(out);
    return storeTo(output, options);
}

Status MimeBody::storeTo(MimeOutput& out, const MimeOptions& options) const {
    std::string header;
    storeHeader(header, options);
    Status s = out.append(header);
    if (s)
        s = storeContent(out, options);
    // A failure, or an entity with no parts, ends here. A single part is written straight after
    // the header with no boundary lines.
    if (!s || parts_.empty())
        return s;
    std::string boundary;
    if (parts_.size() >= 2) {
        boundary = getParameter("Content-Type", "boundary").value_or("");
        if (boundary.empty())
            return makeError(0, "multipart entity without a boundary", ErrorKind::Malformed);
    }
    // The delimiter starts with its own CR LF, so a trailing line end of the content is dropped to
    // avoid an extra blank line.
    if (out.endsWithLineEnd())
        out.dropLineEnd();
    for (const auto& part : parts_) {
        if (parts_.size() >= 2 && !(s = out.append("\r\n--" + boundary + "\r\n")))
            return s;
        if (!(s = part->storeTo(out, options)))
            return s;
    }
    if (parts_.size() >= 2)
        return out.append("\r\n--" + boundary + "--\r\n");
    return Status::success();
}

Status MimeBody::storeContent(MimeOutput& out, const MimeOptions& options) const {
    if (contentFd_)
        return storeContentFile(out, options);
    std::string encoded;
    options.transferCoder(fieldValue("Content-Transfer-Encoding"))->encode(content_, encoded);
    return out.append(encoded);
}

// Base64 encodes every 57 bytes into one line of its own, so a file read in
// chunks of whole lines encodes to exactly the bytes of the file encoded at
// once. Other encodings are not cut: the file is read whole for them.
Status MimeBody::storeContentFile(MimeOutput& out, const MimeOptions& options) const {
    std::unique_ptr<TransferCoder> coder = options.transferCoder(fieldValue("Content-Transfer-Encoding"));
    // Only base64 is read in chunks. Any other coder gets the whole file at once, so the file must
    // fit in memory with room for its encoded form.
    const bool chunked = dynamic_cast<const Base64Coder*>(coder.get()) != nullptr;
    if (!chunked && contentFileSize_ > content_.max_size() / 2)
        return fileError(0, "file too large");
    // Example: 500000 bytes sent as base64 are read as 233472, 233472 and 33056 bytes. Each of the
    // first two chunks encodes to exactly 4096 lines.
    const size_t chunk = chunked ? kFileChunk : static_cast<size_t>(contentFileSize_);
    std::string raw;
    std::string encoded;
    uint64_t offset = 0;
    while (offset < contentFileSize_) {
        uint64_t left = contentFileSize_ - offset;
        size_t want = left < chunk ? static_cast<size_t>(left) : chunk;
        raw.resize(want);
        size_t got = 0;
        while (got < want) {
            ssize_t r =
                ::pread(contentFd_.get(), raw.data() + got, want - got, static_cast<off_t>(offset + got));
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                return fileError(errno, std::strerror(errno));
            if (r == 0)
                break;  // the file shrank since it was opened: what it holds is the content
            got += static_cast<size_t>(r);
        }
        raw.resize(got);
        encoded.clear();
        coder->encode(raw, encoded);
        Status s = out.append(encoded);
        if (!s)
            return s;
        offset += got;
        // A short read means the file shrank, and the rest is not retried.
        if (got < want)
            break;
    }
    return Status::success();
}

Result<std::string> MimeBody::store(const MimeOptions& options) const {
    std::string out;
    // An allocation failure anywhere while writing becomes an ENOMEM error rather than an
    // exception.
    try {
        Status s = storeTo(out, options);
        if (!s)
            return s.error();
    } catch (const std::bad_alloc&) {
        return Error{ENOMEM, "out of memory"};
    }
    return out;
}

long long MimeBody::getLength(const MimeOptions& options) const {
    // The length is found by writing the whole entity into memory, content files included.
    Result<std::string> r = store(options);
    return r ? static_cast<long long>(r->size()) : -1;
}

size_t MimeBody::load(std::string_view text, const MimeOptions& options) {
    *static_cast<MimeHeader*>(this) = MimeHeader();
    dropContentFile();
    content_.clear();
    parts_.clear();

    struct Pending {
        MimeBody* body;
        std::string_view text;
        int depth;
    };
    // Each work item carries its own depth, so nesting is bounded by kMaxDepth and by the heap,
    // not by the call stack.
    std::vector<Pending> work{{this, text, 0}};
    size_t entities = 1;
    while (!work.empty()) {
        Pending item = work.back();
        work.pop_back();
        MimeBody& body = *item.body;
        size_t headerLength = body.MimeHeader::load(item.text, options);
        std::string_view rest = item.text.substr(headerLength);
        if (body.isMultipart() && item.depth < kMaxDepth) {
            std::string boundary = body.getParameter("Content-Type", "boundary").value_or("");
            if (!boundary.empty()) {
                MultipartSplit split = splitMultipart(rest, boundary);
                // A split that would exceed kMaxEntities is not applied, and the whole multipart
                // text is decoded as this entity's content.
                if (!split.parts.empty() && entities + split.parts.size() <= kMaxEntities) {
                    entities += split.parts.size();
                    // A multipart entity keeps its preamble as content. Parts are added in text
                    // order, and because each is owned on the heap, the pointers in work stay
                    // valid as parts_ grows.
                    body.content_.assign(split.preamble);
                    for (std::string_view partText : split.parts)
                        work.push_back({&body.addPart(), partText, item.depth + 1});
                    continue;
                }
            }
        }
        // Non-multipart entities, nesting that is too deep, a missing boundary and a split that
        // was empty or too large all end here, decoded into content_.
        options.transferCoder(body.fieldValue("Content-Transfer-Encoding"))->decode(rest, body.content_);
    }
    // All of the text counts as read, wherever the header parser stopped.
    return text.size();
}

}  // namespace viv::mime
