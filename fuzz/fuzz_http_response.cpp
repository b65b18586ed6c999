// HTTP responses fed in two pieces (the first byte chooses where to split),
// then the close; and the URL parser and resolver on the same bytes.
#include <cstdint>
#include <string_view>

#include "proto/http/HttpResponseParser.h"
#include "proto/http/HttpUrl.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    std::string_view all(reinterpret_cast<const char*>(data) + 1, size - 1);
    size_t split = all.empty() ? 0 : data[0] % (all.size() + 1);
    viv::http::HttpResponseParser p;
    p.feed(all.substr(0, split));
    p.feed(all.substr(split));
    p.finish();
    if (p.body().size() > viv::http::HttpResponseParser::kMaxBody)
        __builtin_trap();
    if (p.state() == viv::http::HttpResponseParser::State::Done &&
        (p.statusCode() < 100 || p.statusCode() > 999))
        __builtin_trap();
    if (auto u = viv::http::HttpUrl::parse(all)) {
        (void)u->requestTarget();
        (void)viv::http::resolveReference(*u, all.substr(split));
    }
    return 0;
}
