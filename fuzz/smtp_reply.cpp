// Feeds arbitrary server bytes to the SMTP reply reader in pieces whose sizes
// come from the input itself.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "proto/smtp/SmtpReplyReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using viv::smtp::SmtpReply;
    using viv::smtp::SmtpReplyReader;
    if (size == 0)
        return 0;
    // The first byte picks a piece size of 1 to 17. For example, byte 37 gives 37 % 17 + 1 = 4, so
    // the remaining bytes are appended four at a time.
    size_t step = data[0] % 17 + 1;
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    SmtpReplyReader reader;
    for (size_t pos = 0; pos < bytes.size(); pos += step) {
        reader.append(bytes.substr(pos, step));
        SmtpReply reply;
        SmtpReplyReader::Outcome outcome;
        while ((outcome = reader.next(reply)) == SmtpReplyReader::Outcome::kReply) {
            // A reply text longer than one and a half times kMaxReply traps, so the fuzzer records
            // it as a crash.
            if (reply.text.size() > SmtpReplyReader::kMaxReply + SmtpReplyReader::kMaxReply / 2)
                __builtin_trap();
        }
        // Once the reader reports kTooLong, no further pieces are appended.
        if (outcome == SmtpReplyReader::Outcome::kTooLong)
            break;
    }
    return 0;
}
