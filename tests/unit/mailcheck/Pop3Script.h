#pragma once
// Pieces of the scripted POP3 server the check tests talk to.
#include <string>

#include "base/Strings.h"

namespace viv {

// The reply to TOP or RETR for mail i: a header with its subject and date.
inline std::string mailReply(int i) {
    return format("S: Subject: Mail %d\nS: Date: Tue, 5 Mar 2024 09:15:00 +0000\nS: .\n", i);
}

// A POP3 server holding `count` mails with identities "UID<i>" (no UIDL when
// uidl is false), up to the end of the identity listing.
inline std::string pop3ServerWith(int count, bool uidl = true) {
    std::string s = "S: +OK ready\nC: USER u\nS: +OK\nC: PASS pw-1234\nS: +OK\n";
    s += format("C: STAT\nS: +OK %d %d\n", count, count * 100);
    if (uidl) {
        s += "C: UIDL\nS: +OK\n";
        for (int i = 1; i <= count; ++i) s += format("S: %d UID%d\n", i, i);
        s += "S: .\n";
    } else {
        s += "C: UIDL\nS: -ERR command not supported\n";
    }
    return s;
}

// The same with the size listing the first fetch asks for (100 bytes each).
inline std::string pop3ServerWithSizes(int count) {
    std::string s = pop3ServerWith(count) + "C: LIST\nS: +OK\n";
    for (int i = 1; i <= count; ++i) s += format("S: %d 100\n", i);
    return s + "S: .\n";
}

}  // namespace viv
