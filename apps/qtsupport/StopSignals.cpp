/*
 * Turns termination signals into a Qt signal through a socket pair. The handler only writes a byte
 * into one end. A notifier on the other end wakes the event loop, drains the bytes and emits
 * stopRequested. The pair is global because the handler cannot reach an instance, which is why
 * only one instance may exist.
 */
#include "qtsupport/StopSignals.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace viv::gui {

namespace {

// Both ends stay -1 until the constructor opens the pair, and again after the destructor.
int gPipe[2] = {-1, -1};

extern "C" void vivQtSupportStopSignal(int) {
    // errno is saved and restored so the interrupted code does not see the write's errno.
    int saved = errno;
    char b = 1;
    // Only a write: the one async-signal-safe way to reach the event loop.
    ssize_t ignored = ::write(gPipe[1], &b, 1);
    (void)ignored;
    errno = saved;
}

}  // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
    // If the pair cannot be made, no handlers are installed and the signals keep their default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gPipe) != 0)
        return;
    notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char buf[64];
        // The loop empties the non-blocking socket, so several signals that arrive together
        // produce a single stopRequested.
        while (::read(gPipe[0], buf, sizeof buf) > 0) {
        }
        emit stopRequested();
    });
    struct sigaction sa {};
    sa.sa_handler = vivQtSupportStopSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART makes system calls interrupted by these signals resume rather than fail with
    // EINTR.
    sa.sa_flags = SA_RESTART;
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
}

// Default handlers come back before the sockets close, so no later signal writes to a closed or
// reused descriptor.
StopSignals::~StopSignals() {
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(sig, &sa, nullptr);
    delete notifier_;
    notifier_ = nullptr;
    for (int& fd : gPipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

}  // namespace viv::gui
