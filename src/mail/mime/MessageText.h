#pragma once
// Text helpers for what the user typed before it becomes a message.
#include <string>
#include <string_view>

namespace viv::mime {

// Every line end (CR LF, lone LF, lone CR) becomes CR LF.
std::string normaliseLineEnds(std::string_view text);

// "&", "<" and ">" as entities, so that typed text shows as typed in HTML.
std::string escapeHtmlText(std::string_view text);

}  // namespace viv::mime
