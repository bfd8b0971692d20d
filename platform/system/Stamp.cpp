#include "platform/system/Stamp.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>

#include <vantrel/platform/system/Clock.h>

namespace vantrel {
namespace {

using detail::Counter;

using Steady = std::chrono::steady_clock;
using Ms = std::chrono::duration<double, std::milli>;

constexpr double MsPerDay = 86400000.0;

// The counter read together with a clock: between two reads of the one, around the other, and
// again when the thread was held up in between (a few times at most).
template <class Read> auto ReadWithCounter(Read read, std::uint64_t& ACounter) {
    constexpr auto Together = std::chrono::microseconds(20);
    for (int attempt = 0;; ++attempt) {
        const auto before = Steady::now();
        const std::uint64_t counter = Counter();
        const auto value = read();
        if (attempt < 3 && Steady::now() - before > Together) continue;
        ACounter = counter;
        return value;
    }
}

// The counter's rate, measured against the monotonic clock from the first stamp on, until a
// tenth of a second has passed. Stamps are turned into time only a short while after they were
// taken, so even the rough rate of the first moments misplaces them by far less than a
// millisecond.
struct TRate {
    std::uint64_t Counter0 = 0;
    const Steady::time_point Steady0 = ReadWithCounter([] { return Steady::now(); }, Counter0);
    std::atomic<double> TicksPerMs{0};
    std::atomic<bool> Settled{false};

    // Ticks per millisecond; 0 while less than a millisecond has passed since the first stamp.
    double Get() {
        if (Settled.load(std::memory_order_acquire))
            return TicksPerMs.load(std::memory_order_relaxed);
        std::uint64_t counter = 0;
        const double ms =
            Ms(ReadWithCounter([] { return Steady::now(); }, counter) - Steady0).count();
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

// Local time in milliseconds since the date-time epoch, to the microsecond: the system clock
// in its zone, whose offset from UTC (whole minutes) the local clock tells.
double LocalMs(std::chrono::system_clock::time_point AUtc) {
    const double utc = Ms(AUtc.time_since_epoch()).count() + UnixDateDelta * MsPerDay;
    const double offset = std::round((Now() * MsPerDay - utc) / 60000.0) * 60000.0;
    return utc + offset;
}

} // namespace

namespace detail {
std::atomic<bool> StampsStarted{false};

void StartStamps() {
    Rate(); // the rate's stretch starts with the first stamp
    StampsStarted.store(true, std::memory_order_relaxed);
}
} // namespace detail

TDateTime StampTime(std::uint64_t AStamp) {
    // The time of now, less how long ago the stamp was taken. Reading the clocks costs tens of
    // nanoseconds: each thread reads them again only for a stamp taken more than a millisecond
    // after they were last read (the stamp tells it: reading the counter again would cost about
    // as much as the rest of the work).
    thread_local std::uint64_t pairCounter = 0;
    thread_local double pairMs = 0;
    thread_local double ticksPerMs = 0;
    if (ticksPerMs == 0 ||
        (AStamp > pairCounter && AStamp - pairCounter > static_cast<std::uint64_t>(ticksPerMs))) {
        ticksPerMs = Rate().Get();
        pairMs =
            LocalMs(ReadWithCounter([] { return std::chrono::system_clock::now(); }, pairCounter));
    }
    // A stamp from another processor may lie a little ahead of this one's counter; one taken
    // less than a millisecond after the first of the process is placed at now.
    const double ago = AStamp < pairCounter && ticksPerMs > 0
                           ? static_cast<double>(pairCounter - AStamp) / ticksPerMs
                           : 0.0;
    // Whole milliseconds, as Now() gives them. While the rate is young (and whenever the pair
    // is read anew) the estimate moves: a stamp read after an older one never gets an earlier
    // time than it, so that messages read in order keep their order in time.
    thread_local std::uint64_t lastStamp = 0;
    thread_local double lastMs = 0;
    double ms = std::floor(pairMs - ago);
    if (AStamp >= lastStamp) {
        ms = std::max(ms, lastMs);
        lastStamp = AStamp;
        lastMs = ms;
    }
    return ms / MsPerDay;
}

} // namespace vantrel
