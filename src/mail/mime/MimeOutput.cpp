/*
 * Implements the two output targets. StringOutput appends to a string the caller owns. FileOutput
 * gathers bytes in held_ and writes all but the last two once bufferSize_ + 2 have gathered, so a
 * trailing CR LF can still be taken back; finish writes what remains. The first write failure is
 * kept in error_ and returned by every later append, writeOut and finish.
 */
#include "mail/mime/MimeOutput.h"

#include <cerrno>
#include <cstring>

#include "platform/Files.h"

namespace viv::mime {

namespace {

bool endsWithCrLf(std::string_view s) {
    return s.size() >= 2 && s[s.size() - 2] == '\r' && s[s.size() - 1] == '\n';
}

}  // namespace

Status StringOutput::append(std::string_view bytes) {
    out_.append(bytes);
    return Status::success();
}

bool StringOutput::endsWithLineEnd() const {
    return endsWithCrLf(out_);
}

// Relies on a prior true endsWithLineEnd, which guarantees at least two bytes.
void StringOutput::dropLineEnd() {
    out_.resize(out_.size() - 2);
}

// The buffer is at least 64 bytes; the extra 2 reserved are the bytes always held back.
FileOutput::FileOutput(int fd, size_t bufferSize) : fd_(fd), bufferSize_(bufferSize < 64 ? 64 : bufferSize) {
    held_.reserve(bufferSize_ + 2);
}

Status FileOutput::writeOut(size_t count) {
    // A failed Status means an earlier write failed; nothing more is written.
    if (!error_)
        return error_;
    if (count == 0)
        return error_;
    if (!writeAll(fd_, held_.data(), count)) {
        int code = errno;
        error_ = makeError(code, std::strerror(code), ErrorKind::LocalFile);
        return error_;
    }
    // Only the written prefix is removed; the held-back tail moves to the front.
    held_.erase(0, count);
    return error_;
}

Status FileOutput::append(std::string_view bytes) {
    while (!bytes.empty()) {
        if (!error_)
            return error_;
        // Example: bufferSize_ 64, held 60, 10 bytes appended. Room is 6, held reaches 66, 64
        // bytes are written and 2 kept, then the next pass takes the remaining 4.
        size_t room = bufferSize_ + 2 - held_.size();
        size_t take = bytes.size() < room ? bytes.size() : room;
        held_.append(bytes.substr(0, take));
        bytes.remove_prefix(take);
        // Full: write all but the last two bytes, which may yet be taken back.
        if (held_.size() >= bufferSize_ + 2) {
            Status s = writeOut(held_.size() - 2);
            if (!s)
                return s;
        }
    }
    return error_;
}

bool FileOutput::endsWithLineEnd() const {
    return endsWithCrLf(held_);
}

void FileOutput::dropLineEnd() {
    held_.resize(held_.size() - 2);
}

Status FileOutput::finish() {
    return writeOut(held_.size());
}

}  // namespace viv::mime
