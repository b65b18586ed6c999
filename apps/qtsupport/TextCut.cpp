#include "qtsupport/TextCut.h"

namespace viv::gui {

namespace {

bool isContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Length of the sequence a lead byte announces; 1 for anything else.
size_t sequenceLength(char c) {
    unsigned char b = static_cast<unsigned char>(c);
    if (b >= 0xF0 && b <= 0xF4)
        return 4;
    if (b >= 0xE0)
        return b <= 0xEF ? 3 : 1;
    if (b >= 0xC2)
        return 2;
    return 1;
}

}  // namespace

std::string cutUtf8(std::string_view text, size_t maxBytes) {
    if (text.size() <= maxBytes)
        return std::string(text);
    // Find the lead byte of the character the limit falls into: at most three
    // continuation bytes back. When the limit cuts that character, end before it.
    size_t start = maxBytes;
    for (int back = 0; back < 3 && start > 0 && isContinuation(text[start]); ++back) --start;
    if (isContinuation(text[start]))
        return std::string(text.substr(0, maxBytes));  // not UTF-8 here: any cut will do
    size_t len = sequenceLength(text[start]);
    size_t end = start + len <= maxBytes ? start + len : start;
    return std::string(text.substr(0, end));
}

}  // namespace viv::gui
