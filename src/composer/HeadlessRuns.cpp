#include "composer/HeadlessRuns.h"

#include "composer/BannerFetch.h"
#include "composer/MailboxRefresh.h"
#include "platform/Files.h"
#include "store/ImportDownloads.h"

namespace viv::composer {

std::string runUpdateMailbox(const std::string& folder) {
    store::ImportResult r = store::importDownloads(folder);
    postMailboxRefresh(2);
    return r.error;
}

void runBanner(const std::string& folder) { fetchBanners(bannerUrls(joinPath(folder, "murex.ini"))); }

}  // namespace viv::composer
