/*
 * Reads the banner URLs from murex.ini and requests each one, throwing the answers away.
 * bannerUrls stops at the first gap in the BEFORE numbering. fetchBanners sets up libcurl
 * globally, then uses a fresh easy handle for each URL with fixed headers, limits and a write
 * callback that discards the data, and counts the transfers that completed.
 */
#include "composer/BannerFetch.h"

#include <curl/curl.h>

#include "base/Strings.h"
#include "platform/ProfileFile.h"

namespace viv::composer {

namespace {

constexpr const char* kAgent = "Mozilla/4.0 (compatible; MSIE 5.5; Windows 98)";

// Reporting every byte as taken keeps the transfer going; returning less would make libcurl end it
// with a write error.
size_t discard(char*, size_t size, size_t count, void*) {
    return size * count;
}

}  // namespace

std::vector<std::string> bannerUrls(const std::string& murexIniPath) {
    IniDocument ini = ProfileFile(murexIniPath).read();
    std::vector<std::string> urls;
    // Keys run from BEFORE1 to BEFORE999; with only BEFORE1 and BEFORE3 set, just BEFORE1 is
    // returned.
    for (int i = 1; i < 1000; ++i) {
        std::string url = ini.getString("SUPPORT", format("BEFORE%d", i));
        if (url.empty())
            break;
        urls.push_back(url);
    }
    return urls;
}

int fetchBanners(const std::vector<std::string>& urls) {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    int answered = 0;
    for (const auto& url : urls) {
        if (!istartsWith(url, "http://") && !istartsWith(url, "https://"))
            continue;
        CURL* h = curl_easy_init();
        if (!h)
            continue;
        curl_slist* headers = curl_slist_append(nullptr, "Accept: text/*");
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
        curl_easy_setopt(h, CURLOPT_USERAGENT, kAgent);
        // libcurl itself is limited to http and https as well.
        curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 30000L);
        curl_easy_setopt(h, CURLOPT_TIMEOUT, 60L);
        curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        // 16 << 20 is 16 MiB; a larger answer ends the transfer with an error and is not counted.
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(16 << 20));
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
        // Without CURLOPT_FAILONERROR, an HTTP error status such as 404 still yields CURLE_OK and
        // is counted.
        if (curl_easy_perform(h) == CURLE_OK)
            ++answered;
        curl_slist_free_all(headers);
        curl_easy_cleanup(h);
    }
    return answered;
}

}  // namespace viv::composer
