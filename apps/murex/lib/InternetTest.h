#pragma once
// The internet test of start-up: resolving a well-known public host name.
// The look-up runs on a thread of its own; the answer comes back on the
// caller's thread.
#include <QObject>
#include <functional>

namespace viv::murex {

inline constexpr const char* kInternetTestHost = "www.wikipedia.org";

// Calls done(resolved) on receiver's thread once the name was looked up
// (never when receiver is gone by then).
void startInternetTest(QObject* receiver, std::function<void(bool)> done);

}  // namespace viv::murex
