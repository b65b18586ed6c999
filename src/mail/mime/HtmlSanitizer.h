#pragma once
// Removes active content from a mail's HTML before it is shown.
#include <string>
#include <string_view>

namespace viv::mime {

// The HTML with script, iframe, frame, frameset, object, embed and applet
// elements (and their content), comments, on* attributes, javascript:,
// vbscript: and data: URLs, script in style attributes, and meta refresh
// removed. Other markup and all text are kept. Linear in the input size.
std::string sanitizeHtml(std::string_view html);

}  // namespace viv::mime
