#pragma once
// Reading a client's Status in the transcript tests: its outcome as a word,
// its reason and code, whether it cost the session, and as a gtest result
// that prints the reason when it failed.
#include <gtest/gtest.h>

#include <string>

#include "base/Result.h"
#include "net/MailClientCore.h"

namespace viv::test {

inline std::string show(bool ok) {
    return ok ? "ok" : "fail";
}
inline std::string show(const Status& st) {
    return show(st.ok());
}
// The reason of a failure; empty on success.
inline std::string why(const Status& st) {
    return st.ok() ? std::string() : st.error().text;
}
inline int code(const Status& st) {
    return st.ok() ? 0 : st.error().code;
}
// True when the failure left the session unusable.
inline bool lost(const Status& st) {
    return !st.ok() && net::sessionLost(st.error());
}
inline ::testing::AssertionResult succeeded(const Status& st) {
    if (st.ok())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << st.error().text;
}

}  // namespace viv::test
