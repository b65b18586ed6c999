/*
 * Maps POSIX signals onto the 32-bit exception codes the report prints, and codes onto the
 * article-led names that follow "caused" in its header. exceptionCodeForSignal picks a code from
 * the signal, its si_code and whether the fault lies next to the stack pointer; exceptionName then
 * looks that code up in kNames.
 */
#include "crash/FaultName.h"

#include <csignal>

namespace viv::crash {

namespace {

struct Named {
    uint32_t code;
    const char* text;
};

// Searched linearly, first match wins; each text carries its own article.
constexpr Named kNames[] = {
    {0x40010005, "a Control-C"},
    {0x40010008, "a Control-Break"},
    {0x80000002, "a Datatype Misalignment"},
    {0x80000003, "a Breakpoint"},
    {0xC0000005, "an Access Violation"},
    {0xC0000006, "an In Page Error"},
    {0xC0000017, "a No Memory"},
    {0xC000001D, "an Illegal Instruction"},
    {0xC0000025, "a Noncontinuable Exception"},
    {0xC0000026, "an Invalid Disposition"},
    {0xC000008C, "a Array Bounds Exceeded"},
    {0xC000008D, "a Float Denormal Operand"},
    {0xC000008E, "a Float Divide by Zero"},
    {0xC000008F, "a Float Inexact Result"},
    {0xC0000090, "a Float Invalid Operation"},
    {0xC0000091, "a Float Overflow"},
    {0xC0000092, "a Float Stack Check"},
    {0xC0000093, "a Float Underflow"},
    {0xC0000094, "an Integer Divide by Zero"},
    {0xC0000095, "an Integer Overflow"},
    {0xC0000096, "a Privileged Instruction"},
    {0xC00000FD, "a Stack Overflow"},
    {0xC0000142, "a DLL Initialization Failed"},
    {0xE06D7363, "a Microsoft C++ Exception"},
};

}  // namespace

const char* exceptionName(uint32_t code) {
    for (const Named& n : kNames)
        if (n.code == code)
            return n.text;
    // Codes that are not listed, kAbortCode among them, get this text.
    return "an Unknown exception type";
}

uint32_t exceptionCodeForSignal(int signo, int siCode, bool nearStackPointer) {
    switch (signo) {
        case SIGSEGV:
            // The caller decides nearStackPointer; this only picks between the two codes.
            return nearStackPointer ? kStackOverflow : kAccessViolation;
        case SIGBUS:
            // A misaligned-address bus error gets its own code; every other SIGBUS becomes an
            // in-page error.
            return siCode == BUS_ADRALN ? 0x80000002 : 0xC0000006;
        case SIGILL:
            // Privileged opcode and privileged register faults share one code; other SIGILL
            // subcodes are illegal instructions.
            return siCode == ILL_PRVOPC || siCode == ILL_PRVREG ? 0xC0000096 : 0xC000001D;
        case SIGTRAP:
            return 0x80000003;
        case SIGABRT:
            return kAbortCode;
        case SIGFPE:
            switch (siCode) {
                case FPE_INTDIV:
                    return 0xC0000094;
                case FPE_INTOVF:
                    return 0xC0000095;
                case FPE_FLTDIV:
                    return 0xC000008E;
                case FPE_FLTOVF:
                    return 0xC0000091;
                case FPE_FLTUND:
                    return 0xC0000093;
                case FPE_FLTRES:
                    return 0xC000008F;
                case FPE_FLTINV:
                    return 0xC0000090;
                case FPE_FLTSUB:
                    return 0xC000008C;
                default:
                    // Unrecognised SIGFPE subcodes fall back to the invalid-operation code.
                    return 0xC0000090;
            }
        default:
            // Other signals give 0xE0000000 with the signal number's low byte: signal 13 gives
            // 0xE000000D, which exceptionName calls unknown.
            return 0xE0000000u | static_cast<uint32_t>(signo & 0xFF);
    }
}

}  // namespace viv::crash
