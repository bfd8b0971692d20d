#include "log/core/KXRThreads.h"

#include <chrono>

namespace vantrel {

void TKXRSemaphore::Reset(std::int32_t initial, std::int32_t maximum) {
    std::lock_guard lock(FLock);
    FCount = initial;
    FMaximum = maximum;
}

bool TKXRSemaphore::Acquire(int timeoutMs) {
    std::unique_lock lock(FLock);
    if (!FCond.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return FCount > 0; })) return false;
    --FCount;
    return true;
}

void TKXRSemaphore::Release() {
    {
        std::lock_guard lock(FLock);
        if (FCount >= FMaximum) return;
        ++FCount;
    }
    FCond.notify_one();
}

void TKXRThreadBuffer::SetSize(std::int32_t value) {
    if (FBufInit) ResetState();
    FBufSize = value < 2 ? 2 : value;
    FBuffer.assign(static_cast<std::size_t>(FBufSize), nullptr);
    std::lock_guard lock(FCriticalMutex);
    FBufInit = true;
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
        if (!FCriticalMutex.try_lock_for(std::chrono::milliseconds(WaitSliceMs))) return false;
        const bool init = FBufInit;
        FCriticalMutex.unlock();
        if (!init) return false;
    }
}

bool TKXRThreadBuffer::PutItem(void* AItem) {
    if (!WaitForEntry(FEntriesFree)) return false;
    if (!FCriticalMutex.try_lock_for(std::chrono::milliseconds(WaitSliceMs))) return false;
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
    if (!FCriticalMutex.try_lock_for(std::chrono::milliseconds(WaitSliceMs))) return nullptr;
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

bool TKXRThreadBuffer::GetFreeSlots(std::int32_t& AFree) {
    if (!FCriticalMutex.try_lock_for(std::chrono::milliseconds(WaitSliceMs))) return false;
    const bool init = FBufInit;
    if (init) AFree = FEntryCountFree;
    FCriticalMutex.unlock();
    return init;
}

bool TKXRThreadBuffer::GetUsedSlots(std::int32_t& AUsed) {
    if (!FCriticalMutex.try_lock_for(std::chrono::milliseconds(WaitSliceMs))) return false;
    const bool init = FBufInit;
    if (init) AUsed = FEntryCountUsed;
    FCriticalMutex.unlock();
    return init;
}

void TKXRThreadBuffer::ResetState() {
    if (!FBufInit) return;
    const bool locked = FCriticalMutex.try_lock_for(std::chrono::milliseconds(WaitSliceMs));
    FBufInit = false;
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
