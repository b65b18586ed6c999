#pragma once
// The process's memory map (/proc/self/maps) read with open/read only, for
// the crash handler: the file-backed images (executable and shared objects)
// that stand for loaded modules, and the mapping that holds an address.
#include <cstddef>
#include <cstdint>

namespace viv::crash {

// One line of the map.
struct MapLine {
    uintptr_t start = 0;
    uintptr_t end = 0;
    bool readable = false;
    bool executable = false;
    uint64_t offset = 0;
    const char* path = nullptr;  // points into the parsed line; empty for anonymous
    size_t pathLength = 0;
};

// Parses "start-end perms offset dev inode [path]". False for a malformed line.
bool parseMapLine(const char* line, size_t length, MapLine& out);

// A loaded image: the span from its first mapping (file offset 0) to the end
// of the last consecutive mapping of the same file.
struct ModuleSpan {
    uintptr_t base = 0;
    uintptr_t end = 0;
    char path[512] = {};
};

class MemoryMap {
  public:
    static constexpr size_t kMaxModules = 512;

    // Reads /proc/self/maps (or the given file). Keeps the file-backed images
    // and remembers the mapping that contains `probe` (e.g. the stack pointer).
    bool load(uintptr_t probe, const char* file = "/proc/self/maps");

    size_t moduleCount() const { return count_; }
    const ModuleSpan& module(size_t i) const { return modules_[i]; }
    // The image that contains address, or null.
    const ModuleSpan* moduleAt(uintptr_t address) const;
    // End of the mapping that holds the probe address (0 when none).
    uintptr_t probeMappingEnd() const { return probeEnd_; }
    // True when address lies in any readable mapping.
    bool mapped(uintptr_t address) const;

  private:
    void take(const MapLine& line);

    ModuleSpan modules_[kMaxModules];
    size_t count_ = 0;
    uintptr_t probe_ = 0;
    uintptr_t probeEnd_ = 0;
    // Readable ranges, merged where adjacent, for mapped().
    static constexpr size_t kMaxRanges = 4096;
    uintptr_t rangeStart_[kMaxRanges];
    uintptr_t rangeEnd_[kMaxRanges];
    size_t ranges_ = 0;
};

}  // namespace viv::crash
