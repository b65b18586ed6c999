#pragma once
// The 48-byte SNTP request and the checks a reply must pass.
#include <array>
#include <cstddef>
#include <cstdint>

#include "base/Result.h"
#include "proto/sntp/NtpTimestamp.h"

namespace viv::sntp {

inline constexpr size_t kPacketSize = 48;
// Header plus room for the optional key identifier and digest.
inline constexpr size_t kMaxReply = 68;

// What a query yields.
struct SntpResult {
    int leap = 0;
    int stratum = 0;
    NtpTimestamp originate;    // T1, our transmit time echoed
    NtpTimestamp receive;      // T2
    NtpTimestamp transmit;     // T3
    NtpTimestamp destination;  // T4, our clock when the reply became readable
    double offset = 0;         // ((T2 - T1) + (T3 - T4)) / 2 seconds
};

// Byte 0 = 0x1B (leap 0, version 3, client mode), transmit time at 40-47.
std::array<uint8_t, kPacketSize> buildRequest(const NtpTimestamp& transmit);

// Accepts a reply of at least 48 bytes with mode 4 or 5, version 1-4, leap
// indicator not 3, stratum 1-15, a non-zero transmit time, and an originate
// time equal to `sent` (the transmit time of our request). Fills everything
// but the destination time and offset. Error code kWsaProtocolNotSupported
// with the reason in plain words.
Result<SntpResult> parseReply(const uint8_t* data, size_t size, const NtpTimestamp& sent);

// ((T2 - T1) + (T3 - T4)) / 2.
double clockOffset(const NtpTimestamp& t1, const NtpTimestamp& t2, const NtpTimestamp& t3,
                   const NtpTimestamp& t4);

}  // namespace viv::sntp
