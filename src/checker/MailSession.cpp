#include "checker/MailSession.h"

namespace viv {

Status Pop3Session::fetchHeaders(const std::vector<int64_t>& numbers,
                                 std::vector<std::optional<std::string>>& headers) {
    headers.assign(numbers.size(), std::nullopt);
    size_t i = 0;
    if (useTop_) {
        Status got = c_.retrieveHeaders(numbers, headers);
        if (!got)
            return got;
        // The first refused TOP means the server does not do TOP: from there
        // on every header comes from RETR.
        while (i < numbers.size() && headers[i]) ++i;
        if (i == numbers.size())
            return Status::success();
        useTop_ = false;
        for (size_t k = i; k < numbers.size(); ++k) headers[k].reset();
    }
    for (; i < numbers.size(); ++i) {
        std::string text;
        Status got = c_.retrieve(numbers[i], text);
        if (got)
            headers[i] = std::move(text);
        else if (net::sessionLost(got.error()))
            return got;
    }
    return Status::success();
}

Status Pop3Session::end(bool confirmDeletions) {
    if (!confirmDeletions) {
        c_.quit();
        return Status::success();
    }
    return c_.quitAndWait();
}

Status ImapSession::end(bool confirmDeletions) {
    // CLOSE (sent only after a STORE) removes the marked mails; the logout
    // waits for it.
    Status confirmed = c_.logout();
    if (!confirmDeletions)
        return Status::success();
    return confirmed;
}

}  // namespace viv
