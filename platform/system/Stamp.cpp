#include "platform/system/Stamp.h"

#include <atomic>
#include <chrono>
#include <cmath>

#include <vantrel/platform/system/Clock.h>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

namespace vantrel {
namespace {

using Steady = std::chrono::steady_clock;

std::uint64_t Counter() {
#if defined(__x86_64__) || defined(__i386__)
    // Runs at a constant rate on every processor made in the last fifteen years.
    return __rdtsc();
#else
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now().time_since_epoch())
            .count());
#endif
}

// The counter's rate, measured against the monotonic clock from the first stamp on, until a
// tenth of a second has passed. Stamps are turned into time only a short while after they were
// taken, so even the rough rate of the first moments misplaces them by far less than a
// millisecond.
struct TRate {
    const std::uint64_t Counter0 = Counter();
    const Steady::time_point Steady0 = Steady::now();
    std::atomic<double> TicksPerMs{0};
    std::atomic<bool> Settled{false};

    // Ticks per millisecond; 0 while less than a millisecond has passed since the first stamp.
    double Get() {
        if (Settled.load(std::memory_order_acquire))
            return TicksPerMs.load(std::memory_order_relaxed);
        const std::uint64_t counter = Counter();
        const double ms =
            std::chrono::duration<double, std::milli>(Steady::now() - Steady0).count();
        if (ms < 1) return 0;
        const double measured = static_cast<double>(counter - Counter0) / ms;
        if (ms >= 100) {
            TicksPerMs.store(measured, std::memory_order_relaxed);
            Settled.store(true, std::memory_order_release);
        }
        return measured;
    }
};

TRate& Rate() {
    static TRate rate;
    return rate;
}

} // namespace

std::uint64_t TakeStamp() {
    static const bool started = (Rate(), true); // the rate's stretch starts with the first stamp
    (void)started;
    return Counter() | 1u;
}

TDateTime StampTime(std::uint64_t AStamp) {
    // The time of now, less how long ago the stamp was taken. Now() costs tens of nanoseconds:
    // each thread reads it again only once the counter has moved on by a millisecond.
    thread_local std::uint64_t pairCounter = 0;
    thread_local TDateTime pairTime = 0;
    thread_local double ticksPerMs = 0;
    const std::uint64_t counter = Counter();
    if (ticksPerMs == 0 || counter - pairCounter > static_cast<std::uint64_t>(ticksPerMs)) {
        ticksPerMs = Rate().Get();
        pairTime = Now();
        pairCounter = Counter();
        if (ticksPerMs == 0) return pairTime; // stamped less than a millisecond ago
    }
    // A stamp from another processor may lie a little ahead of this one's counter.
    const double ago =
        AStamp < pairCounter ? static_cast<double>(pairCounter - AStamp) / ticksPerMs : 0.0;
    // Whole milliseconds, as Now() gives them.
    return std::floor(std::round(pairTime * 86400000.0) - ago) / 86400000.0;
}

} // namespace vantrel
