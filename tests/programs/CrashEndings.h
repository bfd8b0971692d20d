#pragma once
// The endings the crash programs of both builds know.
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace vantrel::test {

/// Ends the program as AEnding says: "abort", "null" (a write through a null pointer),
/// "exception" (an uncaught std::runtime_error("boom")) or "terminate" (std::terminate()
/// without an exception). Returns for any other ending.
inline void EndAs(const char* AEnding) {
    if (std::strcmp(AEnding, "abort") == 0) std::abort();
    if (std::strcmp(AEnding, "null") == 0) {
        volatile int* volatile nowhere = nullptr;
        *nowhere = 1;
    }
    if (std::strcmp(AEnding, "exception") == 0) throw std::runtime_error("boom");
    if (std::strcmp(AEnding, "terminate") == 0) std::terminate();
}

} // namespace vantrel::test
