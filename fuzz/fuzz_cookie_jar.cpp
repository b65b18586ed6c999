// Set-Cookie values from hosts: each input line is "host<TAB>value"; after
// storing them all, the Cookie line of every host must stay within its cap.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "proto/http/CookieJar.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    viv::http::CookieJar jar;
    std::vector<std::string> hosts;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        std::string_view line = text.substr(pos, lf == std::string_view::npos ? text.npos : lf - pos);
        pos = lf == std::string_view::npos ? text.size() : lf + 1;
        size_t tab = line.find('\t');
        std::string host(line.substr(0, tab == std::string_view::npos ? 0 : tab));
        jar.Store(tab == std::string_view::npos ? line : line.substr(tab + 1), host, host.size() % 2 == 0,
                  1700000000);
        hosts.push_back(host);
    }
    if (jar.cookies().size() > viv::http::CookieJar::kMaxCookies)
        __builtin_trap();
    for (const auto& h : hosts)
        if (jar.CookieLine(h, "/a/b", true, 1700000000).size() > viv::http::CookieJar::kMaxLine)
            __builtin_trap();
    return 0;
}
