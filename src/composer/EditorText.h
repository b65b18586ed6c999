#pragma once
// Text between the files and servers, whose lines end in CR LF, and the
// editors of the windows, whose lines end in LF.
#include <string>
#include <string_view>

namespace viv::composer {

// CR LF and a lone CR become LF.
std::string toEditorText(std::string_view text);
// Every LF becomes CR LF; a CR (which an editor does not hold) is dropped.
std::string fromEditorText(std::string_view text);

}  // namespace viv::composer
