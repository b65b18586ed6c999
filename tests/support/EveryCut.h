#pragma once
// The ways a reply can arrive from a server: whole, in two pieces cut at
// every byte position, and one byte at a time. A byte-fed reader must give
// the same items, needs and errors however its bytes were cut.
#include <string>
#include <string_view>
#include <vector>

namespace viv::test {

struct Cut {
    std::string name;
    std::vector<std::string_view> pieces;
};

inline std::vector<Cut> everyCut(std::string_view bytes) {
    std::vector<Cut> cuts;
    cuts.push_back({"whole", {bytes}});
    for (size_t at = 1; at < bytes.size(); ++at)
        cuts.push_back({"cut at " + std::to_string(at), {bytes.substr(0, at), bytes.substr(at)}});
    Cut single{"one byte at a time", {}};
    for (size_t i = 0; i < bytes.size(); ++i) single.pieces.push_back(bytes.substr(i, 1));
    cuts.push_back(std::move(single));
    return cuts;
}

}  // namespace viv::test
