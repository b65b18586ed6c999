#pragma once
// The hand-off file a reply from the report list leaves for the composer
// program: "skyquill_init.dat" in the program folder with the recipient and
// the subject of the new mail.
#include <string>
#include <string_view>

#include "base/Result.h"

namespace viv {

inline constexpr const char* kReplyHandoffName = "skyquill_init.dat";

// Exactly two lines, each ending in CR LF: "TO: " and the row's From text,
// "TITLE: Re: " and its Subject text. CR, LF and NUL in the texts become
// blanks, so whatever a header held, it can never add a line of its own.
std::string replyHandoffLines(std::string_view from, std::string_view subject);

// Writes those lines to the hand-off file of `folder` with mode 0600. The file
// is replaced as a whole: whatever stands at its name (a symbolic link
// included) is replaced, never written through.
Status writeReplyHandoff(const std::string& folder, std::string_view from, std::string_view subject);

}  // namespace viv
