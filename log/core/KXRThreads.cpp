#include "log/core/KXRThreads.h"

#include <algorithm>
#include <chrono>
#include <new>
#include <thread>

#include "platform/system/Barrier.h"
#include "platform/system/Stamp.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vantrel {

struct TKXRSendLane {
    // What a published slot holds: lent (stays in the slot), handed over, or given up.
    enum : std::uint8_t { Lent = 1, Handed = 2, GivenUp = 3 };
    struct alignas(64) TSlot {
        void* Item = nullptr;
        std::uint64_t Stamp = 0;
        std::uint8_t State = 0;
    };

    TKXRSendLane(std::uint64_t ACapacity, std::uint64_t ASerial,
                 TKXRThreadBuffer::TDispose ADispose)
        : Capacity(ACapacity), Serial(ASerial), Dispose(ADispose),
          Slots(std::make_unique<TSlot[]>(ACapacity)), Own(std::make_unique<TOwn[]>(ACapacity)) {}
    ~TKXRSendLane() { FreeItems(); }
    TSlot& SlotOf(std::uint64_t AIndex) const { return Slots[AIndex % Capacity]; }
    void*& KeptOf(std::uint64_t AIndex) const { return Own[AIndex % Capacity].Kept; }
    // Frees what the queue holds: the items kept in its slots and those handed over and not
    // taken (but not the slot of a place still being filled).
    void FreeItems() {
        const std::uint64_t published = Published.load(std::memory_order_acquire);
        for (std::uint64_t i = Read.load(std::memory_order_acquire); i < published; ++i)
            if (SlotOf(i).State == Handed) Free(SlotOf(i).Item);
        for (std::uint64_t i = 0; i < Capacity; ++i)
            if (i != published % Capacity || Write.load(std::memory_order_acquire) == published)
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
    // Written by the consumer only.
    alignas(64) std::atomic<std::uint64_t> Read{0}; // places freed
    std::uint64_t Next = 0;                         // the consumer's copy of Read
    std::uint64_t Seen = 0;                         // Published as the consumer last read it
    std::atomic<bool> Ended{false};                 // its thread has ended
    std::atomic<bool> Retired{false};               // its buffer's set-up is gone

    const std::uint64_t Capacity;
    const std::uint64_t Serial;
    const TKXRThreadBuffer::TDispose Dispose;
    // Published items: written by the producer, read by the consumer.
    const std::unique_ptr<TSlot[]> Slots;
    // Seen by the producer only, which thus never reads a line that the consumer has read
    // since (that would cost it a transfer from the consumer's cache): what each slot keeps for
    // reuse, and what its Item shows.
    struct TOwn {
        void* Kept = nullptr;
        void* Shown = nullptr;
    };
    const std::unique_ptr<TOwn[]> Own;
};

namespace {

// After the buffer ran empty the consumer spins this long, then naps a millisecond at a time
// until Naps have passed, then sleeps until it is woken: a program that logs in bursts finds
// it awake, one that went quiet lets it sleep (and wakes it once).
constexpr auto Spin = std::chrono::microseconds(50);
constexpr auto Naps = std::chrono::milliseconds(20);
// Producers waiting for room are looked for each time this many places have come free.
constexpr std::uint64_t RoomBatch = 16;
// Queues of ended threads are let go of at least this often under a load that never stops.
constexpr std::uint64_t PruneBatch = 4096;

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

std::atomic<std::uint64_t> NextSerial{1};

// The calling thread's queues, most recently used first: a plain array, read without any
// initialisation check on every call.
struct TLaneRef {
    std::uint64_t Serial;
    TKXRSendLane* Lane;
};
constexpr int CachedLanes = 4;
thread_local TLaneRef tLaneCache[CachedLanes];
thread_local bool tThreadEnded = false;

// Owns the thread's queues with the buffers; marks them ended when the thread ends, so that
// the consumer frees each once drained. Touched only when a queue is made.
struct TThreadLanes {
    std::vector<std::shared_ptr<TKXRSendLane>> Lanes;
    ~TThreadLanes() {
        for (auto& lane : Lanes) lane->Ended.store(true, std::memory_order_release);
        // A static destructor of this thread may still log: it gets a queue nobody ends.
        tThreadEnded = true;
        for (TLaneRef& ref : tLaneCache) ref = {};
    }
};
thread_local TThreadLanes tThreadLanes;

void ToFront(int AIndex) {
    const TLaneRef ref = tLaneCache[AIndex];
    for (int i = AIndex; i > 0; --i) tLaneCache[i] = tLaneCache[i - 1];
    tLaneCache[0] = ref;
}

} // namespace

TKXRThreadBuffer::~TKXRThreadBuffer() {
    ResetState();
    RetireLanes();
}

void TKXRThreadBuffer::SetSize(std::int32_t value) {
    ResetState();
    RetireLanes();
    PrepareProcessBarrier();
    FBufSize = std::max(value, 2);
    FCapacity = static_cast<std::uint64_t>(FBufSize - 1);
    FSerial = NextSerial.fetch_add(1, std::memory_order_relaxed);
    FScan.clear();
    FScanVersion = FLanesVersion.load(std::memory_order_relaxed);
    FPeeked = nullptr;
    FConsumerAsleep.store(false, std::memory_order_relaxed);
    FWaiting = false;
    FInit.store(true, std::memory_order_release);
}

void TKXRThreadBuffer::RetireLanes() {
    std::lock_guard lock(FLanesLock);
    for (auto& lane : FLanes) lane->Retired.store(true, std::memory_order_relaxed);
    FLanes.clear();
    FLanesVersion.fetch_add(1, std::memory_order_release);
}

std::vector<std::shared_ptr<TKXRSendLane>> TKXRThreadBuffer::Lanes() const {
    std::lock_guard lock(FLanesLock);
    return FLanes;
}

TKXRSendLane* TKXRThreadBuffer::FindLaneOfThisThread() const {
    for (const TLaneRef& ref : tLaneCache)
        if (ref.Serial == FSerial) return ref.Lane;
    return nullptr;
}

TKXRSendLane* TKXRThreadBuffer::LaneOfThisThread() {
    for (int i = 1; i < CachedLanes; ++i)
        if (tLaneCache[i].Serial == FSerial) {
            ToFront(i);
            return tLaneCache[0].Lane;
        }
    try {
        // One queue per thread and set-up, also when it dropped out of the cache; those of
        // set-ups that are gone are let go of.
        TKXRSendLane* found = nullptr;
        if (!tThreadEnded) {
            auto& owned = tThreadLanes.Lanes;
            std::erase_if(owned,
                          [](const auto& l) { return l->Retired.load(std::memory_order_relaxed); });
            for (const auto& l : owned)
                if (l->Serial == FSerial) found = l.get();
        }
        if (found == nullptr) {
            auto lane = std::make_shared<TKXRSendLane>(FCapacity, FSerial, FDispose);
            {
                std::lock_guard lock(FLanesLock);
                FLanes.push_back(lane);
                FLanesVersion.fetch_add(1, std::memory_order_release);
            }
            // Owned only once the consumer knows it: a queue found again here is always read.
            if (!tThreadEnded) tThreadLanes.Lanes.push_back(lane);
            found = lane.get();
        }
        tLaneCache[CachedLanes - 1] = {FSerial, found};
        ToFront(CachedLanes - 1);
        return found;
    } catch (const std::bad_alloc&) { return nullptr; }
}

bool TKXRThreadBuffer::Reserve(TKXRSendPlace& APlace) {
    if (!FInit.load(std::memory_order_acquire)) return false;
    TKXRSendLane* lane = tLaneCache[0].Serial == FSerial ? tLaneCache[0].Lane : LaneOfThisThread();
    if (lane == nullptr) return false;
    const std::uint64_t w = lane->Write.load(std::memory_order_relaxed);
    if (w - lane->ReadSeen >= FCapacity) {
        lane->ReadSeen = lane->Read.load(std::memory_order_acquire);
        if (w - lane->ReadSeen >= FCapacity && !WaitForRoom(*lane, w)) return false;
    }
    lane->Write.store(w + 1, std::memory_order_relaxed);
    // Either a tear-down sees the place taken and waits for it, or this sees the tear-down.
    LightBarrier();
    if (!FInit.load(std::memory_order_relaxed)) {
        lane->Write.store(w, std::memory_order_relaxed);
        return false;
    }
    APlace = {lane, w, 0};
    return true;
}

void* TKXRThreadBuffer::Reserved(const TKXRSendPlace& APlace) const {
    return APlace.Lane->KeptOf(APlace.Index);
}

bool TKXRThreadBuffer::WaitForRoom(TKXRSendLane& ALane, std::uint64_t AIndex) {
    const auto room = [&](std::memory_order AOrder) {
        ALane.ReadSeen = ALane.Read.load(AOrder);
        return AIndex - ALane.ReadSeen < FCapacity;
    };
    // A short spin first: the consumer frees places one by one.
    for (int i = 0; i < 256 + 64; ++i) {
        if (i < 256)
            Pause();
        else
            std::this_thread::yield();
        if (room(std::memory_order_acquire)) return true;
        if (!FInit.load(std::memory_order_acquire)) return false;
    }
    FRoomWaiters.fetch_add(1, std::memory_order_seq_cst);
    bool taken = false;
    {
        std::unique_lock lock(FLock);
        for (;;) {
            if (room(std::memory_order_seq_cst)) {
                taken = true;
                break;
            }
            if (!FInit.load(std::memory_order_acquire)) break;
            FRoomCond.wait_for(lock, std::chrono::milliseconds(WaitSliceMs));
        }
    }
    FRoomWaiters.fetch_sub(1, std::memory_order_relaxed);
    return taken;
}

void TKXRThreadBuffer::Publish(const TKXRSendPlace& APlace, void* AItem, std::uint8_t AState) {
    TKXRSendLane& lane = *APlace.Lane;
    TKXRSendLane::TOwn& own = lane.Own[APlace.Index % lane.Capacity];
    // A handed item is the consumer's once taken: what the slot keeps stays for the next filler.
    if (AState != TKXRSendLane::Handed && own.Kept != AItem) {
        if (own.Kept != nullptr && FDispose != nullptr) FDispose(own.Kept);
        own.Kept = AItem;
    }
    // The slot is only written here, never read: its line has been read by the consumer since.
    TKXRSendLane::TSlot& slot = lane.SlotOf(APlace.Index);
    if (own.Shown != AItem) slot.Item = own.Shown = AItem;
    slot.Stamp = APlace.Stamp;
    slot.State = AState;
    // Read before publishing: from then on a tear-down may free it (fetching freed memory
    // ahead does no harm).
    void* const next = lane.KeptOf(APlace.Index + 1);
    lane.Published.store(APlace.Index + 1, std::memory_order_release);
    // The next place's item is fetched for writing while the caller does something else:
    // the consumer read it last, and its lines are filled from the start.
    if (next != nullptr) {
        __builtin_prefetch(next, 1);
        __builtin_prefetch(static_cast<char*>(next) + 64, 1);
    }
    // Either the consumer going to sleep sees the item, or this sees it asleep.
    LightBarrier();
    if (FConsumerAsleep.load(std::memory_order_relaxed)) WakeConsumer();
}

void TKXRThreadBuffer::Commit(const TKXRSendPlace& APlace, void* AItem) {
    Publish(APlace, AItem, TKXRSendLane::Lent);
}

void TKXRThreadBuffer::Cancel(const TKXRSendPlace& APlace, void* AKeep) {
    Publish(APlace, AKeep, TKXRSendLane::GivenUp);
}

void TKXRThreadBuffer::WakeConsumer() {
    // Only the first producer after the consumer fell asleep gets here: a system call on
    // the idle-to-busy edge, none per message.
    if (!FConsumerAsleep.exchange(false, std::memory_order_seq_cst)) return;
    { std::lock_guard lock(FLock); }
    FItemCond.notify_one();
}

void TKXRThreadBuffer::WakeProducers() {
    { std::lock_guard lock(FLock); }
    FRoomCond.notify_all();
}

void TKXRThreadBuffer::RefreshLanes() {
    std::lock_guard lock(FLanesLock);
    FScanVersion = FLanesVersion.load(std::memory_order_acquire);
    FScan.clear();
    for (auto& lane : FLanes) FScan.push_back(lane.get());
}

void TKXRThreadBuffer::PruneEndedLanes() {
    const auto drained = [](const TKXRSendLane& lane) {
        return lane.Ended.load(std::memory_order_acquire) &&
               lane.Next == lane.Published.load(std::memory_order_acquire) &&
               lane.Next == lane.Write.load(std::memory_order_acquire);
    };
    if (std::none_of(FScan.begin(), FScan.end(), [&](TKXRSendLane* l) { return drained(*l); }))
        return;
    {
        std::lock_guard lock(FLanesLock);
        std::erase_if(FLanes, [&](const auto& lane) { return drained(*lane); });
        FLanesVersion.fetch_add(1, std::memory_order_release);
    }
    RefreshLanes();
}

bool TKXRThreadBuffer::Peek(void*& AItem, bool& ALent) {
    if (!FInit.load(std::memory_order_acquire)) return false;
    if (FLanesVersion.load(std::memory_order_acquire) != FScanVersion) RefreshLanes();
    for (;;) {
        TKXRSendLane* oldest = nullptr;
        std::uint64_t stamp = 0;
        for (TKXRSendLane* lane : FScan) {
            if (lane->Next == lane->Seen) {
                lane->Seen = lane->Published.load(std::memory_order_acquire);
                if (lane->Next == lane->Seen) continue;
            }
            const std::uint64_t s = lane->SlotOf(lane->Next).Stamp;
            if (oldest == nullptr || s < stamp) {
                oldest = lane;
                stamp = s;
            }
        }
        if (oldest == nullptr) return false;
        FPeeked = oldest;
        const TKXRSendLane::TSlot& slot = oldest->SlotOf(oldest->Next);
        if (slot.State == TKXRSendLane::GivenUp) {
            Release(); // passed over
            continue;
        }
        AItem = slot.Item;
        ALent = slot.State == TKXRSendLane::Lent;
        FWaiting = false;
        return true;
    }
}

void TKXRThreadBuffer::Release() {
    TKXRSendLane& lane = *FPeeked;
    lane.Read.store(++lane.Next, std::memory_order_release);
    ++FReleases;
    // Waiting producers are looked for a batch of places at a time (and when the buffer runs
    // empty), not for every one: a fence per message would slow the consumer down.
    // (A read-modify-write: it is ordered after the store of Read for every producer that
    // counts itself in before it looks at Read.)
    if (FReleases % RoomBatch == 0 && FRoomWaiters.fetch_add(0, std::memory_order_seq_cst) > 0)
        WakeProducers();
    if (FReleases % PruneBatch == 0) PruneEndedLanes();
}

bool TKXRThreadBuffer::AnyPublished() {
    if (FLanesVersion.load(std::memory_order_acquire) != FScanVersion) RefreshLanes();
    return std::any_of(FScan.begin(), FScan.end(), [](TKXRSendLane* lane) {
        return lane->Published.load(std::memory_order_acquire) != lane->Next;
    });
}

bool TKXRThreadBuffer::WaitForItem(int AMaxMs) {
    if (!FInit.load(std::memory_order_acquire)) return false;
    if (!FWaiting) {
        FWaiting = true;
        FEmptySince = std::chrono::steady_clock::now();
        PruneEndedLanes();
        if (FRoomWaiters.fetch_add(0, std::memory_order_seq_cst) > 0) WakeProducers();
    }
    // Right after the buffer ran empty the consumer spins, then naps: a program that logs
    // again soon never pays for waking it.
    while (std::chrono::steady_clock::now() - FEmptySince < Spin) {
        for (int k = 0; k < 64; ++k, Pause())
            if (AnyPublished()) return true;
    }
    while (std::chrono::steady_clock::now() - FEmptySince < Naps) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (AnyPublished()) return true;
        if (!FInit.load(std::memory_order_acquire)) return false;
    }
    // Then it sleeps until a producer wakes it. Producers publish without a fence: the barrier
    // over the whole process makes every item published before it visible here, and every
    // producer publishing after it sees the consumer asleep.
    std::unique_lock lock(FLock);
    FConsumerAsleep.store(true, std::memory_order_seq_cst);
    ProcessBarrier();
    if (AnyPublished() || !FInit.load(std::memory_order_acquire)) {
        FConsumerAsleep.store(false, std::memory_order_relaxed);
        return FInit.load(std::memory_order_acquire);
    }
    FItemCond.wait_for(lock, std::chrono::milliseconds(AMaxMs), [&] {
        return !FConsumerAsleep.load(std::memory_order_relaxed) ||
               !FInit.load(std::memory_order_acquire);
    });
    FConsumerAsleep.store(false, std::memory_order_relaxed);
    return FInit.load(std::memory_order_acquire);
}

void* TKXRThreadBuffer::GetItem() {
    for (;;) {
        void* item = nullptr;
        bool lent = false;
        if (Peek(item, lent)) {
            Release();
            return item;
        }
        if (!WaitForItem(WaitSliceMs)) return nullptr;
    }
}

bool TKXRThreadBuffer::PutItem(void* AItem) {
    TKXRSendPlace place;
    if (!Reserve(place)) return false;
    place.Stamp = TakeStamp();
    Publish(place, AItem, TKXRSendLane::Handed);
    return true;
}

bool TKXRThreadBuffer::GetUsedSlots(std::int32_t& AUsed) const {
    if (!FInit.load(std::memory_order_acquire)) return false;
    std::uint64_t used = 0;
    std::lock_guard lock(FLanesLock);
    for (const auto& lane : FLanes) {
        const std::uint64_t read = lane->Read.load(std::memory_order_acquire); // never past Write
        used += lane->Write.load(std::memory_order_acquire) - read;
    }
    AUsed = static_cast<std::int32_t>(std::min<std::uint64_t>(used, INT32_MAX));
    return true;
}

bool TKXRThreadBuffer::GetFreeSlots(std::int32_t& AFree) const {
    if (!FInit.load(std::memory_order_acquire)) return false;
    const TKXRSendLane* lane = FindLaneOfThisThread();
    const std::uint64_t used = lane == nullptr ? 0
                                               : lane->Write.load(std::memory_order_relaxed) -
                                                     lane->Read.load(std::memory_order_acquire);
    AFree = static_cast<std::int32_t>(FCapacity - std::min(used, FCapacity));
    return true;
}

void TKXRThreadBuffer::ResetState() {
    if (!FInit.exchange(false, std::memory_order_seq_cst)) return;
    // Every producer past its check of FInit has announced its place by now.
    ProcessBarrier();
    {
        std::lock_guard lock(FLock);
        FConsumerAsleep.store(false, std::memory_order_relaxed);
    }
    FItemCond.notify_all();
    FRoomCond.notify_all();
    // A place being filled is waited for (within a wait slice), so that its item is freed here
    // and not left behind. The queues themselves stay until the next SetSize or destruction:
    // a late producer may still look at one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitSliceMs);
    for (const auto& lane : Lanes()) {
        std::uint64_t published = 0;
        for (;;) {
            published = lane->Published.load(std::memory_order_acquire);
            if (published == lane->Write.load(std::memory_order_acquire) ||
                std::chrono::steady_clock::now() >= deadline)
                break;
            std::this_thread::yield();
        }
        lane->FreeItems();
        // What was handed over and not taken is freed: none of it is left to take.
        lane->Read.store(published, std::memory_order_release);
        lane->Retired.store(true, std::memory_order_relaxed);
    }
}

} // namespace vantrel
