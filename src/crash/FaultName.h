#pragma once
// The exception codes and names the report uses, and how a signal maps onto them.
#include <cstdint>

namespace viv::crash {

inline constexpr uint32_t kAccessViolation = 0xC0000005;
inline constexpr uint32_t kStackOverflow = 0xC00000FD;
inline constexpr uint32_t kCppException = 0xE06D7363;
// What the C runtime's abort() ends a program with; it has no name of its own.
inline constexpr uint32_t kAbortCode = 0x40000015;

// "an Access Violation", ...; "an Unknown exception type" for other codes.
const char* exceptionName(uint32_t code);

// The exception code that stands for a signal with its si_code. A SIGSEGV
// next to the stack pointer counts as a stack overflow.
uint32_t exceptionCodeForSignal(int signo, int siCode, bool nearStackPointer);

}  // namespace viv::crash
