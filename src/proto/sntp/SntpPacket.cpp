#include "proto/sntp/SntpPacket.h"

#include "base/CheckError.h"

namespace viv::sntp {

std::array<uint8_t, kPacketSize> buildRequest(const NtpTimestamp& transmit) {
    std::array<uint8_t, kPacketSize> p{};
    p[0] = 0x1B;
    writeTimestamp(p.data() + 40, transmit);
    return p;
}

Result<SntpResult> parseReply(const uint8_t* data, size_t size, const NtpTimestamp& sent) {
    // Bytes that are no answer to our request are Malformed; a well-formed
    // reply in which the server declines to serve the time (a kiss with
    // stratum 0, an unsynchronised clock, a stratum past 15) is Refused.
    auto bad = [](const char* why) { return makeError(kWsaProtocolNotSupported, why, ErrorKind::Malformed); };
    auto refused = [](const char* why) {
        return makeError(kWsaProtocolNotSupported, why, ErrorKind::Refused);
    };
    if (data == nullptr || size < kPacketSize)
        return bad("reply shorter than 48 bytes");
    int leap = (data[0] >> 6) & 3;
    int version = (data[0] >> 3) & 7;
    int mode = data[0] & 7;
    if (mode != 4 && mode != 5)
        return bad("reply is not in server mode");
    if (version < 1 || version > 4)
        return bad("unknown protocol version");
    if (leap == 3)
        return refused("server clock not synchronised");
    if (data[1] < 1 || data[1] > 15)
        return refused("stratum out of range");
    SntpResult r;
    r.leap = leap;
    r.stratum = data[1];
    r.originate = readTimestamp(data + 24);
    r.receive = readTimestamp(data + 32);
    r.transmit = readTimestamp(data + 40);
    if (r.transmit.seconds == 0 && r.transmit.fraction == 0)
        return bad("transmit time is zero");
    if (!(r.originate == sent))
        return bad("reply does not answer our request");
    return r;
}

double clockOffset(const NtpTimestamp& t1, const NtpTimestamp& t2, const NtpTimestamp& t3,
                   const NtpTimestamp& t4) {
    return (difference(t2, t1) + difference(t3, t4)) / 2;
}

}  // namespace viv::sntp
