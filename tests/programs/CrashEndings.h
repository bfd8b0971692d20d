#pragma once
// The endings the crash programs of both builds know.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace vantrel::test {

// Divides by ADivisor, which is zero: the processor's fault, not the sanitizer's report.
[[gnu::noinline, gnu::no_sanitize("undefined")]] inline void DivideBy(int ADivisor) {
    // All through volatiles: the compiler turns a constant divided by x into comparisons, and
    // drops a quotient nobody reads.
    volatile int dividend = 1, divisor = ADivisor;
    volatile int quotient = dividend / divisor;
    static_cast<void>(quotient);
}

// Recurses until the stack runs out; never a tail call, never optimised away.
[[gnu::noinline]] inline int Deeper(int ADepth) {
    volatile char frame[512];
    frame[0] = static_cast<char>(ADepth);
    if (ADepth == -1) return 0; // never: the depth only grows
    return Deeper(ADepth + 1) + frame[0];
}

/// Ends the program as AEnding says: "abort", "null" (a write through a null pointer),
/// "exception" (an uncaught std::runtime_error("boom")), "terminate" (std::terminate()
/// without an exception), "divide" (an integer division by zero) or "overflow" (endless
/// recursion overflows the stack). Returns for any other ending.
inline void EndAs(const char* AEnding) {
    if (std::strcmp(AEnding, "abort") == 0) std::abort();
    if (std::strcmp(AEnding, "null") == 0) {
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    }
    if (std::strcmp(AEnding, "exception") == 0) throw std::runtime_error("boom");
    if (std::strcmp(AEnding, "terminate") == 0) std::terminate();
    if (std::strcmp(AEnding, "divide") == 0) DivideBy(0);
    if (std::strcmp(AEnding, "overflow") == 0) Deeper(0);
}

} // namespace vantrel::test
