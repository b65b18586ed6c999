// Rule files: readable and scrambled forms.
#include <cstdint>
#include <string_view>

#include "webmail/RuleScramble.h"
#include "webmail/WebmailRule.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    viv::webmail::WebmailRule r = viv::webmail::parseRule(text);
    // These bounds on the field count and the step list must hold for any input.
    if (r.fieldCount > viv::webmail::WebmailRule::kMaxField + 1 || r.before.size() > r.kMaxSteps)
        __builtin_trap();
    // The same bytes are also read as the scrambled form; the result is discarded, so only a crash
    // counts.
    viv::webmail::parseRule(viv::webmail::unscrambleRule(text));
    return 0;
}
