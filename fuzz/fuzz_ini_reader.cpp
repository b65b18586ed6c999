// Settings files are written by hand: any bytes must parse, read and
// serialise without a crash, and a save must lose nothing a reader sees:
// every section and key read back from the saved text gives the same value.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/IniDocument.h"

namespace {

void requireSameValues(const viv::IniDocument& a, const viv::IniDocument& b) {
    for (const std::string& section : a.sectionNames()) {
        for (const std::string& key : a.keys(section)) {
            if (a.getString(section, key, "\x01missing") != b.getString(section, key, "\x01missing"))
                std::abort();
            if (a.getInt(section, key, -7) != b.getInt(section, key, -7))
                std::abort();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    viv::IniDocument doc = viv::IniDocument::parse(text);
    (void)doc.getString("SETTING", "INTERVAL", "x");
    (void)doc.getInt("Account0", "PORT", 110);
    viv::IniDocument saved = viv::IniDocument::parse(doc.serialize());
    requireSameValues(doc, saved);

    doc.setString("SETTING", "KEY", "value");
    if (doc.getString("SETTING", "KEY") != "value")
        std::abort();
    doc.removeKey("SETTING", "KEY");
    doc.removeSection("Account0");
    if (doc.hasSection("Account0"))
        std::abort();
    (void)doc.serialize();
    return 0;
}
