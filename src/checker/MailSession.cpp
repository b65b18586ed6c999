#include "checker/MailSession.h"

namespace viv {

bool Pop3Session::fetchHeaders(const std::vector<int64_t>& numbers,
                               std::vector<std::optional<std::string>>& headers) {
    headers.assign(numbers.size(), std::nullopt);
    size_t i = 0;
    if (useTop_) {
        if (!c_.retrieveHeaders(numbers, headers))
            return false;
        // The first refused TOP means the server does not do TOP: from there
        // on every header comes from RETR.
        while (i < numbers.size() && headers[i]) ++i;
        if (i == numbers.size())
            return true;
        useTop_ = false;
        for (size_t k = i; k < numbers.size(); ++k) headers[k].reset();
    }
    for (; i < numbers.size(); ++i) {
        std::string text;
        if (c_.retrieve(numbers[i], text))
            headers[i] = std::move(text);
        else if (c_.transportFailed())
            return false;
    }
    return true;
}

bool Pop3Session::end(bool confirmDeletions) {
    if (!confirmDeletions) {
        c_.quit();
        return true;
    }
    return c_.quitAndWait();
}

bool ImapSession::end(bool confirmDeletions) {
    // CLOSE (sent only after a STORE) removes the marked mails; the logout
    // waits for it.
    bool confirmed = c_.logout();
    return confirmed || !confirmDeletions;
}

}  // namespace viv
