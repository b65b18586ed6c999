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
#include "mail/mime/MimeSettings.h"
#include "mail/mime/MimeTypeTable.h"

namespace viv::mime {

namespace {

class FileCloser {
  public:
    explicit FileCloser(int fd) : fd_(fd) {}
    ~FileCloser() {
        if (fd_ >= 0)
            ::close(fd_);
    }

  private:
    int fd_;
};

Error fileError(int code, std::string text) {
    return Error{code, std::move(text)};
}

}  // namespace

MimeBody& MimeBody::addPart() {
    parts_.push_back(std::make_unique<MimeBody>());
    return *parts_.back();
}

Status MimeBody::readContentFromFile(const std::string& path) {
    // O_NONBLOCK so that opening a FIFO cannot hang; only regular files are read.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return fileError(errno, std::strerror(errno));
    FileCloser closer(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return fileError(errno, std::strerror(errno));
    if (!S_ISREG(st.st_mode))
        return fileError(0, "not a regular file");
    auto size = static_cast<unsigned long long>(st.st_size);
    if (st.st_size < 0 || size > content_.max_size() / 2 || (size > 0 && Base64Coder::encodedSize(size) == 0))
        return fileError(0, "file too large");
    try {
        std::string data;
        data.resize(size);
        size_t got = 0;
        while (got < size) {
            ssize_t r = ::read(fd, data.data() + got, size - got);
            if (r < 0 && errno == EINTR)
                continue;
            if (r < 0)
                return fileError(errno, std::strerror(errno));
            if (r == 0)
                break;  // the file shrank since it was opened
            got += static_cast<size_t>(r);
        }
        data.resize(got);
        content_ = std::move(data);
    } catch (const std::bad_alloc&) {
        return fileError(ENOMEM, "file too large");
    }
    return Status::success();
}

void MimeBody::setContentTypeFromFileName(std::string_view name) {
    if (!findField("Content-Type"))
        setField("Content-Type", contentTypeForFileName(name));
    setParameter("Content-Type", "name", name);
}

Status MimeBody::storeTo(std::string& out) const {
    MimeSettings& settings = MimeSettings::instance();
    storeHeader(out);
    settings.transferCoder(fieldValue("Content-Transfer-Encoding"))->encode(content_, out);
    if (parts_.empty())
        return Status::success();
    std::string boundary;
    if (parts_.size() >= 2) {
        boundary = getParameter("Content-Type", "boundary").value_or("");
        if (boundary.empty())
            return Error{0, "multipart entity without a boundary"};
    }
    if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0)
        out.resize(out.size() - 2);
    for (const auto& part : parts_) {
        if (parts_.size() >= 2)
            out.append("\r\n--").append(boundary).append("\r\n");
        Status s = part->storeTo(out);
        if (!s)
            return s;
    }
    if (parts_.size() >= 2)
        out.append("\r\n--").append(boundary).append("--\r\n");
    return Status::success();
}

Result<std::string> MimeBody::store() const {
    std::string out;
    try {
        Status s = storeTo(out);
        if (!s)
            return s.error();
    } catch (const std::bad_alloc&) {
        return Error{ENOMEM, "out of memory"};
    }
    return out;
}

long long MimeBody::getLength() const {
    Result<std::string> r = store();
    return r ? static_cast<long long>(r->size()) : -1;
}

size_t MimeBody::load(std::string_view text) {
    *static_cast<MimeHeader*>(this) = MimeHeader();
    content_.clear();
    parts_.clear();

    struct Pending {
        MimeBody* body;
        std::string_view text;
        int depth;
    };
    MimeSettings& settings = MimeSettings::instance();
    std::vector<Pending> work{{this, text, 0}};
    size_t entities = 1;
    while (!work.empty()) {
        Pending item = work.back();
        work.pop_back();
        MimeBody& body = *item.body;
        size_t headerLength = body.MimeHeader::load(item.text);
        std::string_view rest = item.text.substr(headerLength);
        if (body.isMultipart() && item.depth < kMaxDepth) {
            std::string boundary = body.getParameter("Content-Type", "boundary").value_or("");
            if (!boundary.empty()) {
                MultipartSplit split = splitMultipart(rest, boundary);
                if (!split.parts.empty() && entities + split.parts.size() <= kMaxEntities) {
                    entities += split.parts.size();
                    body.content_.assign(split.preamble);
                    for (std::string_view partText : split.parts)
                        work.push_back({&body.addPart(), partText, item.depth + 1});
                    continue;
                }
            }
        }
        settings.transferCoder(body.fieldValue("Content-Transfer-Encoding"))->decode(rest, body.content_);
    }
    return text.size();
}

}  // namespace viv::mime
