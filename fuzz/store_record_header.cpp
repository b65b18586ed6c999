// The header of a downloaded mail turned into a mailbox record.
#include <cstdint>
#include <string_view>

#include "store/BuildRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    viv::store::MailRecord r = viv::store::buildRecordFromHeader(text, 0);
    auto bytes = r.encode();
    // Decoding the encoded record must give back the same party and subject strings; otherwise the
    // trap marks a round-trip failure.
    viv::store::MailRecord back = viv::store::MailRecord::decode(bytes.data());
    if (back.partyString() != r.partyString() || back.subjectString() != r.subjectString())
        __builtin_trap();
    (void)viv::store::reduceToNames(text);
    return 0;
}
