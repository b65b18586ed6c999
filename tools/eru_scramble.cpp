// Scrambles a readable rule file (".rul") into the ".eru" form the checker
// reads: eru_scramble <in.rul> <out.eru>. Running it on a ".eru" gives the
// readable text back.
#include <cstdio>
#include <string>

#include "platform/Files.h"
#include "webmail/RuleFolder.h"
#include "webmail/RuleScramble.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: eru_scramble <in.rul> <out.eru>\n");
        return 2;
    }
    auto text = viv::readWholeFile(argv[1], viv::webmail::kMaxRuleFileBytes);
    if (!text) {
        std::fprintf(stderr, "eru_scramble: cannot read %s: %s\n", argv[1], text.error().text.c_str());
        return 1;
    }
    viv::Status st = viv::writeFileAtomically(argv[2], viv::webmail::scrambleRule(*text), 0644);
    if (!st) {
        std::fprintf(stderr, "eru_scramble: cannot write %s: %s\n", argv[2], st.error().text.c_str());
        return 1;
    }
    return 0;
}
