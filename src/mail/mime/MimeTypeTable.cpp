/*
 * Maps file extensions to content types through a fixed table, and the type part of a Content-Type
 * value to an index into kTypeNames. Each row stores that index instead of a name, so the row {1,
 * "jpeg", "jpg"} yields "image/jpeg".
 */
#include "mail/mime/MimeTypeTable.h"

#include "base/Strings.h"

namespace viv::mime {

namespace {

struct TypeRow {
    int type;
    const char* subtype;
    const char* extension;
};

// The position of each name is its media-type index; "other" is 7.
constexpr const char* kTypeNames[] = {"text",        "image",     "audio",   "video",
                                      "application", "multipart", "message", "other"};

// Searched in this order.
constexpr TypeRow kRows[] = {
    {4, "xml", "xml"},
    {4, "msword", "doc"},
    {4, "rtf", "rtf"},
    {4, "vnd.ms-excel", "xls"},
    {4, "vnd.ms-powerpoint", "ppt"},
    {4, "pdf", "pdf"},
    {4, "zip", "zip"},
    {1, "jpeg", "jpeg"},
    {1, "jpeg", "jpg"},
    {1, "gif", "gif"},
    {1, "tiff", "tif"},
    {1, "tiff", "tiff"},
    {2, "basic", "wav"},
    {2, "basic", "mp3"},
    {3, "mpeg", "mpg"},
    {3, "mpeg", "mpeg"},
};

}  // namespace

// The first row whose extension matches wins; several extensions may share a subtype, as "jpg" and
// "jpeg" do.
std::optional<std::string> contentTypeForExtension(std::string_view extension) {
    for (const TypeRow& row : kRows)
        if (iequals(row.extension, extension))
            return std::string(kTypeNames[row.type]) + "/" + row.subtype;
    return std::nullopt;
}

std::string contentTypeForFileName(std::string_view name) {
    // rfind takes the last dot: "backup.tar.zip" gives "zip", so "application/zip"; "file." gives
    // an empty extension that no row has, so "application/octet-stream".
    size_t dot = name.rfind('.');
    if (dot != std::string_view::npos)
        if (auto type = contentTypeForExtension(name.substr(dot + 1)))
            return *type;
    return "application/octet-stream";
}

int mediaTypeIndex(std::string_view contentType) {
    std::string_view v = trimView(contentType);
    size_t end = 0;
    while (end < v.size() && v[end] != '/' && v[end] != ';' && v[end] != ' ' && v[end] != '\t') ++end;
    std::string_view type = v.substr(0, end);
    // Only indices 0 to 6 are compared, so the text "other" also falls through to 7.
    for (int i = 0; i < 7; ++i)
        if (iequals(type, kTypeNames[i]))
            return i;
    return 7;
}

const char* mediaTypeName(int index) {
    return index >= 0 && index < 8 ? kTypeNames[index] : "other";
}

}  // namespace viv::mime
