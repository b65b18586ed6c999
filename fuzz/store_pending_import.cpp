// The note an interrupted import leaves beside the Inbox: whatever it holds,
// reading it is bounded, and a note that reads is written back the same.
#include <cstdint>
#include <string_view>

#include "store/PendingImport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto sources = viv::store::parsePendingImport(text);
    if (!sources)
        return 0;
    if (sources->size() > viv::store::kMaxPendingSources)
        __builtin_trap();
    for (const auto& s : *sources) {
        if (s.record < 1 || s.dataOffset < 0 || s.dataSize < 0 || s.name.find('/') != std::string::npos)
            __builtin_trap();
    }
    auto again = viv::store::parsePendingImport(viv::store::formatPendingImport(*sources));
    if (!again || again->size() != sources->size())
        __builtin_trap();
    for (size_t i = 0; i < sources->size(); ++i) {
        const auto& a = (*sources)[i];
        const auto& b = (*again)[i];
        if (a.record != b.record || a.dataOffset != b.dataOffset || a.dataSize != b.dataSize ||
            a.device != b.device || a.inode != b.inode || a.name != b.name)
            __builtin_trap();
    }
    return 0;
}
