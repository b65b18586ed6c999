// Prints a password in the settings file's scrambled form, for the benchmark
// script that writes murex.ini.
#include <cstdio>

#include "base/Scramble.h"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    std::printf("%s\n", viv::scramblePassword(argv[1]).c_str());
    return 0;
}
