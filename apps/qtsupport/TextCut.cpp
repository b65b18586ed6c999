/*
 * Returns an owned copy of the shared character-boundary cut.
 */
#include "qtsupport/TextCut.h"

#include "base/Strings.h"

namespace viv::gui {

std::string cutUtf8(std::string_view text, size_t maxBytes) {
    return std::string(cutAtCharacter(text, maxBytes));
}

}  // namespace viv::gui
