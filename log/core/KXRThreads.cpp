#include "log/core/KXRThreads.h"

#include <algorithm>
#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace vantrel {
namespace {

// After the buffer ran empty the consumer spins this long, then naps a millisecond at a time
// until Naps have passed, then sleeps until it is woken: a program that logs in bursts finds
// it awake, one that went quiet lets it sleep (and wakes it once).
constexpr auto Spin = std::chrono::microseconds(50);
constexpr auto Naps = std::chrono::milliseconds(20);
// Producers waiting for room are woken each time this many slots have come free.
constexpr std::uint64_t RoomBatch = 16;

void Pause() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

} // namespace

void TKXRThreadBuffer::SetSize(std::int32_t value) {
    ResetState();
    FBufSize = std::max(value, 2);
    FCapacity = static_cast<std::uint64_t>(FBufSize - 1);
    FSlots = std::make_unique<TSlot[]>(FCapacity);
    for (std::uint64_t i = 0; i < FCapacity; ++i)
        FSlots[i].Seq.store(4 * i, std::memory_order_relaxed);
    FTail.store(0, std::memory_order_relaxed);
    FHead.store(0, std::memory_order_relaxed);
    FConsumerAsleep.store(false, std::memory_order_relaxed);
    FWaiting = false;
    FInit.store(true, std::memory_order_release);
}

bool TKXRThreadBuffer::Reserve(std::uint64_t& ATicket) {
    if (!FInit.load(std::memory_order_acquire)) return false;
    // The ticket is taken with a full barrier: a consumer going to sleep either sees it or is
    // seen asleep by Commit (see WaitForItem).
    const std::uint64_t t = FTail.fetch_add(1, std::memory_order_seq_cst);
    TSlot& slot = SlotOf(t);
    std::uint64_t expected = 4 * t;
    if (!slot.Seq.compare_exchange_strong(expected, 4 * t + 1, std::memory_order_acquire) &&
        !WaitForRoom(slot, t))
        return false;
    ATicket = t;
    return true;
}

bool TKXRThreadBuffer::WaitForRoom(TSlot& ASlot, std::uint64_t ATicket) {
    // Each waiter waits for the slot of its own ticket, so the waiters are served in the
    // order they came. A short spin first: the consumer frees slots one by one.
    std::uint64_t expected = 0;
    for (int i = 0; i < 256 + 64; ++i) {
        if (i < 256)
            Pause();
        else
            std::this_thread::yield();
        expected = 4 * ATicket;
        if (ASlot.Seq.compare_exchange_strong(expected, 4 * ATicket + 1, std::memory_order_acquire))
            return true;
        if (expected == Dead) return false;
    }
    FRoomWaiters.fetch_add(1, std::memory_order_seq_cst);
    bool taken = false;
    {
        std::unique_lock lock(FLock);
        for (;;) {
            expected = 4 * ATicket;
            if (ASlot.Seq.compare_exchange_strong(expected, 4 * ATicket + 1,
                                                  std::memory_order_seq_cst)) {
                taken = true;
                break;
            }
            if (expected == Dead || !FInit.load(std::memory_order_acquire)) break;
            FRoomCond.wait_for(lock, std::chrono::milliseconds(WaitSliceMs));
        }
    }
    FRoomWaiters.fetch_sub(1, std::memory_order_relaxed);
    return taken;
}

void TKXRThreadBuffer::Publish(std::uint64_t ATicket, void* AItem, std::uint64_t AState) {
    TSlot& slot = SlotOf(ATicket);
    if (slot.Item != nullptr && slot.Item != AItem && FDispose != nullptr) FDispose(slot.Item);
    slot.Item = AItem;
    slot.Seq.store(4 * ATicket + AState, std::memory_order_release);
    if (FConsumerAsleep.load(std::memory_order_seq_cst)) WakeConsumer();
}

void TKXRThreadBuffer::Commit(std::uint64_t ATicket, void* AItem) { Publish(ATicket, AItem, 2); }

void TKXRThreadBuffer::Cancel(std::uint64_t ATicket, void* AKeep) { Publish(ATicket, AKeep, 3); }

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

bool TKXRThreadBuffer::Peek(void*& AItem) {
    for (;;) {
        const std::uint64_t h = FHead.load(std::memory_order_relaxed);
        TSlot& slot = SlotOf(h);
        const std::uint64_t seq = slot.Seq.load(std::memory_order_acquire);
        if (seq == 4 * h + 2) {
            AItem = slot.Item;
            if (FWaiting) FWaiting = false;
            return true;
        }
        if (seq != 4 * h + 3) return false;
        Release(slot.Item); // given up by its producer: passed over
    }
}

void TKXRThreadBuffer::Release(void* AKeep) {
    const std::uint64_t h = FHead.load(std::memory_order_relaxed);
    TSlot& slot = SlotOf(h);
    slot.Item = AKeep;
    std::uint64_t seq = slot.Seq.load(std::memory_order_relaxed);
    // A torn-down slot stays dead.
    if (seq == Dead ||
        !slot.Seq.compare_exchange_strong(seq, 4 * (h + FCapacity), std::memory_order_seq_cst))
        return;
    FHead.store(h + 1, std::memory_order_release);
    // Waiting producers are woken a batch of slots at a time (and when the buffer runs empty),
    // not for every slot: one wake-up per message would make the consumer the bottleneck.
    if ((h + 1) % RoomBatch == 0 && FRoomWaiters.load(std::memory_order_seq_cst) > 0)
        WakeProducers();
}

bool TKXRThreadBuffer::WaitForItem(int AMaxMs) {
    if (!FInit.load(std::memory_order_acquire)) return false;
    const std::uint64_t h = FHead.load(std::memory_order_relaxed);
    TSlot& slot = SlotOf(h);
    const auto ready = [&] { return slot.Seq.load(std::memory_order_acquire) >= 4 * h + 2; };
    if (!FWaiting) {
        FWaiting = true;
        FEmptySince = std::chrono::steady_clock::now();
        if (FRoomWaiters.load(std::memory_order_seq_cst) > 0) WakeProducers();
    }
    // Right after the buffer ran empty the consumer spins, then naps: a program that logs
    // again soon never pays for waking it.
    while (std::chrono::steady_clock::now() - FEmptySince < Spin) {
        for (int k = 0; k < 64; ++k, Pause())
            if (ready()) return true;
    }
    while (std::chrono::steady_clock::now() - FEmptySince < Naps) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (ready()) return true;
        if (!FInit.load(std::memory_order_acquire)) return false;
    }
    // Then it sleeps until a producer wakes it.
    std::unique_lock lock(FLock);
    FConsumerAsleep.store(true, std::memory_order_seq_cst);
    if (FTail.load(std::memory_order_seq_cst) != h || !FInit.load(std::memory_order_acquire)) {
        // A producer holds the next slot and is about to publish: no need to sleep.
        FConsumerAsleep.store(false, std::memory_order_relaxed);
        lock.unlock();
        std::this_thread::yield();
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
        if (Peek(item)) {
            Release(nullptr);
            return item;
        }
        if (!WaitForItem(WaitSliceMs)) return nullptr;
    }
}

bool TKXRThreadBuffer::PutItem(void* AItem) {
    std::uint64_t ticket = 0;
    if (!Reserve(ticket)) return false;
    Commit(ticket, AItem);
    return true;
}

bool TKXRThreadBuffer::GetUsedSlots(std::int32_t& AUsed) const {
    if (!FInit.load(std::memory_order_acquire)) return false;
    const std::uint64_t head = FHead.load(std::memory_order_acquire);
    const std::uint64_t tail = FTail.load(std::memory_order_acquire);
    AUsed = static_cast<std::int32_t>(std::min(tail > head ? tail - head : 0, FCapacity));
    return true;
}

bool TKXRThreadBuffer::GetFreeSlots(std::int32_t& AFree) const {
    std::int32_t used = 0;
    if (!GetUsedSlots(used)) return false;
    AFree = static_cast<std::int32_t>(FCapacity) - used;
    return true;
}

void TKXRThreadBuffer::ResetState() {
    if (!FSlots) return;
    FInit.store(false, std::memory_order_seq_cst);
    {
        std::lock_guard lock(FLock);
        FConsumerAsleep.store(false, std::memory_order_relaxed);
    }
    FItemCond.notify_all();
    FRoomCond.notify_all();
    // Every slot is marked dead; one that a producer is filling is waited for (within a wait
    // slice), so that its item is freed here and not left behind. The slots themselves stay
    // until the next SetSize or destruction: a late producer may still look at one.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitSliceMs);
    for (std::uint64_t i = 0; i < FCapacity; ++i) {
        TSlot& slot = FSlots[i];
        for (;;) {
            std::uint64_t seq = slot.Seq.load(std::memory_order_acquire);
            if (seq == Dead) break;
            if (seq % 4 == 1 && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::yield();
                continue;
            }
            if (!slot.Seq.compare_exchange_strong(seq, Dead, std::memory_order_acq_rel)) continue;
            if (seq % 4 != 1 && slot.Item != nullptr && FDispose != nullptr) FDispose(slot.Item);
            slot.Item = nullptr;
            break;
        }
    }
}

} // namespace vantrel
