#pragma once
// FNV-1a: hashes that stay the same across builds, runs and machines, for
// names and checksums written to files (std::hash promises none of that).
#include <cstdint>
#include <string_view>

namespace viv {

inline uint32_t stableHash32(std::string_view s) {
    uint32_t h = 2166136261u;
    for (unsigned char c : s) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
}

inline uint64_t stableHash64(std::string_view s) {
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : s) {
        h ^= c;
        h *= 1099511628211ull;
    }
    return h;
}

}  // namespace viv
