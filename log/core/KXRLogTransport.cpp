#include <vantrel/log/core/KXRLogTransport.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <vector>

#include <vantrel/log/core/KXRLogCrash.h>
#include "log/core/KXRThreads.h"
#include "platform/system/Identity.h"

namespace vantrel {
namespace {

using Clock = std::chrono::steady_clock;

// A flush request travels through the buffer like a message, told apart by the lowest bit of
// its address (messages are aligned). The flusher and the buffer each hold one reference.
struct TFlushRequest {
    std::mutex Lock;
    std::condition_variable Cond;
    bool Done = false;
    int References = 2;

    void Release() {
        bool last = false;
        {
            std::lock_guard lock(Lock);
            last = --References == 0;
        }
        if (last) delete this;
    }
    // Everything queued before the request is settled.
    void Answer() {
        {
            std::lock_guard lock(Lock);
            Done = true;
        }
        Cond.notify_all();
        Release();
    }
    void* Item() { return reinterpret_cast<void*>(reinterpret_cast<std::uintptr_t>(this) | 1u); }
};

TFlushRequest* FlushRequestOf(void* AItem) {
    const auto bits = reinterpret_cast<std::uintptr_t>(AItem);
    return (bits & 1u) != 0 ? reinterpret_cast<TFlushRequest*>(bits & ~std::uintptr_t{1}) : nullptr;
}

// An item that will not be delivered: a message is freed, a flush request answered (what
// came before it is settled as far as it ever will be).
void DropItem(void* AItem) {
    if (TFlushRequest* request = FlushRequestOf(AItem)) request->Answer();
    else delete static_cast<TKXRLogMessage*>(AItem);
}

} // namespace

// What one process owns of a transport's delivery. A forked child finds its parent's: that
// one is left untouched (its thread does not exist here, its locks may be held, its messages
// are the parent's to deliver) and kept reachable for good in the list of abandoned ones.
struct TKXRLogCustomTransport::TDelivery {
    explicit TDelivery(std::uint32_t AGeneration) : Generation(AGeneration) {}

    const std::uint32_t Generation;
    TKXRThreadBuffer Buffer;
    bool Sized = false;
    std::unique_ptr<TKXRLogCustomSendThread> Thread;
    std::atomic<bool> Running{false};
    TDelivery* NextAbandoned = nullptr;
};

namespace {

std::atomic<void*> AbandonedDeliveries{nullptr};

} // namespace

TKXRLogCustomSendThread::TKXRLogCustomSendThread(TKXRLogCustomTransport& AOwner) : FBuffer(AOwner.Buffer()) {}

TKXRLogCustomSendThread::~TKXRLogCustomSendThread() { WaitFor(); }

void TKXRLogCustomSendThread::Start() { FThread = std::thread([this] { Execute(); }); }

void TKXRLogCustomSendThread::WaitFor() {
    if (FThread.joinable()) FThread.join();
}

void TKXRLogCustomSendThread::Execute() {
    FThreadId.store(GetCurrentThreadId(), std::memory_order_release);
    detail::BlockProcessSignals();
    // Producers never wake this thread: it sleeps a millisecond only when it found nothing.
    std::vector<void*> round;
    for (;;) {
        std::int32_t used = 0;
        if (!FBuffer.GetUsedSlots(used) || used <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        round.resize(static_cast<std::size_t>(used));
        const std::int32_t taken = FBuffer.GetItems(round.data(), used);
        for (std::int32_t i = 0; i < used; ++i) {
            // A null item is the stop marker; a failed take ends the thread as well.
            void* item = i < taken ? round[static_cast<std::size_t>(i)] : nullptr;
            if (item == nullptr) {
                for (std::int32_t k = i + 1; k < taken; ++k) DropItem(round[static_cast<std::size_t>(k)]);
                FBuffer.FreeSlots(std::max(taken - i, 0));
                RoundDone();
                Settle();
                return;
            }
            // The rest of the round still waits, as it would in the buffer: a slot comes free
            // as its message is taken for delivery, so at most 199 wait.
            FBuffer.FreeSlots(1);
            if (TFlushRequest* request = FlushRequestOf(item)) {
                RoundDone();
                Settle();
                request->Answer();
                continue;
            }
            DeliverMessage(std::unique_ptr<TKXRLogMessage>(static_cast<TKXRLogMessage*>(item)));
        }
        RoundDone();
    }
}

TKXRLogCustomTransport::TKXRLogCustomTransport() : FDelivery(new TDelivery(ForkGeneration())) {}

TKXRLogCustomTransport::~TKXRLogCustomTransport() {
    detail::CrashDeliveryRemove(this);
    StopSendThread();
    Claim();
    delete OwnDelivery();
}

void TKXRLogCustomTransport::Claim() {
    const std::uint32_t mine = ForkGeneration() + 1;
    for (int attempt = 0;; ++attempt) {
        std::uint32_t seen = FClaim.load(std::memory_order_acquire);
        if (seen != mine && FClaim.compare_exchange_weak(seen, mine, std::memory_order_acquire)) return;
        // Held by another thread of this process, for a thread start or a stop.
        if (attempt < 64) std::this_thread::yield();
        else std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}

void TKXRLogCustomTransport::Unclaim() { FClaim.store(0, std::memory_order_release); }

TKXRLogCustomTransport::TDelivery* TKXRLogCustomTransport::OwnDelivery() {
    TDelivery* delivery = FDelivery.load(std::memory_order_acquire);
    const std::uint32_t generation = ForkGeneration();
    if (delivery->Generation == generation) return delivery;
    // The parent's: its connection is let go of here, never written to.
    if (delivery->Thread) delivery->Thread->ForgetAfterFork();
    void* head = AbandonedDeliveries.load(std::memory_order_relaxed);
    do delivery->NextAbandoned = static_cast<TDelivery*>(head);
    while (!AbandonedDeliveries.compare_exchange_weak(head, delivery, std::memory_order_release));
    auto* fresh = new TDelivery(generation);
    FDelivery.store(fresh, std::memory_order_release);
    return fresh;
}

TKXRLogCustomTransport::TDelivery* TKXRLogCustomTransport::StartDelivery() {
    Claim();
    TDelivery* delivery = OwnDelivery();
    // Exactly one delivery thread, however many threads send their first message at once.
    if (!delivery->Running.load(std::memory_order_acquire) && !FClosed.load(std::memory_order_acquire)) {
        try {
            if (!delivery->Sized) {
                delivery->Buffer.SetSize(GetBufferSize());
                delivery->Sized = true;
            }
            delivery->Thread = CreateSendThread();
            delivery->Thread->Start();
            delivery->Running.store(true, std::memory_order_release);
        } catch (const std::exception&) {
            // No thread: the message is dropped like an undeliverable one, never raised.
            delivery->Thread.reset();
        }
    }
    Unclaim();
    if (!delivery->Running.load(std::memory_order_acquire)) return nullptr;
    detail::CrashDeliveryAdd(this);
    return delivery;
}

void TKXRLogCustomTransport::StopDelivery(TDelivery* ADelivery) {
    if (ADelivery->Running.load(std::memory_order_acquire)) {
        ADelivery->Buffer.PutItem(nullptr);
        ADelivery->Thread->WaitFor();
        ADelivery->Running.store(false, std::memory_order_release);
        ADelivery->Thread.reset();
    }
    // Messages that senders racing with a Close put behind the stop marker.
    std::vector<void*> late;
    std::int32_t used = 0;
    while (ADelivery->Buffer.GetUsedSlots(used) && used > 0) {
        late.resize(static_cast<std::size_t>(used));
        const std::int32_t taken = ADelivery->Buffer.GetItems(late.data(), used);
        ADelivery->Buffer.FreeSlots(taken);
        for (std::int32_t i = 0; i < taken; ++i) DropItem(late[static_cast<std::size_t>(i)]);
        if (taken < used) break;
    }
}

void TKXRLogCustomTransport::StopSendThread() {
    Claim();
    StopDelivery(OwnDelivery());
    Unclaim();
}

void TKXRLogCustomTransport::Close() {
    FClosed.store(true, std::memory_order_seq_cst);
    detail::CrashDeliveryRemove(this);
    StopSendThread();
    FCloseDone.store(true, std::memory_order_release);
}

TKXRThreadBuffer& TKXRLogCustomTransport::Buffer() { return FDelivery.load(std::memory_order_acquire)->Buffer; }

std::uint32_t TKXRLogCustomTransport::DeliveryThreadId() {
    TDelivery* delivery = FDelivery.load(std::memory_order_acquire);
    if (!delivery->Running.load(std::memory_order_acquire) || delivery->Generation != ForkGeneration()) return 0;
    return delivery->Thread ? delivery->Thread->ThreadId() : 0;
}

UnicodeString TKXRLogCustomTransport::GetParameters() { throw EAbstractError("Abstract Error"); }

void TKXRLogCustomTransport::SetParameters(const UnicodeString&) { throw EAbstractError("Abstract Error"); }

UnicodeString TKXRLogCustomTransport::ClassName() { throw EKXRLogException("This method must be overriden"); }

bool TKXRLogCustomTransport::SendMsg(std::unique_ptr<TKXRLogMessage>& AMessage) {
    if (!GetActive() || FClosed.load(std::memory_order_acquire)) return false;
    TDelivery* delivery = FDelivery.load(std::memory_order_acquire);
    if (delivery->Generation != ForkGeneration() || !delivery->Running.load(std::memory_order_acquire)) {
        delivery = StartDelivery();
        if (delivery == nullptr) return false;
    }
    std::int32_t free = 0;
    for (;;) {
        if (!delivery->Buffer.GetFreeSlots(free)) return false;
        if (free > 0) break;
        // Once delivery has ended nothing frees a slot.
        if (FClosed.load(std::memory_order_acquire)) return false;
        // Full: the delivery thread frees a round of slots at a time; polling the count
        // without pause would only slow it down.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    if (!delivery->Buffer.PutItem(AMessage.get())) return false;
    AMessage.release();
    return true;
}

bool TKXRLogCustomTransport::Flush(int ATimeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(ATimeoutMs, 0));
    const auto waitClosed = [&] {
        while (!FCloseDone.load(std::memory_order_acquire)) {
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    };
    if (FClosed.load(std::memory_order_acquire)) return waitClosed();
    TDelivery* delivery = FDelivery.load(std::memory_order_acquire);
    // Nothing of this process waits when its delivery never started.
    if (delivery->Generation != ForkGeneration() || !delivery->Running.load(std::memory_order_acquire)) return true;
    auto* request = new TFlushRequest;
    for (;;) {
        std::int32_t free = 0;
        if (FClosed.load(std::memory_order_acquire) || !delivery->Buffer.GetFreeSlots(free)) {
            delete request;
            return waitClosed();
        }
        if (free > 0 && delivery->Buffer.PutItem(request->Item())) break;
        if (Clock::now() >= deadline) {
            delete request;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    bool done = false;
    {
        std::unique_lock lock(request->Lock);
        done = request->Cond.wait_until(lock, deadline, [&] { return request->Done; });
    }
    request->Release();
    return done;
}

} // namespace vantrel
