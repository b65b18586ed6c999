// Input: 8 bytes of the transmit time we sent, 8 bytes of our receive time,
// then the datagram the server sent back.
#include <cstdint>
#include <cstdlib>

#include "proto/sntp/NtpTimestamp.h"
#include "proto/sntp/SntpPacket.h"

using namespace viv::sntp;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 16)
        return 0;
    NtpTimestamp sent = readTimestamp(data);
    NtpTimestamp arrived = readTimestamp(data + 8);
    const uint8_t* reply = data + 16;
    size_t length = size - 16;
    if (length > kMaxReply)
        length = kMaxReply;  // what the receive reads at most
    auto r = parseReply(reply, length, sent);
    if (!r)
        return 0;
    // Whatever was accepted answered our request and carries a server time.
    if (length < kPacketSize || !(r->originate == sent) || r->stratum < 1 || r->stratum > 15 || r->leap == 3)
        std::abort();
    double offset = clockOffset(r->originate, r->receive, r->transmit, arrived);
    if (!(offset > -4294967297.0 && offset < 4294967297.0))
        std::abort();
    for (const NtpTimestamp& t : {r->receive, r->transmit}) {
        UtcCalendar c = toCalendar(t);
        if (c.year < 1968 || c.year > 2106 || c.month < 1 || c.month > 12 || c.day < 1 || c.day > 31)
            std::abort();
        if (fromCalendar(c).seconds != t.seconds)
            std::abort();
    }
    return 0;
}
