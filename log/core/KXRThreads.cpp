#include "log/core/KXRThreads.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace vantrel {

void TKXRSemaphore::Reset(std::int32_t initial, std::int32_t maximum) {
    FMaximum.store(maximum);
    FCount.store(initial);
}

bool TKXRSemaphore::TryTake() {
    std::int32_t c = FCount.load();
    while (c > 0)
        if (FCount.compare_exchange_weak(c, c - 1)) return true;
    return false;
}

bool TKXRSemaphore::Acquire(int timeoutMs) {
    if (TryTake()) return true;
    std::unique_lock lock(FLock);
    // Registered as a waiter before looking again, so a release either is seen here or wakes us.
    FWaiters.fetch_add(1);
    const bool taken = FCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return TryTake(); });
    FWaiters.fetch_sub(1);
    return taken;
}

void TKXRSemaphore::Release(std::int32_t n) {
    std::int32_t c = FCount.load();
    do {
        if (c >= FMaximum.load()) return;
    } while (!FCount.compare_exchange_weak(c, std::min(c + n, FMaximum.load())));
    if (FWaiters.load() > 0) {
        { std::lock_guard lock(FLock); }
        FCond.notify_one();
    }
}

bool TKXRThreadBuffer::Lock() {
    // The mutex is held for a few instructions at a time: spin briefly, then nap between tries.
    for (int i = 0; i < 64; ++i)
        if (FCriticalMutex.try_lock()) return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(WaitSliceMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (FCriticalMutex.try_lock()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    return false;
}

void TKXRThreadBuffer::SetSize(std::int32_t value) {
    if (FBufInit) ResetState();
    FBufSize = value < 2 ? 2 : value;
    FBuffer.assign(static_cast<std::size_t>(FBufSize), nullptr);
    std::lock_guard lock(FCriticalMutex);
    FBufInit = true;
    FBufInitShown.store(true);
    FEntriesFree.Reset(FBufSize - 1, FBufSize);
    FEntriesUsed.Reset(0, FBufSize);
    FEntryCountFree = FBufSize - 1;
    FEntryCountUsed = 0;
    FReadPoint = 0;
    FWritePoint = 0;
}

bool TKXRThreadBuffer::WaitForEntry(TKXRSemaphore& sem) {
    for (;;) {
        if (sem.Acquire(WaitSliceMs)) return true;
        if (!Lock()) return false;
        const bool init = FBufInit;
        FCriticalMutex.unlock();
        if (!init) return false;
    }
}

bool TKXRThreadBuffer::PutItem(void* AItem) {
    if (!WaitForEntry(FEntriesFree)) return false;
    if (!Lock()) return false;
    if (!FBufInit) {
        FCriticalMutex.unlock();
        return false;
    }
    FBuffer[static_cast<std::size_t>(FWritePoint)] = AItem;
    FWritePoint = (FWritePoint + 1) % FBufSize;
    ++FEntryCountUsed;
    --FEntryCountFree;
    FCriticalMutex.unlock();
    FEntriesUsed.Release();
    return true;
}

void* TKXRThreadBuffer::GetItem() {
    if (!WaitForEntry(FEntriesUsed)) return nullptr;
    if (!Lock()) return nullptr;
    if (!FBufInit) {
        FCriticalMutex.unlock();
        return nullptr;
    }
    void* item = FBuffer[static_cast<std::size_t>(FReadPoint)];
    FBuffer[static_cast<std::size_t>(FReadPoint)] = nullptr;
    FReadPoint = (FReadPoint + 1) % FBufSize;
    ++FEntryCountFree;
    --FEntryCountUsed;
    FCriticalMutex.unlock();
    FEntriesFree.Release();
    return item;
}

std::int32_t TKXRThreadBuffer::GetItems(void** AItems, std::int32_t ACount) {
    // One mutex round for the whole batch, so that a draining consumer leaves the mutex to
    // the producers.
    std::int32_t waited = 0;
    while (waited < ACount && WaitForEntry(FEntriesUsed)) ++waited;
    if (waited == 0 || !Lock()) return 0;
    if (!FBufInit) {
        FCriticalMutex.unlock();
        return 0;
    }
    for (std::int32_t i = 0; i < waited; ++i) {
        AItems[i] = FBuffer[static_cast<std::size_t>(FReadPoint)];
        FBuffer[static_cast<std::size_t>(FReadPoint)] = nullptr;
        FReadPoint = (FReadPoint + 1) % FBufSize;
    }
    FEntryCountUsed -= waited;
    FCriticalMutex.unlock();
    return waited;
}

void TKXRThreadBuffer::FreeSlots(std::int32_t n) {
    FEntryCountFree += n;
    FEntriesFree.Release(n);
}

bool TKXRThreadBuffer::GetFreeSlots(std::int32_t& AFree) {
    if (!FBufInitShown.load()) return false;
    AFree = FEntryCountFree.load();
    return true;
}

bool TKXRThreadBuffer::GetUsedSlots(std::int32_t& AUsed) {
    if (!FBufInitShown.load()) return false;
    AUsed = FEntryCountUsed.load();
    return true;
}

void TKXRThreadBuffer::ResetState() {
    if (!FBufInit) return;
    const bool locked = Lock();
    FBufInit = false;
    FBufInitShown.store(false);
    FBufSize = 0;
    FReadPoint = 0;
    FWritePoint = 0;
    FBuffer.clear();
    FBuffer.shrink_to_fit();
    if (locked) FCriticalMutex.unlock();
    // Wake one waiter on each side so that it sees the buffer gone.
    FEntriesFree.Release();
    FEntriesUsed.Release();
}

} // namespace vantrel
