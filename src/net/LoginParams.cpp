/*
 * Text helpers for server replies: masking the password and shortening a reply to its last line.
 */
#include "net/LoginParams.h"

#include "base/Strings.h"

namespace viv::net {

std::string maskSecret(std::string text, const std::string& secret) {
    if (secret.empty())
        return text;
    size_t pos = 0;
    while ((pos = text.find(secret, pos)) != std::string::npos) {
        text.replace(pos, secret.size(), "****");
        // Skipping past the replacement keeps a secret such as "*" from matching inside "****"
        // forever.
        pos += 4;
    }
    return text;
}

std::string lastLineOf(std::string_view text) {
    std::string_view t = trimView(text);
    size_t nl = t.find_last_of('\n');
    if (nl != std::string_view::npos)
        t = trimView(t.substr(nl + 1));
    return std::string(t);
}

}  // namespace viv::net
