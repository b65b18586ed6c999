#pragma once
// What may go into the compose window's Attach box: the paths of dropped or
// chosen files. The box is one line of paths separated by "," or ";" whose
// pieces the builder trims, so a path is only added when it survives that.
#include <string>
#include <string_view>
#include <vector>

namespace viv::composer {

enum class AttachRefusal {
    None,            // the path may be added
    NotRegularFile,  // a folder, FIFO, device or socket (also through a link), or nothing at all
    Unlistable,      // holds "," or ";", a control character, or blanks at either end
};

// Whether `path` may be added: it must name a regular file, a symbolic link
// followed to its end (a dangling or looping link is refused), and be
// writable into the box unchanged.
AttachRefusal checkAttachment(const std::string& path);

// The Attach box after adding each path that checkAttachment accepts, joined
// with ", " to what is there; the others are left out.
std::string appendAttachments(std::string_view attach, const std::vector<std::string>& paths);

}  // namespace viv::composer
