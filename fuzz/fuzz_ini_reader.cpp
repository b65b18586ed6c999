// Settings files are written by hand: any bytes must parse, read back and
// serialise without a crash, and a serialised document must parse to the same
// values.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/IniDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    viv::IniDocument doc = viv::IniDocument::parse(text);
    for (const std::string& section : doc.sectionNames()) {
        for (const std::string& key : doc.keys(section)) {
            std::string v = doc.getString(section, key);
            (void)doc.getInt(section, key, 0);
            (void)v;
        }
    }
    (void)doc.getString("SETTING", "INTERVAL", "x");
    (void)doc.getInt("Account0", "PORT", 110);
    std::string once = doc.serialize();
    viv::IniDocument again = viv::IniDocument::parse(once);
    if (again.serialize() != once) std::abort();
    doc.setString("SETTING", "KEY", "value");
    doc.removeKey("SETTING", "KEY");
    doc.removeSection("Account0");
    (void)doc.serialize();
    return 0;
}
