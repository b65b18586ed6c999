/*
 * Checks what a sound setting names before it reaches the player. soundRouteOf picks wave or other
 * by the name's ending. For waves, checkWaveFile opens the file without blocking, checks its type
 * and size with fstat, and then reads the RIFF/WAVE header. For anything else, launchTarget starts
 * a program or opens a document. Every failure comes back as a Status carrying the path and a
 * reason.
 */
#include "qtsupport/SoundFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/Strings.h"
#include "platform/Process.h"
#include "platform/UniqueFd.h"

namespace viv::gui {

namespace {

// "RIFF" size "WAVE", then at least one chunk header.
constexpr size_t kWaveHeaderBytes = 12;
// Files smaller than this many bytes are refused before anything is read.
constexpr off_t kSmallestWave = 44;

// Content problems share EINVAL, so callers can tell them from open and stat errors, which carry
// the system errno.
Status notPlayable(const std::string& path, const char* why) {
    return makeError(EINVAL, format("%s: %s", path.c_str(), why), ErrorKind::LocalFile);
}

}  // namespace

SoundRoute soundRouteOf(const std::string& path) {
    // Case-insensitive, with no dot needed. "bell.WAV" and even "mywav" route to Wave.
    return iendsWith(path, "wav") ? SoundRoute::Wave : SoundRoute::Other;
}

Status checkWaveFile(const std::string& path) {
    // O_NONBLOCK: opening a FIFO must not wait for a writer; the type is
    // checked on the opened file, so it cannot change between check and use.
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd)
        return makeError(errno, format("%s: %s", path.c_str(), std::strerror(errno)), ErrorKind::LocalFile);
    struct stat st;
    // fstat on the descriptor already open describes the same file that read will use.
    if (::fstat(fd.get(), &st) != 0)
        return makeError(errno, format("%s: %s", path.c_str(), std::strerror(errno)), ErrorKind::LocalFile);
    if (!S_ISREG(st.st_mode))
        return notPlayable(path, "not a regular file");
    // An empty file fails here, before the read.
    if (st.st_size < kSmallestWave)
        return notPlayable(path, "too short for a wave file");
    char header[kWaveHeaderBytes];
    ssize_t n;
    // A read interrupted by a signal is retried; any other short or failed read falls through to
    // "not a wave file".
    do {
        n = ::read(fd.get(), header, sizeof header);
    } while (n < 0 && errno == EINTR);
    // Bytes 4 to 7, the RIFF size, are not checked. Only the two tags at offsets 0 and 8 are.
    if (n != static_cast<ssize_t>(sizeof header) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return notPlayable(path, "not a wave file");
    return Status::success();
}

Status launchTarget(const std::string& target) {
    struct stat st;
    // A name without a slash is always treated as a program and left to the search path. A path
    // counts as a program only if it is a regular file that this process may execute. Example:
    // "tools/ring.sh" that is not executable gets opened as a document.
    bool program =
        target.find('/') == std::string::npos ||
        (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(target.c_str(), X_OK) == 0);
    if (program) {
        auto started = startProgram(target, {}, false);
        // A start failure returns the error from startProgram unchanged.
        if (!started)
            return started.error();
        return Status::success();
    }
    return openDocument(target);
}

}  // namespace viv::gui
