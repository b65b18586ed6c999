#pragma once
// Content types of attachments by file extension, and the media-type index
// the readers use.
#include <optional>
#include <string>
#include <string_view>

namespace viv::mime {

// "type/subtype" for a file extension (case ignored), or nullopt when the
// table has none.
std::optional<std::string> contentTypeForExtension(std::string_view extension);

// Content type for a file name: by the text after its last ".", or
// "application/octet-stream" when there is no "." or the extension is unknown.
std::string contentTypeForFileName(std::string_view name);

// 0 "text", 1 "image", 2 "audio", 3 "video", 4 "application", 5 "multipart",
// 6 "message", 7 anything else; compared without case against the type part
// of a Content-Type value.
int mediaTypeIndex(std::string_view contentType);

// Name of a media-type index 0..6 ("text" ... "message"); "other" for 7.
const char* mediaTypeName(int index);

}  // namespace viv::mime
