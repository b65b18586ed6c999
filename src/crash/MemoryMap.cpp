/*
 * Reads a process map file in the /proc/self/maps format into fixed arrays without allocating.
 * load reads the file in chunks, splits it into lines, parses each with parseMapLine and passes it
 * to take. take merges adjacent readable ranges, gathers file-backed modules, and notes where the
 * mapping holding the probe address ends. moduleAt and mapped then answer lookups by linear
 * search, so they reflect only the latest load.
 */
#include "crash/MemoryMap.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace viv::crash {

namespace {

bool parseHex(const char*& p, const char* end, uint64_t& out) {
    const char* start = p;
    uint64_t v = 0;
    while (p < end) {
        char c = *p;
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        // A nonzero top nibble means one more digit would overflow 64 bits, so the value is
        // rejected instead of losing high bits.
        if (v >> 60)
            return false;
        v = (v << 4) | static_cast<uint64_t>(d);
        ++p;
    }
    out = v;
    // False when not a single hex digit was read: "7f3a" gives 0x7f3a, "-" gives false.
    return p != start;
}

// Skips the rest of the current field and the spaces after it.
void skipField(const char*& p, const char* end) {
    while (p < end && *p != ' ') ++p;
    while (p < end && *p == ' ') ++p;
}

// a must end exactly after n matching characters, so "/lib/x" does not match a stored "/lib/x.so".
bool samePath(const char* a, const char* b, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (a[i] != b[i])
            return false;
    return a[n] == '\0';
}

}  // namespace

bool parseMapLine(const char* line, size_t length, MapLine& out) {
    const char* p = line;
    const char* end = line + length;
    uint64_t start = 0, stop = 0, offset = 0;
    // Reads "start-end" and needs end not below start.
    if (!parseHex(p, end, start) || p >= end || *p++ != '-' || !parseHex(p, end, stop) || stop < start)
        return false;
    // A single space must follow, then at least four permission characters.
    if (p >= end || *p++ != ' ' || end - p < 4)
        return false;
    out.start = static_cast<uintptr_t>(start);
    out.end = static_cast<uintptr_t>(stop);
    // Only the 'r' at index 0 and the 'x' at index 2 are read.
    out.readable = p[0] == 'r';
    out.executable = p[2] == 'x';
    skipField(p, end);
    if (!parseHex(p, end, offset))
        return false;
    out.offset = offset;
    while (p < end && *p == ' ') ++p;
    skipField(p, end);  // device
    skipField(p, end);  // inode
    // path points into line and is not terminated; it is empty for anonymous mappings and may be a
    // bracketed name.
    out.path = p;
    out.pathLength = static_cast<size_t>(end - p);
    return true;
}

void MemoryMap::take(const MapLine& line) {
    if (line.readable) {
        // A readable range that starts where the previous one ended extends it; once kMaxRanges
        // are stored, further unmerged ranges are dropped.
        if (ranges_ > 0 && rangeEnd_[ranges_ - 1] == line.start)
            rangeEnd_[ranges_ - 1] = line.end;
        else if (ranges_ < kMaxRanges) {
            rangeStart_[ranges_] = line.start;
            rangeEnd_[ranges_] = line.end;
            ++ranges_;
        }
    }
    // Records the end of the mapping that holds probe_, whatever its permissions.
    if (probe_ >= line.start && probe_ < line.end)
        probeEnd_ = line.end;
    // Only absolute paths count as modules, so bracketed and anonymous mappings stop here.
    if (line.pathLength == 0 || line.path[0] != '/')
        return;
    if (count_ > 0) {
        ModuleSpan& last = modules_[count_ - 1];
        // A later mapping of the same file extends the last module, including any gap between
        // them.
        if (samePath(last.path, line.path, line.pathLength) && line.start >= last.end) {
            last.end = line.end;
            return;
        }
    }
    // A new module starts only at a mapping of file offset 0 and only while there is room.
    if (line.offset != 0 || count_ == kMaxModules)
        return;
    // A path that does not fit with its terminator is not recorded.
    if (line.pathLength >= sizeof modules_[0].path)
        return;
    ModuleSpan& m = modules_[count_++];
    m.base = line.start;
    m.end = line.end;
    for (size_t i = 0; i < line.pathLength; ++i) m.path[i] = line.path[i];
    m.path[line.pathLength] = '\0';
}

bool MemoryMap::load(uintptr_t probe, const char* file) {
    // Counts and probe are reset before opening, so a failed open leaves an empty map and returns
    // false.
    count_ = 0;
    ranges_ = 0;
    probe_ = probe;
    probeEnd_ = 0;
    int fd = ::open(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Kept static, off the small alternate signal stack.
    static char chunk[4096];
    static char line[1024];
    size_t lineLength = 0;
    bool overlong = false;
    for (;;) {
        ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        for (ssize_t i = 0; i < n; ++i) {
            char c = chunk[i];
            if (c != '\n') {
                // A line longer than 1024 bytes is marked overlong and skipped whole at its
                // newline.
                if (lineLength < sizeof line)
                    line[lineLength++] = c;
                else
                    overlong = true;
                continue;
            }
            MapLine parsed;
            if (!overlong && parseMapLine(line, lineLength, parsed))
                take(parsed);
            lineLength = 0;
            overlong = false;
        }
    }
    ::close(fd);
    MapLine last;
    // A last line without a newline is still parsed.
    if (lineLength > 0 && !overlong && parseMapLine(line, lineLength, last))
        take(last);
    return true;
}

// The first module whose [base, end) holds address, or nullptr.
const ModuleSpan* MemoryMap::moduleAt(uintptr_t address) const {
    for (size_t i = 0; i < count_; ++i)
        if (address >= modules_[i].base && address < modules_[i].end)
            return &modules_[i];
    return nullptr;
}

// True when address lies in one of the merged readable ranges.
bool MemoryMap::mapped(uintptr_t address) const {
    for (size_t i = 0; i < ranges_; ++i)
        if (address >= rangeStart_[i] && address < rangeEnd_[i])
            return true;
    return false;
}

}  // namespace viv::crash
