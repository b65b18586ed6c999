#pragma once
// A MIME entity: header fields, decoded content and owned child parts.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/Result.h"
#include "mail/mime/MimeHeader.h"
#include "mail/mime/MimeOutput.h"
#include "platform/UniqueFd.h"

namespace viv::mime {

class MimeBody : public MimeHeader {
  public:
    // Nesting deeper than this is kept as the entity's content, unparsed.
    static constexpr int kMaxDepth = 32;
    // Entities one load creates at most; parts beyond are kept unparsed.
    static constexpr size_t kMaxEntities = 100000;

    MimeBody() = default;
    ~MimeBody();
    MimeBody(const MimeBody&) = delete;
    MimeBody& operator=(const MimeBody&) = delete;

    const std::string& content() const { return content_; }
    void setContent(std::string_view bytes) {
        dropContentFile();
        content_.assign(bytes);
    }
    std::string& mutableContent() { return content_; }

    const std::vector<std::unique_ptr<MimeBody>>& parts() const { return parts_; }
    // Creates an empty child, appends it and returns it (owned by this entity).
    MimeBody& addPart();

    // Reads a regular file into the content: at most the size it had when it
    // was opened. Fails (code: errno, or 0 when refused) for anything that is
    // not a regular file, a read error, or a size whose base64 form could
    // not be held in memory.
    Status readContentFromFile(const std::string& path);

    // Makes a regular file the content without reading it: the file stays
    // open and is read in bounded chunks each time the entity is stored (at
    // most the size it had when it was opened), so that a large attachment
    // never has to be held in memory. Refused as readContentFromFile refuses.
    Status setContentFile(const std::string& path);

    // With a Content-Type already present only its "name" parameter is set;
    // otherwise a Content-Type from the extension is appended with "name".
    void setContentTypeFromFileName(std::string_view name);

    // Appends the entity in its wire form, written with `options`, to out.
    // Fails when an entity with two or more parts has no boundary.
    Status storeTo(std::string& out, const MimeOptions& options = {}) const;
    Status storeTo(MimeOutput& out, const MimeOptions& options = {}) const;
    Result<std::string> store(const MimeOptions& options = {}) const;
    // Length of the wire form, or -1 when it cannot be written.
    long long getLength(const MimeOptions& options = {}) const;

    // Replaces this entity with the one in text, read with `options`; returns
    // the bytes read (all of it). Multipart entities are split at their
    // boundary into parts; other content is decoded by its transfer
    // encoding. Never recursive.
    size_t load(std::string_view text, const MimeOptions& options = {});

  private:
    void dropContentFile();
    Status storeContent(MimeOutput& out, const MimeOptions& options) const;
    Status storeContentFile(MimeOutput& out, const MimeOptions& options) const;

    std::string content_;
    UniqueFd contentFd_;  // the content file of setContentFile, or none
    uint64_t contentFileSize_ = 0;
    std::vector<std::unique_ptr<MimeBody>> parts_;
};

}  // namespace viv::mime
