// Replies of the update service: whatever the reply, an address handed on is
// a web address.
#include <cstdint>
#include <string_view>

#include "proto/http/HttpUrl.h"
#include "update/UpdateService.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto o = viv::update::outcomeOfReply(std::string_view(reinterpret_cast<const char*>(data), size));
    bool offered =
        o.kind == viv::update::UpdateKind::NewProgram || o.kind == viv::update::UpdateKind::NewWebmailData;
    if (offered && !viv::http::isWebAddress(o.url))
        __builtin_trap();
    return 0;
}
