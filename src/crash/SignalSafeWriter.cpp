/*
 * Formats numbers into stack buffers with hand-written digit loops and appends text to a fixed
 * buffer, which flush writes out with write(). piece and text decide when the buffer goes out, and
 * a failed write stops all later output.
 */
#include "crash/SignalSafeWriter.h"

#include <unistd.h>

#include <cerrno>

namespace viv::crash {

size_t formatDecimal(char* out, int64_t v) {
    char tmp[24];
    size_t n = 0;
    // Negating in unsigned arithmetic keeps INT64_MIN exact, since its magnitude does not fit in
    // int64_t.
    uint64_t u = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    do {
        tmp[n++] = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    size_t k = 0;
    if (v < 0)
        out[k++] = '-';
    while (n > 0) out[k++] = tmp[--n];
    return k;
}

size_t formatHex(char* out, uint64_t v, int minDigits, bool upper) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char tmp[16];
    size_t n = 0;
    do {
        tmp[n++] = digits[v & 15];
        v >>= 4;
    } while (v != 0);
    // Clamped so the padding never runs past tmp, and a negative minDigits pads nothing; for
    // example, 0x1F with minDigits 4 gives "001f".
    if (minDigits > 16)
        minDigits = 16;
    while (n < static_cast<size_t>(minDigits > 0 ? minDigits : 0)) tmp[n++] = '0';
    size_t k = 0;
    while (n > 0) out[k++] = tmp[--n];
    return k;
}

SignalSafeWriter& SignalSafeWriter::piece() {
    // Flushing above 7168 leaves at least 1024 free characters, so a piece up to that size fits
    // without a flush in its middle.
    if (pending_ > kFlushAt)
        flush();
    return *this;
}

SignalSafeWriter& SignalSafeWriter::text(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        if (pending_ == kBufferSize)
            flush();
        buffer_[pending_++] = s[i];
    }
    return *this;
}

SignalSafeWriter& SignalSafeWriter::text(const char* s) {
    if (s == nullptr)
        return *this;
    size_t n = 0;
    while (s[n] != '\0') ++n;
    return text(s, n);
}

SignalSafeWriter& SignalSafeWriter::ch(char c) {
    return text(&c, 1);
}

SignalSafeWriter& SignalSafeWriter::hex(uint64_t v, int minDigits, bool upper) {
    char tmp[24];
    return text(tmp, formatHex(tmp, v, minDigits, upper));
}

SignalSafeWriter& SignalSafeWriter::dec(int64_t v, int zeroPadTo) {
    char tmp[24];
    size_t n = formatDecimal(tmp, v);
    // The digits already made count toward the width, so dec(7, 3) gives "007".
    for (int i = static_cast<int>(n); i < zeroPadTo && i < 20; ++i) ch('0');
    return text(tmp, n);
}

SignalSafeWriter& SignalSafeWriter::decLeft(int64_t v, int width) {
    char tmp[24];
    size_t n = formatDecimal(tmp, v);
    text(tmp, n);
    // For example, decLeft(42, 5) gives "42" followed by three blanks.
    for (int i = static_cast<int>(n); i < width; ++i) ch(' ');
    return *this;
}

bool SignalSafeWriter::flush() {
    size_t off = 0;
    while (off < pending_ && !failed_) {
        ssize_t n = ::write(fd_, buffer_ + off, pending_ - off);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // failed_ is never cleared: later flushes only discard the pending text.
            failed_ = true;
            break;
        }
        off += static_cast<size_t>(n);
        written_ += static_cast<uint64_t>(n);
    }
    pending_ = 0;
    return !failed_;
}

}  // namespace viv::crash
