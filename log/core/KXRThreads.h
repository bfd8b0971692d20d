#pragma once
// The transport's send buffer: a bounded FIFO of object references for many producers and
// one consumer, guarded by one mutex and two counting semaphores.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

namespace vantrel {

/// A counting semaphore with a maximum count and timed waits. Taking and releasing a count
/// costs one atomic operation unless a thread has to wait.
class TKXRSemaphore {
public:
    /// Sets the count and the maximum.
    void Reset(std::int32_t initial, std::int32_t maximum);
    /// Waits up to timeoutMs for a count; true when one was taken.
    bool Acquire(int timeoutMs);
    /// Adds n to the count, as far as its maximum allows.
    void Release(std::int32_t n = 1);

private:
    bool TryTake();

    std::atomic<std::int32_t> FCount{0};
    std::atomic<std::int32_t> FMaximum{0};
    std::atomic<std::int32_t> FWaiters{0};
    std::mutex FLock;
    std::condition_variable FCond;
};

/// Ring buffer of pending items. Holds at most Size() - 1 items; never frees what it holds.
class TKXRThreadBuffer {
public:
    ~TKXRThreadBuffer() { ResetState(); }

    std::int32_t Size() const { return FBufSize; }
    /// Sets the buffer up with max(value, 2) empty slots (tearing down any earlier set-up).
    void SetSize(std::int32_t value);
    /// Appends an item, waiting for a free slot as long as the buffer stays set up.
    bool PutItem(void* AItem);
    /// Takes the oldest item, waiting for one; null on failure.
    void* GetItem();
    /// Takes the count oldest items at once (the consumer's round), waiting for each; returns
    /// how many were taken into AItems, fewer on failure. Their slots stay counted as used
    /// until FreeSlots gives them back, so taken items still count against the bound.
    std::int32_t GetItems(void** AItems, std::int32_t ACount);
    /// Gives back n slots of items taken by GetItems (as each item is taken up).
    void FreeSlots(std::int32_t n);
    /// Reads the free-slot count without waiting; false when the buffer is not set up.
    bool GetFreeSlots(std::int32_t& AFree);
    /// Reads the used-slot count without waiting; false when the buffer is not set up.
    bool GetUsedSlots(std::int32_t& AUsed);
    /// Tears the buffer down and wakes every waiter.
    void ResetState();

    /// Length of one wait slice on the mutex and the semaphores.
    static constexpr int WaitSliceMs = 1000;

private:
    bool WaitForEntry(TKXRSemaphore& sem);
    /// Takes the mutex within one wait slice.
    bool Lock();

    bool FBufInit = false;
    std::int32_t FBufSize = 0;
    std::vector<void*> FBuffer;
    std::int32_t FReadPoint = 0;
    std::int32_t FWritePoint = 0;
    TKXRSemaphore FEntriesFree;
    TKXRSemaphore FEntriesUsed;
    std::mutex FCriticalMutex;
    // Changed under the mutex; read without it, so that polling never delays the other side.
    std::atomic<bool> FBufInitShown{false};
    std::atomic<std::int32_t> FEntryCountFree{0};
    std::atomic<std::int32_t> FEntryCountUsed{0};
};

} // namespace vantrel
