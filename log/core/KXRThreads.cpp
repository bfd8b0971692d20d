#include "log/core/KXRThreads.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cxxabi.h>
#include <new>
#include <thread>

#include <vantrel/log/core/KXRLogCrash.h>
#include "platform/system/Barrier.h"
#include "platform/system/Identity.h"
#include "platform/system/Stamp.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#if !defined(_WIN32)
// This module's handle, which the run-time keeps loaded while a thread's clean-up is due.
extern "C" [[gnu::visibility("hidden")]] void* __dso_handle;
#endif

namespace vantrel {

namespace detail {
constinit thread_local TLaneRef tLaneCache[CachedLanes] = {};
} // namespace detail
using detail::CachedLanes;
using detail::tLaneCache;
using detail::TLaneRef;

namespace {

// After the buffer ran empty the consumer spins this long, then naps a millisecond at a time
// until Naps have passed, then sleeps until it is woken: a program that logs in bursts finds
// it awake, one that went quiet lets it sleep (and wakes it once).
constexpr auto Spin = std::chrono::microseconds(50);
constexpr auto Naps = std::chrono::milliseconds(20);
// The consumer looks for sleeping producers each time this many places have come free; a
// producer whose queue is full waits for half as many, so that one wake-up always brings enough
// (waiting for as many as a wake-up brings sent several producers to sleep again and again).
constexpr std::uint64_t RoomBatch = 32;
constexpr std::uint64_t RoomWanted = RoomBatch / 2;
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

thread_local bool tThreadEnded = false;

// Owns the thread's queues with the buffers; marks them ended when the thread ends, so that
// the consumer frees each once drained. Touched only when a queue is made.
struct TThreadLanes {
    std::vector<std::shared_ptr<TKXRSendLane>> Lanes;
};
// On the heap, not a thread_local object itself: MinGW's emulated thread-local storage frees
// a thread's variables before the run-time calls their destructors, which would then read the
// queues out of freed memory (and another thread may have reused it by then).
thread_local TThreadLanes* tThreadLanes = nullptr;

void EndThreadLanes(void* AOwned) {
    auto* owned = static_cast<TThreadLanes*>(AOwned);
    for (auto& lane : owned->Lanes) lane->Ended.store(true, std::memory_order_release);
    delete owned;
    // A static destructor of this thread may still log: it gets a queue nobody ends.
    tThreadEnded = true;
    tThreadLanes = nullptr;
    for (TLaneRef& ref : tLaneCache) ref = {};
}

// What the compiler hands the run-time with a thread_local object of this module.
void* ThisModule() {
#if defined(_WIN32)
    return nullptr;
#else
    return &__dso_handle;
#endif
}

// The calling thread's owner of its queues, ended with the thread just as a thread_local
// object would be (the compiler's own registration, on the heap object).
TThreadLanes& ThreadLanes() {
    if (tThreadLanes == nullptr) {
        auto owned = std::make_unique<TThreadLanes>();
        if (__cxxabiv1::__cxa_thread_atexit(EndThreadLanes, owned.get(), ThisModule()) != 0)
            throw std::bad_alloc();
        tThreadLanes = owned.release();
    }
    return *tThreadLanes;
}

void ToFront(int AIndex) {
    const TLaneRef ref = tLaneCache[AIndex];
    for (int i = AIndex; i > 0; --i) tLaneCache[i] = tLaneCache[i - 1];
    tLaneCache[0] = ref;
}

} // namespace

TKXRSendLane::TKXRSendLane(std::uint64_t ACapacity, std::uint64_t ASerial,
                           TKXRThreadBuffer::TDispose ADispose, std::uint32_t AThreadId,
                           std::uint32_t AProcessId)
    : Capacity(ACapacity), Mask(std::bit_ceil(ACapacity) - 1), Serial(ASerial), ThreadId(AThreadId),
      ProcessId(AProcessId), Dispose(ADispose), Slots(std::make_unique<TSlot[]>(Mask + 1)),
      Own(std::make_unique<TOwn[]>(Mask + 1)) {}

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
        TThreadLanes* const owner = tThreadEnded ? nullptr : &ThreadLanes();
        if (owner != nullptr) {
            auto& owned = owner->Lanes;
            std::erase_if(owned,
                          [](const auto& l) { return l->Retired.load(std::memory_order_relaxed); });
            for (const auto& l : owned)
                if (l->Serial == FSerial) found = l.get();
        }
        if (found == nullptr) {
            // A thread that logs can report its own stack overflow.
            detail::ProvideSignalStack();
            std::shared_ptr<TKXRSendLane> lane;
            {
                std::unique_lock lock(FLanesLock);
                if (!WaitForEndedQueues(lock)) return nullptr;
                lane = std::make_shared<TKXRSendLane>(FCapacity, FSerial, FDispose,
                                                      GetCurrentThreadId(), GetCurrentProcessId());
                FLanes.push_back(lane);
                FLanesVersion.fetch_add(1, std::memory_order_release);
            }
            // Owned only once the consumer knows it: a queue found again here is always read.
            if (owner != nullptr) owner->Lanes.push_back(lane);
            found = lane.get();
        }
        tLaneCache[CachedLanes - 1] = {FSerial, found};
        ToFront(CachedLanes - 1);
        return found;
    } catch (const std::bad_alloc&) { return nullptr; }
}

bool TKXRThreadBuffer::WaitForEndedQueues(std::unique_lock<std::mutex>& ALock) {
    // The consumer never waits for itself (a transport that logs while it delivers).
    if (FConsumer.load(std::memory_order_relaxed) == std::this_thread::get_id()) return true;
    const auto full = [this] {
        std::size_t holding = 0;
        for (const auto& lane : FLanes)
            if (lane->Ended.load(std::memory_order_acquire) &&
                lane->Read.load(std::memory_order_acquire) !=
                    lane->Write.load(std::memory_order_acquire))
                ++holding;
        return holding >= EndedQueues;
    };
    while (full()) {
        if (!FInit.load(std::memory_order_acquire)) return false;
        FEndedCond.wait_for(ALock, std::chrono::milliseconds(WaitSliceMs));
    }
    return FInit.load(std::memory_order_acquire);
}

std::size_t TKXRThreadBuffer::Queues() const {
    std::lock_guard lock(FLanesLock);
    return FLanes.size();
}

void* TKXRThreadBuffer::Reserved(const TKXRSendPlace& APlace) const {
    return APlace.Lane->OwnOf(APlace.Index).Kept;
}

bool TKXRThreadBuffer::MakeRoom(TKXRSendLane& ALane, std::uint64_t AIndex) {
    const auto room = [&](std::uint64_t AFree, std::memory_order AOrder) {
        ALane.ReadSeen = ALane.Read.load(AOrder);
        return AIndex - ALane.ReadSeen + AFree <= FCapacity;
    };
    if (room(1, std::memory_order_acquire)) return true;
    // A producer that was kept from running while the consumer ran empty finds it napping
    // with a full queue to deliver: it would otherwise wait out the nap.
    if (FConsumerNapping.load(std::memory_order_seq_cst) &&
        FConsumerNapping.exchange(false, std::memory_order_seq_cst)) {
        { std::lock_guard lock(FLock); }
        FItemCond.notify_one();
    }
    // The queue is full: the delivery thread is the slower. This thread goes on once a batch of
    // places is free, not at every one, and looks less and less often while it waits: each look
    // takes the line of Read away from the delivery thread, which then waits for it on its next
    // Release. It spins only briefly before it yields and then sleeps, so that on a machine of
    // few cores it does not take the processor the delivery thread needs.
    const std::uint64_t batch = std::min<std::uint64_t>(RoomWanted, FCapacity);
    for (int look = 0; look < 24; ++look) {
        for (int i = 1 << std::min(look, 6); i > 0; --i) Pause();
        if (room(batch, std::memory_order_acquire)) return true;
        if (!FInit.load(std::memory_order_acquire)) return false;
    }
    for (int i = 0; i < 8; ++i) {
        std::this_thread::yield();
        if (room(batch, std::memory_order_acquire)) return true;
        if (!FInit.load(std::memory_order_acquire)) return false;
    }
    FRoomWaiters.fetch_add(1, std::memory_order_seq_cst);
    bool taken = false;
    {
        std::unique_lock lock(FLock);
        for (;;) {
            if (room(batch, std::memory_order_seq_cst)) {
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
    TKXRSendLane::TOwn& own = lane.OwnOf(APlace.Index);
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
    // After a message lent, the next place's is fetched for writing too.
    if (AState == TKXRSendLane::Lent) {
        if (const char* next = static_cast<const char*>(lane.OwnOf(APlace.Index + 1).Kept)) {
            detail::PrefetchForWrite(next);
            detail::PrefetchForWrite(next + 64);
        }
    }
    Announce(lane, APlace.Index);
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

bool TKXRThreadBuffer::Drained(const TKXRSendLane& ALane) {
    // Once its thread has ended, what it published is all there will be.
    return ALane.Ended.load(std::memory_order_acquire) &&
           ALane.Next == ALane.Published.load(std::memory_order_acquire) &&
           ALane.Next == ALane.Write.load(std::memory_order_acquire);
}

void TKXRThreadBuffer::RefreshLanes() {
    FConsumer.store(std::this_thread::get_id(), std::memory_order_relaxed);
    std::lock_guard lock(FLanesLock);
    // A thread that starts often comes after one that ended: the scan stays as long as the
    // threads that are live or still have items, however many came and went.
    if (std::erase_if(FLanes, [](const auto& lane) { return Drained(*lane); }) > 0) {
        FLanesVersion.fetch_add(1, std::memory_order_release);
        FEndedCond.notify_all();
    }
    FScanVersion = FLanesVersion.load(std::memory_order_acquire);
    FScan.clear();
    for (auto& lane : FLanes) FScan.push_back(lane.get());
}

void TKXRThreadBuffer::PruneEndedLanes() {
    if (std::any_of(FScan.begin(), FScan.end(), [](TKXRSendLane* l) { return Drained(*l); }))
        RefreshLanes();
}

bool TKXRThreadBuffer::Peek(void*& AItem, TKXRSendKind& AKind) {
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
        switch (slot.State) {
        case TKXRSendLane::GivenUp:
            Release(); // passed over
            continue;
        case TKXRSendLane::Inline:
            AItem = const_cast<unsigned char*>(slot.Inline);
            AKind = TKXRSendKind::Inline;
            break;
        case TKXRSendLane::Lent:
            AItem = slot.Item;
            AKind = TKXRSendKind::Lent;
            break;
        default: // handed over
            AItem = slot.Item;
            AKind = TKXRSendKind::Handed;
            break;
        }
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
    // The last item of an ended thread frees its queue at once: threads that wait to start
    // may be counting on it.
    if (lane.Ended.load(std::memory_order_acquire)) {
        if (Drained(lane)) RefreshLanes();
    } else if (FReleases % PruneBatch == 0) {
        PruneEndedLanes();
    }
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
        {
            std::unique_lock lock(FLock);
            FConsumerNapping.store(true, std::memory_order_seq_cst);
            FItemCond.wait_for(lock, std::chrono::milliseconds(1), [&] {
                return !FConsumerNapping.load(std::memory_order_relaxed) ||
                       !FInit.load(std::memory_order_acquire);
            });
            FConsumerNapping.store(false, std::memory_order_relaxed);
        }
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
        TKXRSendKind kind{};
        if (Peek(item, kind)) {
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
        // Read first: it never passes Write. Both move between the two loads, so their
        // difference can pass what a queue can hold, which it never does.
        const std::uint64_t read = lane->Read.load(std::memory_order_acquire);
        used += std::min(lane->Write.load(std::memory_order_acquire) - read, FCapacity);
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
    {
        std::lock_guard lock(FLanesLock);
        FEndedCond.notify_all();
    }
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
