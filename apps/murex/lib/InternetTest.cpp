/*
 * startInternetTest resolves kInternetTestHost for port 80 on a background thread and reports only
 * whether getaddrinfo succeeded. No connection is ever opened.
 */
#include "murex/lib/InternetTest.h"

#include <netdb.h>
#include <sys/socket.h>

#include "qtsupport/BackgroundCall.h"

namespace viv::murex {

void startInternetTest(QObject* receiver, std::function<void(bool)> done) {
    gui::runInBackground<bool>(
        receiver,
        [] {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo* found = nullptr;
            int rc = ::getaddrinfo(kInternetTestHost, "80", &hints, &found);
            // The addresses found are freed unread.
            if (found)
                ::freeaddrinfo(found);
            return rc == 0;
        },
        std::move(done));
}

}  // namespace viv::murex
