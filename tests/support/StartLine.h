#pragma once
// Holds threads until all of them have arrived, then lets them go at once.
#include <atomic>
#include <thread>

namespace vantrel::test {

// Spins rather than sleeps: libstdc++ 12's std::latch can miss a wake-up where it has no futex
// (MinGW), leaving a thread waiting for good.
class TStartLine {
public:
    explicit TStartLine(int AThreads) : FLeft(AThreads) {}
    void ArriveAndWait() {
        FLeft.fetch_sub(1, std::memory_order_acq_rel);
        while (FLeft.load(std::memory_order_acquire) > 0) std::this_thread::yield();
    }

private:
    std::atomic<int> FLeft;
};

} // namespace vantrel::test
