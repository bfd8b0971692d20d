#pragma once
// The transport's send buffer: one bounded first-in first-out queue per sending thread, all read
// by one consumer. A thread writes only to its own queue, with plain loads and stores: no lock,
// no locked instruction and no allocation while its queue has room. An item is a pointer, handed
// over or lent in place, or a small record written into its slot. The consumer takes, of the
// items published at the queues' heads, the one reserved first (by its stamp): each thread's
// items come in the order it sent them, and those of different threads in the order of their
// calls among what the consumer finds at a time. What waits is bounded for the whole process: a
// live thread's queue holds at most Size() - 1 items, and the queues of ended threads that still
// hold items are at most EndedQueues; a thread's first call waits while that many are there.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/system/Barrier.h"

namespace vantrel {

struct TKXRSendLane;

/// A place reserved in the calling thread's queue.
struct TKXRSendPlace {
    TKXRSendLane* Lane = nullptr;
    std::uint64_t Index = 0;
    /// The moment of the call (see TakeStamp), set before Commit: the item's place in the order
    /// of threads.
    std::uint64_t Stamp = 0;
};

/// What Peek found: an item handed over (the consumer's once taken), one lent in place (it stays
/// the slot's), or a record written into the slot itself (read it before Release).
enum class TKXRSendKind : std::uint8_t { Handed, Lent, Inline };

/// Queues of pending items, one per sending thread, each holding at most Size() - 1 items. An
/// item committed in place stays in its slot after delivery, for the next producer of that slot
/// to reuse; an item handed over (PutItem) is the consumer's once taken; a small record can be
/// written into the slot itself (InlineOf, CommitInline).
class TKXRThreadBuffer {
public:
    /// Bytes of a slot that a record written in place may use (16-byte aligned).
    static constexpr std::size_t InlineSize = 224;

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
    /// Takes the next item, waiting for one; null on failure. Its slot is free at once (a
    /// record there stays readable only until its thread writes that slot again).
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
    /// The reserved slot's own InlineSize bytes, for a record written in place.
    void* InlineOf(const TKXRSendPlace& APlace) const;
    /// Publishes the record written at InlineOf; AAnchor (what the record refers to) is kept
    /// alive until the slot is used for something else.
    void CommitInline(const TKXRSendPlace& APlace, const std::shared_ptr<const void>& AAnchor);

    // ---- consumer side (one thread) ----
    /// The next item when one is published, and what kind it is; false when there is none yet.
    bool Peek(void*& AItem, TKXRSendKind& AKind);
    /// Frees the place of the item of the last Peek.
    void Release();
    /// Waits until an item may be there: spins and naps for a short while after the buffer ran
    /// empty, then sleeps until a producer wakes it or AMaxMs passes. False when torn down.
    bool WaitForItem(int AMaxMs);

    /// Length of one wait slice of producers waiting for room.
    static constexpr int WaitSliceMs = 1000;
    /// Queues of ended threads that may still hold items: threads that log a little and end
    /// would otherwise leave queues behind faster than a slow receiver drains them.
    static constexpr std::size_t EndedQueues = 32;
    /// How many threads' queues the buffer holds (those of live threads, and those of ended
    /// threads not yet drained and freed).
    std::size_t Queues() const;
    /// The queue of the item of the last Peek.
    const TKXRSendLane& PeekedLane() const { return *FPeeked; }

private:
    // How many places ahead a producer fetches its queue's slots: about a core-to-core
    // transfer's time of calls.
    static constexpr std::uint64_t PrefetchAhead = 8;

    // The calling thread's queue, made on its first use of this set-up; null when no memory.
    TKXRSendLane* LaneOfThisThread();
    // Waits for room for place AIndex of the calling thread's full queue; false when torn down.
    bool MakeRoom(TKXRSendLane& ALane, std::uint64_t AIndex);
    // Waits, under ALock, while EndedQueues queues of ended threads hold items; false when torn
    // down.
    bool WaitForEndedQueues(std::unique_lock<std::mutex>& ALock);
    // Makes the item at APlace visible to the consumer, and wakes it when it sleeps.
    void Announce(TKXRSendLane& ALane, std::uint64_t AIndex);
    // The calling thread's queue if it has one, without making it.
    TKXRSendLane* FindLaneOfThisThread() const;
    void Publish(const TKXRSendPlace& APlace, void* AItem, std::uint8_t AState);
    void WakeConsumer();
    void WakeProducers();
    // Consumer: lets go of the drained queues of threads that ended and takes in those of
    // threads that started since.
    void RefreshLanes();
    void PruneEndedLanes();
    // The queue of an ended thread whose every item is delivered (consumer only).
    static bool Drained(const TKXRSendLane& ALane);
    bool AnyPublished();
    // The queues of this set-up, under FLanesLock.
    std::vector<std::shared_ptr<TKXRSendLane>> Lanes() const;
    // Lets go of every queue (each is freed once its thread lets go of it too).
    void RetireLanes();

    // What a producer reads on every call: a line that no lock or consumer's write shares, so
    // that the first call after a pause finds it where it left it.
    alignas(64) std::int32_t FBufSize = 0;
    std::uint64_t FCapacity = 0;
    std::uint64_t FSerial = 0; // of this set-up: what a thread's cached queue is checked against
    TDispose FDispose = nullptr;
    std::atomic<bool> FInit{false};

    alignas(64) mutable std::mutex FLanesLock;
    std::condition_variable FEndedCond; // a queue of an ended thread was drained
    std::vector<std::shared_ptr<TKXRSendLane>> FLanes;
    std::atomic<std::uint32_t> FLanesVersion{0};

    // The consumer's thread, as it last took in the queues.
    std::atomic<std::thread::id> FConsumer{};
    // Consumer only.
    std::vector<TKXRSendLane*> FScan;
    std::uint32_t FScanVersion = 0;
    TKXRSendLane* FPeeked = nullptr;
    std::uint64_t FReleases = 0;
    bool FWaiting = false; // the buffer ran empty at FEmptySince
    std::chrono::steady_clock::time_point FEmptySince;

    // Read by every producer on every call: on a line of its own, away from what the consumer
    // writes while it is awake (a line it takes away costs the next call a transfer).
    alignas(64) std::atomic<bool> FConsumerAsleep{false};
    // The consumer looks here with a read-modify-write, which takes the line: not beside the
    // above.
    alignas(64) std::atomic<std::int32_t> FRoomWaiters{0};
    // The consumer naps: a producer whose queue is full wakes it (the others let it nap).
    std::atomic<bool> FConsumerNapping{false};
    std::mutex FLock; // only for sleeping and waking
    std::condition_variable FItemCond;
    std::condition_variable FRoomCond;
};

/// One thread's queue: what the buffer's inline paths need to see of it.
struct TKXRSendLane {
    // What a published slot holds: lent (stays in the slot), handed over, given up, or a record
    // in the slot itself.
    enum : std::uint8_t { Lent = 1, Handed = 2, GivenUp = 3, Inline = 4 };
    // A record in place shares the lines of its slot's state: a call writes one run of memory,
    // which the hardware fetches ahead as calls move from slot to slot.
    struct alignas(64) TSlot {
        void* Item = nullptr;
        std::uint64_t Stamp = 0;
        std::uint8_t State = 0;
        alignas(16) unsigned char Inline[TKXRThreadBuffer::InlineSize];
    };
    static_assert(sizeof(TSlot) == 256);
    // The producer's own, which thus never reads a line that the consumer has written or read
    // since (that would cost it a transfer from the consumer's cache): what each slot keeps for
    // reuse, what its Item shows, and what a record in it refers to (which the consumer reads
    // when the record's origin is not the one it had last).
    struct TOwn {
        void* Kept = nullptr;
        void* Shown = nullptr;
        std::shared_ptr<const void> Anchor;
    };

    TKXRSendLane(std::uint64_t ACapacity, std::uint64_t ASerial,
                 TKXRThreadBuffer::TDispose ADispose, std::uint32_t AThreadId,
                 std::uint32_t AProcessId);
    ~TKXRSendLane() { FreeItems(); }
    TSlot& SlotOf(std::uint64_t AIndex) const { return Slots[AIndex & Mask]; }
    TOwn& OwnOf(std::uint64_t AIndex) const { return Own[AIndex & Mask]; }
    // Frees what the queue holds: the items kept in its slots and those handed over and not
    // taken (but not the slot of a place still being filled).
    void FreeItems() {
        const std::uint64_t published = Published.load(std::memory_order_acquire);
        for (std::uint64_t i = Read.load(std::memory_order_acquire); i < published; ++i)
            if (SlotOf(i).State == Handed) Free(SlotOf(i).Item);
        for (std::uint64_t i = 0; i <= Mask; ++i)
            if (i != (published & Mask) || Write.load(std::memory_order_acquire) == published)
                Free(Own[i].Kept);
    }
    void Free(void*& AItem) {
        if (AItem != nullptr && Dispose != nullptr) Dispose(AItem);
        AItem = nullptr;
    }

    // Written by the producer only; what the consumer reads on every look on a line of its own.
    alignas(64) std::atomic<std::uint64_t> Write{0};     // places reserved
    std::uint64_t ReadSeen = 0;                          // Read as the producer last read it
    alignas(64) std::atomic<std::uint64_t> Published{0}; // places published or given up
    // Written by the consumer only, and what a producer waiting for room reads: on a line of
    // its own, so that those reads never take from the consumer the line it works on.
    alignas(64) std::atomic<std::uint64_t> Read{0}; // places freed
    // The consumer's own.
    alignas(64) std::uint64_t Next = 0; // the consumer's copy of Read
    std::uint64_t Seen = 0;             // Published as the consumer last read it
    std::atomic<bool> Ended{false};     // its thread has ended
    std::atomic<bool> Retired{false};   // its buffer's set-up is gone

    // Read by both on every item, written by neither: a line of its own.
    alignas(64) const std::uint64_t Capacity; // items that may wait
    // Slots minus one: a power of two at least Capacity, so that a place's slot takes a mask.
    const std::uint64_t Mask;
    const std::uint64_t Serial;
    const std::uint32_t ThreadId;  // of the thread that owns the queue
    const std::uint32_t ProcessId; // of the process at the queue's making
    const TKXRThreadBuffer::TDispose Dispose;
    // Published items: written by the producer, read by the consumer.
    const std::unique_ptr<TSlot[]> Slots;
    // What the producer keeps for each slot (see TOwn).
    const std::unique_ptr<TOwn[]> Own;
};

namespace detail {
// The calling thread's queues, most recently used first: a plain array, read without any
// initialisation check on every call.
struct TLaneRef {
    std::uint64_t Serial;
    TKXRSendLane* Lane;
};
constexpr int CachedLanes = 4;
extern constinit thread_local TLaneRef tLaneCache[CachedLanes];

// Fetches the line at AAddress into this core's cache, for writing: it comes without any other
// core's copy, so that the store that follows needs no second transfer.
inline void PrefetchForWrite(const void* AAddress) {
#if defined(__x86_64__) || defined(__i386__)
    // The compiler writes a plain prefetch unless told the processor has this one; every x86
    // processor of the last decade has it, older ones take it for no operation.
    asm volatile("prefetchw %0" : : "m"(*static_cast<const char*>(AAddress)));
#else
    __builtin_prefetch(AAddress, 1);
#endif
}
} // namespace detail

// The producer's path, inline: a call costs no call into the buffer while its queue has room.
// Forced: the compiler's own budget for a file leaves them out of line as the code around a
// logging call grows, which cost a sixth more instructions per call.

[[gnu::always_inline]] inline bool TKXRThreadBuffer::Reserve(TKXRSendPlace& APlace) {
    if (!FInit.load(std::memory_order_acquire)) [[unlikely]]
        return false;
    const detail::TLaneRef& cached = detail::tLaneCache[0];
    TKXRSendLane* lane = cached.Serial == FSerial ? cached.Lane : LaneOfThisThread();
    if (lane == nullptr) [[unlikely]]
        return false;
    const std::uint64_t w = lane->Write.load(std::memory_order_relaxed);
    if (w - lane->ReadSeen >= FCapacity) [[unlikely]]
        if (!MakeRoom(*lane, w)) return false;
    lane->Write.store(w + 1, std::memory_order_relaxed);
    // Either a tear-down sees the place taken and waits for it, or this sees the tear-down.
    LightBarrier();
    if (!FInit.load(std::memory_order_relaxed)) [[unlikely]] {
        lane->Write.store(w, std::memory_order_relaxed);
        return false;
    }
    APlace = {lane, w, 0};
    return true;
}

[[gnu::always_inline]] inline void* TKXRThreadBuffer::InlineOf(const TKXRSendPlace& APlace) const {
    return APlace.Lane->SlotOf(APlace.Index).Inline;
}

[[gnu::always_inline]] inline void
TKXRThreadBuffer::CommitInline(const TKXRSendPlace& APlace,
                               const std::shared_ptr<const void>& AAnchor) {
    TKXRSendLane& lane = *APlace.Lane;
    TKXRSendLane::TOwn& own = lane.OwnOf(APlace.Index);
    // Usually the same session's as last time round: no reference counting then.
    if (own.Anchor != AAnchor) [[unlikely]]
        own.Anchor = AAnchor;
    TKXRSendLane::TSlot& slot = lane.SlotOf(APlace.Index);
    slot.Stamp = APlace.Stamp;
    slot.State = TKXRSendLane::Inline;
    Announce(lane, APlace.Index);
}

[[gnu::always_inline]] inline void TKXRThreadBuffer::Announce(TKXRSendLane& ALane,
                                                              std::uint64_t AIndex) {
    // Taken before publishing: from then on a tear-down may free the queue (fetching freed
    // memory ahead does no harm).
    const char* const ahead = reinterpret_cast<const char*>(&ALane.SlotOf(AIndex + PrefetchAhead));
    ALane.Published.store(AIndex + 1, std::memory_order_release);
    // The slot that a call some places on writes is fetched for writing now: the consumer read
    // it last, and a transfer between cores takes several calls' time.
    detail::PrefetchForWrite(ahead);
    detail::PrefetchForWrite(ahead + 64);
    // Either the consumer going to sleep sees the item, or this sees it asleep.
    LightBarrier();
    if (FConsumerAsleep.load(std::memory_order_relaxed)) [[unlikely]]
        WakeConsumer();
}

} // namespace vantrel
