#pragma once
// The transport's send buffer: a bounded first-in first-out queue of object references for many
// producers and one consumer. A producer takes a ticket with one atomic operation and owns the
// slot of that ticket until it publishes the item there; no lock is taken and nothing is
// allocated while the buffer has room. Producers that find it full wait in ticket order.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vantrel {

/// Ring buffer of pending items. Holds at most Size() - 1 items. A slot keeps what the consumer
/// leaves in it (Release) for the producer that reserves it next, so that an item can be reused.
class TKXRThreadBuffer {
public:
    /// Frees an item the buffer still holds at tear-down or that a new one replaces.
    using TDispose = void (*)(void* AItem);

    TKXRThreadBuffer() = default;
    ~TKXRThreadBuffer() { ResetState(); }
    TKXRThreadBuffer(const TKXRThreadBuffer&) = delete;
    TKXRThreadBuffer& operator=(const TKXRThreadBuffer&) = delete;

    std::int32_t Size() const { return FBufSize; }
    /// Sets the buffer up with max(value, 2) slots (tearing down any earlier set-up); not while
    /// other threads use it.
    void SetSize(std::int32_t value);
    /// How items left behind are freed (none when not set).
    void SetDispose(TDispose ADispose) { FDispose = ADispose; }

    /// Appends an item, waiting in turn for a free slot as long as the buffer stays set up.
    bool PutItem(void* AItem);
    /// Takes the oldest item, waiting for one; null on failure. Its slot is free at once.
    void* GetItem();
    /// Reads the free-slot count without waiting; false when the buffer is not set up.
    bool GetFreeSlots(std::int32_t& AFree) const;
    /// Reads the used-slot count without waiting; false when the buffer is not set up.
    bool GetUsedSlots(std::int32_t& AUsed) const;
    /// Tears the buffer down, wakes every waiter and frees every item still held (call it when
    /// the consumer is not between Peek and Release).
    void ResetState();

    // ---- producer side of PutItem in two steps, for items filled in place ----
    /// Takes the next place in line and waits until its slot is free; false when the buffer
    /// is torn down. The slot then belongs to the caller until Commit or Cancel.
    bool Reserve(std::uint64_t& ATicket);
    /// What the reserved slot holds from an earlier round (left by Release), or null.
    void* Reserved(std::uint64_t ATicket) const { return SlotOf(ATicket).Item; }
    /// Publishes AItem in the reserved slot (an item held there before is freed if it differs);
    /// wakes the consumer when it sleeps.
    void Commit(std::uint64_t ATicket, void* AItem);
    /// Gives the reserved slot up: the consumer passes over it; AKeep stays in it for reuse
    /// (an item held there before is freed if it differs).
    void Cancel(std::uint64_t ATicket, void* AKeep);

    // ---- consumer side (one thread) ----
    /// The oldest item when it is published; false when there is none yet.
    bool Peek(void*& AItem);
    /// Frees the oldest slot, leaving AKeep in it for the next producer of that slot.
    void Release(void* AKeep);
    /// Waits until an item may be there: spins and naps for a short while after the buffer ran
    /// empty, then sleeps until a producer wakes it or AMaxMs passes. False when torn down.
    bool WaitForItem(int AMaxMs);

    /// Length of one wait slice of producers waiting for room.
    static constexpr int WaitSliceMs = 1000;

private:
    // A slot's sequence, for the ticket t of its lap: 4t free, 4t+1 being filled,
    // 4t+2 published, 4t+3 given up; Dead once torn down.
    struct alignas(64) TSlot {
        std::atomic<std::uint64_t> Seq{0};
        void* Item = nullptr;
    };
    static constexpr std::uint64_t Dead = ~std::uint64_t{0};

    TSlot& SlotOf(std::uint64_t ATicket) const { return FSlots[ATicket % FCapacity]; }
    bool WaitForRoom(TSlot& ASlot, std::uint64_t ATicket);
    /// Leaves AItem in the reserved slot and moves it to AState (published or given up).
    void Publish(std::uint64_t ATicket, void* AItem, std::uint64_t AState);
    void WakeConsumer();
    void WakeProducers();

    std::int32_t FBufSize = 0;
    std::uint64_t FCapacity = 0;
    std::unique_ptr<TSlot[]> FSlots;
    TDispose FDispose = nullptr;
    std::atomic<bool> FInit{false};

    alignas(64) std::atomic<std::uint64_t> FTail{0}; // next ticket
    alignas(64) std::atomic<std::uint64_t> FHead{0}; // oldest slot not released (consumer only)
    bool FWaiting = false; // consumer only: the buffer ran empty at FEmptySince
    std::chrono::steady_clock::time_point FEmptySince;
    // Read by every producer: on a line of its own, away from what the consumer writes.
    alignas(64) std::atomic<bool> FConsumerAsleep{false};
    std::atomic<std::int32_t> FRoomWaiters{0};
    std::mutex FLock; // only for sleeping and waking
    std::condition_variable FItemCond;
    std::condition_variable FRoomCond;
};

} // namespace vantrel
