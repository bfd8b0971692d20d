#pragma once
// The transport's send buffer: one bounded first-in first-out queue per sending thread, all read
// by one consumer. A thread writes only to its own queue, with plain loads and stores: no lock,
// no locked instruction and no allocation while its queue has room. The consumer takes, of the
// items published at the queues' heads, the one reserved first (by its stamp): each thread's
// items come in the order it sent them, and those of different threads in the order of their
// calls among what the consumer finds at a time.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vantrel {

/// One thread's queue (private to the buffer).
struct TKXRSendLane;

/// A place reserved in the calling thread's queue.
struct TKXRSendPlace {
    TKXRSendLane* Lane = nullptr;
    std::uint64_t Index = 0;
    /// The moment of the call (see TakeStamp), set before Commit: the item's place in the order
    /// of threads.
    std::uint64_t Stamp = 0;
};

/// Queues of pending items, one per sending thread, each holding at most Size() - 1 items. An
/// item committed in place stays in its slot after delivery, for the next producer of that slot
/// to reuse; an item handed over (PutItem) is the consumer's once taken.
class TKXRThreadBuffer {
public:
    /// Frees an item the buffer still holds at tear-down or that a new one replaces.
    using TDispose = void (*)(void* AItem);

    TKXRThreadBuffer() = default;
    ~TKXRThreadBuffer();
    TKXRThreadBuffer(const TKXRThreadBuffer&) = delete;
    TKXRThreadBuffer& operator=(const TKXRThreadBuffer&) = delete;

    std::int32_t Size() const { return FBufSize; }
    /// Sets the buffer up with max(value, 2) slots per thread (tearing down any earlier
    /// set-up); not while other threads use it.
    void SetSize(std::int32_t value);
    /// How items left behind are freed (none when not set).
    void SetDispose(TDispose ADispose) { FDispose = ADispose; }

    /// Hands AItem over through the calling thread's queue, stamped now, waiting while that
    /// queue is full and the buffer stays set up.
    bool PutItem(void* AItem);
    /// Takes the next item, waiting for one; null on failure. Its slot is free at once.
    void* GetItem();
    /// Reads the free places of the calling thread's queue; false when the buffer is not set up.
    bool GetFreeSlots(std::int32_t& AFree) const;
    /// Reads how many items wait in all queues (places being filled included); false when the
    /// buffer is not set up.
    bool GetUsedSlots(std::int32_t& AUsed) const;
    /// Tears the buffer down, wakes every waiter and frees every item still held (call it when
    /// the consumer is not between Peek and Release).
    void ResetState();

    // ---- producer side of PutItem in two steps, for items filled in place ----
    /// Takes the next place of the calling thread's queue, waiting while that queue is full;
    /// false when the buffer is torn down. The place belongs to the caller until Commit or
    /// Cancel, which the same thread calls before it reserves again.
    bool Reserve(TKXRSendPlace& APlace);
    /// What the reserved slot holds from an earlier round, or null.
    void* Reserved(const TKXRSendPlace& APlace) const;
    /// Publishes AItem in the reserved slot, where it stays: the consumer reads it there and
    /// leaves it to the slot (an item held there before is freed if it differs). Wakes the
    /// consumer when it sleeps.
    void Commit(const TKXRSendPlace& APlace, void* AItem);
    /// Gives the reserved place up: the consumer passes over it; AKeep stays in it for reuse
    /// (an item held there before is freed if it differs).
    void Cancel(const TKXRSendPlace& APlace, void* AKeep);

    // ---- consumer side (one thread) ----
    /// The next item when one is published; false when there is none yet. ALent: the item stays
    /// the buffer's (read it before Release); otherwise it is the consumer's.
    bool Peek(void*& AItem, bool& ALent);
    /// Frees the place of the item of the last Peek.
    void Release();
    /// Waits until an item may be there: spins and naps for a short while after the buffer ran
    /// empty, then sleeps until a producer wakes it or AMaxMs passes. False when torn down.
    bool WaitForItem(int AMaxMs);

    /// Length of one wait slice of producers waiting for room.
    static constexpr int WaitSliceMs = 1000;

private:
    // The calling thread's queue, made on its first use of this set-up; null when no memory.
    TKXRSendLane* LaneOfThisThread();
    // The calling thread's queue if it has one, without making it.
    TKXRSendLane* FindLaneOfThisThread() const;
    bool WaitForRoom(TKXRSendLane& ALane, std::uint64_t AIndex);
    void Publish(const TKXRSendPlace& APlace, void* AItem, std::uint8_t AState);
    void WakeConsumer();
    void WakeProducers();
    // Consumer: takes in the queues of threads that started since, lets go of drained ones of
    // threads that ended.
    void RefreshLanes();
    void PruneEndedLanes();
    bool AnyPublished();
    // The queues of this set-up, under FLanesLock.
    std::vector<std::shared_ptr<TKXRSendLane>> Lanes() const;
    // Lets go of every queue (each is freed once its thread lets go of it too).
    void RetireLanes();

    std::int32_t FBufSize = 0;
    std::uint64_t FCapacity = 0;
    std::uint64_t FSerial = 0; // of this set-up: what a thread's cached queue is checked against
    TDispose FDispose = nullptr;
    std::atomic<bool> FInit{false};

    mutable std::mutex FLanesLock;
    std::vector<std::shared_ptr<TKXRSendLane>> FLanes;
    std::atomic<std::uint32_t> FLanesVersion{0};

    // Consumer only.
    std::vector<TKXRSendLane*> FScan;
    std::uint32_t FScanVersion = 0;
    TKXRSendLane* FPeeked = nullptr;
    std::uint64_t FReleases = 0;
    bool FWaiting = false; // the buffer ran empty at FEmptySince
    std::chrono::steady_clock::time_point FEmptySince;

    // Read by every producer: on a line of its own, away from what the consumer writes.
    alignas(64) std::atomic<bool> FConsumerAsleep{false};
    std::atomic<std::int32_t> FRoomWaiters{0};
    std::mutex FLock; // only for sleeping and waking
    std::condition_variable FItemCond;
    std::condition_variable FRoomCond;
};

} // namespace vantrel
