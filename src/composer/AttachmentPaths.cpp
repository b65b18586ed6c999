/*
 * Decides which dropped or chosen paths may join the Attach box and adds them. listable refuses
 * any path that splitting the box at "," or ";" and trimming would change, checkAttachment then
 * follows links and demands a regular file, and appendAttachments joins the accepted paths to the
 * box's text with ", ".
 */
#include "composer/AttachmentPaths.h"

#include <sys/stat.h>

namespace viv::composer {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool listable(std::string_view path) {
    if (path.empty() || isBlank(path.front()) || isBlank(path.back()))
        return false;
    for (char c : path) {
        unsigned char u = static_cast<unsigned char>(c);
        // A comma or semicolon would split one path into two entries; control characters and DEL
        // are refused as well.
        if (c == ',' || c == ';' || u < 0x20 || u == 0x7F)
            return false;
    }
    return true;
}

}  // namespace

AttachRefusal checkAttachment(const std::string& path) {
    if (!listable(path))
        return AttachRefusal::Unlistable;
    struct stat st {};
    // stat follows links: a link to a document attaches the document.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return AttachRefusal::NotRegularFile;
    return AttachRefusal::None;
}

std::string appendAttachments(std::string_view attach, const std::vector<std::string>& paths) {
    std::string box(attach);
    for (const std::string& path : paths) {
        // Refused paths are dropped without any note: adding "a,b.txt" and "c.txt" to an empty box
        // gives just "c.txt".
        if (checkAttachment(path) != AttachRefusal::None)
            continue;
        if (!box.empty())
            box += ", ";
        box += path;
    }
    return box;
}

}  // namespace viv::composer
