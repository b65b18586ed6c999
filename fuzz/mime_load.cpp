// Loads arbitrary bytes as a mail and runs everything the viewer derives
// from it, then writes the tree back out.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "mail/mime/DisplayText.h"
#include "mail/mime/MimeBody.h"
#include "mail/mime/MimeOptions.h"
#include "mail/mime/ViewHtml.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace viv::mime;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    // The first byte picks the folding mode, which changes how values are read.
    MimeOptions options;
    options.autoFolding = size > 0 && (data[0] & 1);
    options.defaultCharset = options.autoFolding ? "euc-kr" : "";
    MimeBody body;
    body.load(text, options);
    for (const char* name : {"Subject", "From", "To", "Date", "Content-Type"}) {
        std::string shown = DisplayHeader(body, name);
        makeSafeFileName(shown);
    }
    std::string page = BuildViewHtml(body);
    bool attached = HasAttachmentParts(body);
    (void)attached;
    for (const MimeBody* leaf : leafParts(body)) (void)leaf->getParameter("Content-Type", "name");
    (void)body.store(options);
    return 0;
}
