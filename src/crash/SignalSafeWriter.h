#pragma once
// Text output for the crash handler: an 8 KB buffer written to a file
// descriptor with write() only, and number formatting of its own (no printf,
// no allocation), so it may run inside a signal handler.
#include <cstddef>
#include <cstdint>

namespace viv::crash {

class SignalSafeWriter {
  public:
    static constexpr size_t kBufferSize = 8192;
    // Pending text beyond this is written before a new piece starts.
    static constexpr size_t kFlushAt = 7168;

    explicit SignalSafeWriter(int fd) : fd_(fd) {}

    // Starts a new piece: writes the pending text when more than kFlushAt
    // characters wait. Every append also writes out a full buffer, so a piece
    // longer than the buffer goes out in parts and never past its end.
    SignalSafeWriter& piece();

    SignalSafeWriter& text(const char* s);
    SignalSafeWriter& text(const char* s, size_t n);
    SignalSafeWriter& ch(char c);
    // Hexadecimal with at least minDigits digits (zero-padded), lower or upper case.
    SignalSafeWriter& hex(uint64_t v, int minDigits, bool upper = false);
    // Decimal; width > 0 pads with zeros on the left to width digits.
    SignalSafeWriter& dec(int64_t v, int zeroPadTo = 0);
    // Decimal left-aligned in a field of width characters ("%-10d").
    SignalSafeWriter& decLeft(int64_t v, int width);

    // Writes the pending text. False when a write failed (later output is dropped).
    bool flush();
    size_t pending() const { return pending_; }
    uint64_t written() const { return written_; }

  private:
    int fd_;
    char buffer_[kBufferSize];
    size_t pending_ = 0;
    uint64_t written_ = 0;
    bool failed_ = false;
};

// Formats v into out (at least 24 bytes) and returns the digit count.
size_t formatDecimal(char* out, int64_t v);
size_t formatHex(char* out, uint64_t v, int minDigits, bool upper);

}  // namespace viv::crash
