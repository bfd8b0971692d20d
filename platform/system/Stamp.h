#pragma once
// Stamps: the moment of a call, taken in a few nanoseconds on the caller's thread and turned
// into local time later, on whichever thread has time for it.
#include <atomic>
#include <chrono>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#include <vantrel/platform/rtl/Types.h>

namespace vantrel {

namespace detail {
extern std::atomic<bool> StampsStarted;
// Starts measuring the counter's rate (with the process's first stamp).
void StartStamps();

inline std::uint64_t Counter() {
#if defined(__x86_64__) || defined(__i386__)
    // Runs at a constant rate on every processor made in the last fifteen years.
    return __rdtsc();
#else
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
#endif
}
} // namespace detail

/// The current moment as a count of the processor's time-stamp counter (a monotonic clock in
/// nanoseconds where there is none); never 0.
inline std::uint64_t TakeStamp() {
    if (!detail::StampsStarted.load(std::memory_order_relaxed)) [[unlikely]]
        detail::StartStamps();
    return detail::Counter() | 1u;
}
/// The local date-time of a stamp taken in this process, to the millisecond.
TDateTime StampTime(std::uint64_t AStamp);

} // namespace vantrel
