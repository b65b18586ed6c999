#pragma once
// The banner pages the checker asks for: the URLs of [SUPPORT] BEFORE1,
// BEFORE2, ... of murex.ini, each fetched once and thrown away.
#include <string>
#include <vector>

namespace viv::composer {

// The URLs in order, up to the first missing or empty key.
std::vector<std::string> bannerUrls(const std::string& murexIniPath);

// GETs each http or https URL (others are skipped) through libcurl with the
// fixed Accept and User-Agent headers, a 30 s connect and 60 s total limit,
// no redirects; answers are discarded and errors ignored. Returns how many
// requests got an HTTP answer (for tests).
int fetchBanners(const std::vector<std::string>& urls);

}  // namespace viv::composer
