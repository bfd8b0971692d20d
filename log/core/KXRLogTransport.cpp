#include <vantrel/log/core/KXRLogTransport.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>

#include <vantrel/log/core/KXRLogCrash.h>
#include "log/core/KXRLogRecord.h"
#include "log/core/KXRLogSendThread.h"
#include "log/core/KXRThreads.h"
#include "log/core/KXRTransportClasses.h"
#include "platform/system/Identity.h"
#include "platform/winmsg/WinMsg.h"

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
    if (TFlushRequest* request = FlushRequestOf(AItem))
        request->Answer();
    else
        delete static_cast<TKXRLogMessage*>(AItem);
}

} // namespace

// What one process owns of a transport's delivery. A forked child finds its parent's: that
// one is left untouched (its thread does not exist here, its locks may be held, its messages
// are the parent's to deliver) and kept reachable for good in the list of abandoned ones.
struct TKXRLogCustomTransport::TDelivery {
    explicit TDelivery(std::uint32_t AGeneration) : Generation(AGeneration) {
        Buffer.SetDispose(DropItem);
    }

    // Read by every logging call, with the buffer's own line that follows.
    const std::uint32_t Generation;
    std::atomic<bool> Running{false};
    TKXRThreadBuffer Buffer;
    bool Sized = false;
    std::unique_ptr<TKXRLogCustomSendThread> Thread;
    TDelivery* NextAbandoned = nullptr;
};

namespace {

std::atomic<void*> AbandonedDeliveries{nullptr};

} // namespace

TKXRLogCustomSendThread::TKXRLogCustomSendThread(TKXRLogCustomTransport& AOwner)
    : FBuffer(AOwner.Buffer()), FOwner(AOwner) {}

TKXRLogCustomSendThread::~TKXRLogCustomSendThread() { WaitFor(); }

void TKXRLogCustomSendThread::Start() {
    FThread = std::thread([this] { Execute(); });
}

void TKXRLogCustomSendThread::WaitFor() {
    if (FThread.joinable()) FThread.join();
}

void TKXRLogCustomSendThread::Execute() {
    FThreadId.store(GetCurrentThreadId(), std::memory_order_release);
    SetCurrentThreadName("vantrel-send");
    detail::BlockProcessSignals();
    // A message lent by the buffer is copied into this one, a record made into it, before its
    // place comes free, so that the sending thread finds the place as it left it; a message
    // that survives its delivery becomes the next copy.
    std::unique_ptr<TKXRLogMessage> spare;
    for (;;) {
        void* item = nullptr;
        TKXRSendKind kind{};
        if (!FBuffer.Peek(item, kind)) {
            // The buffer ran empty: finish the round, then wait (sleeping when it stays empty).
            RoundDone();
            if (FBuffer.WaitForItem(TKXRThreadBuffer::WaitSliceMs)) continue;
            Settle(); // torn down
            return;
        }
        std::unique_ptr<TKXRLogMessage> message;
        if (kind != TKXRSendKind::Handed) {
            try {
                if (!spare) spare = std::make_unique<TKXRLogMessage>();
                if (kind == TKXRSendKind::Lent)
                    spare->Assign(*static_cast<const TKXRLogMessage*>(item));
                else
                    static_cast<const TKXRLogRecord*>(item)->ToMessage(*spare,
                                                                       FBuffer.PeekedLane());
                message = std::move(spare);
            } catch (...) {
                // No memory for the copy: the message is dropped.
                FOwner.AddDropped(1);
            }
        }
        // A place comes free as its item is taken: at most 199 of a thread wait.
        FBuffer.Release();
        if (kind == TKXRSendKind::Handed) {
            if (item == nullptr) { // the stop marker
                RoundDone();
                Settle();
                return;
            }
            if (TFlushRequest* request = FlushRequestOf(item)) {
                RoundDone();
                Settle();
                request->Answer();
                continue;
            }
            message.reset(static_cast<TKXRLogMessage*>(item));
        }
        if (!message) continue;
        try {
            message->RenderPending();
            DeliverMessage(message);
        } catch (const std::exception& e) {
            // Whatever went wrong (a message that cannot be serialised), it is dropped.
            FOwner.AddDropped(1);
            FOwner.KeepLastError(UnicodeString("a message could not be delivered: ") +
                                 UnicodeString(e.what()));
        } catch (...) {
            FOwner.AddDropped(1);
            FOwner.KeepLastError("a message could not be delivered");
        }
        if (message && message->Reusable()) spare = std::move(message);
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
        if (seen != mine && FClaim.compare_exchange_weak(seen, mine, std::memory_order_acquire))
            return;
        // Held by another thread of this process, for a thread start or a stop.
        if (attempt < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(100));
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
    if (!delivery->Running.load(std::memory_order_acquire) &&
        !FClosed.load(std::memory_order_acquire)) {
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
    if (!ADelivery->Sized) return;
    void* item = nullptr;
    TKXRSendKind kind{};
    while (ADelivery->Buffer.Peek(item, kind)) {
        ADelivery->Buffer.Release();
        if (kind == TKXRSendKind::Handed) DropItem(item);
    }
    // Once closed, nothing frees a place any more: tearing the buffer down sends senders still
    // waiting for one away empty-handed.
    if (FClosed.load(std::memory_order_acquire)) {
        ADelivery->Buffer.ResetState();
        ADelivery->Sized = false;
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

TKXRThreadBuffer& TKXRLogCustomTransport::Buffer() {
    return FDelivery.load(std::memory_order_acquire)->Buffer;
}

std::uint32_t TKXRLogCustomTransport::DeliveryThreadId() {
    TDelivery* delivery = FDelivery.load(std::memory_order_acquire);
    if (!delivery->Running.load(std::memory_order_acquire) ||
        delivery->Generation != ForkGeneration())
        return 0;
    return delivery->Thread ? delivery->Thread->ThreadId() : 0;
}

namespace {

// Serialises each message once and hands its bytes to the transport; made when a delivery
// starts and destroyed when it ends.
class TKXRBytesSendThread : public TKXRLogCustomSendThread {
public:
    explicit TKXRBytesSendThread(TKXRLogBytesTransport& AOwner)
        : TKXRLogCustomSendThread(AOwner), FOwner(AOwner) {
        FOwner.StartBytes();
    }
    // A forked parent's is never destroyed.
    ~TKXRBytesSendThread() override {
        WaitFor();
        FOwner.EndBytes();
    }

    bool DeliverMessage(std::unique_ptr<TKXRLogMessage>& AMessage) override {
        if (!FOwner.AcceptsBytes(*AMessage)) return false;
        FBytes.Clear();
        AMessage->SaveToStream(FBytes);
        const bool delivered = FOwner.DeliverBytes(
            FBytes.Memory(), static_cast<std::size_t>(FBytes.Size()), *AMessage);
        // The storage of one big message is not kept for the small ones after it.
        if (FBytes.Size() > (1 << 20)) FBytes = TMemoryStream();
        return delivered;
    }
    bool DeliverSerialized(const std::uint8_t* AData, std::size_t ASize,
                           std::unique_ptr<TKXRLogMessage>& AMessage) override {
        return FOwner.DeliverBytes(AData, ASize, *AMessage);
    }
    void RoundDone() override { FOwner.FlushBytes(); }
    // Called after RoundDone.
    void Settle() override { FOwner.SettleBytes(); }
    void ForgetAfterFork() override { FOwner.ForgetBytesAfterFork(); }

private:
    TKXRLogBytesTransport& FOwner;
    TMemoryStream FBytes;
};

std::atomic<void*> KeptForGood{nullptr};

} // namespace

std::unique_ptr<TKXRLogCustomSendThread> TKXRLogBytesTransport::CreateSendThread() {
    return std::make_unique<TKXRBytesSendThread>(*this);
}

void TKXRLogBytesTransport::KeepForGood(void* AHeld) {
    // A list of its own, as other threads of the child may forget theirs at the same time.
    struct TKept {
        void* Held;
        void* Next;
    };
    auto* kept = new TKept{AHeld, KeptForGood.load(std::memory_order_relaxed)};
    while (!KeptForGood.compare_exchange_weak(kept->Next, kept, std::memory_order_release)) {}
}

TKXRTransportCounts TKXRLogCustomTransport::Counts() {
    TKXRTransportCounts counts;
    counts.Delivered = FDelivered.load(std::memory_order_relaxed);
    counts.Dropped = FDropped.load(std::memory_order_relaxed);
    std::lock_guard lock(FErrorLock);
    counts.LastError = FLastError;
    return counts;
}

void TKXRLogCustomTransport::KeepLastError(const UnicodeString& AText) {
    std::lock_guard lock(FErrorLock);
    FLastError = AText;
}

UnicodeString TKXRLogCustomTransport::ClassName() {
    throw EKXRLogException("This method must be overriden");
}

[[gnu::hot]] // with the session's part of every message's path
TKXRThreadBuffer* TKXRLogCustomTransport::ReadyBuffer() {
    if (!FActive.load(std::memory_order_acquire) || FClosed.load(std::memory_order_acquire))
        [[unlikely]] return nullptr;
    TDelivery* delivery = FDelivery.load(std::memory_order_acquire);
    if (delivery->Generation != ForkGeneration() ||
        !delivery->Running.load(std::memory_order_acquire)) [[unlikely]] {
        delivery = StartDelivery();
        if (delivery == nullptr) return nullptr;
    }
    return &delivery->Buffer;
}

TKXRLogMessage* TKXRLogCustomTransport::BeginMsg(TKXRSendPlace& APlace) {
    // Waiting for a place ends when a Close tears the buffer down.
    TKXRThreadBuffer* buffer = ReadyBuffer();
    if (buffer == nullptr || !buffer->Reserve(APlace)) return nullptr;
    if (auto* reused = static_cast<TKXRLogMessage*>(buffer->Reserved(APlace))) return reused;
    try {
        return new TKXRLogMessage(); // only until every place has had a message once
    } catch (...) {
        buffer->Cancel(APlace, nullptr);
        throw;
    }
}

void TKXRLogCustomTransport::PostMsg(const TKXRSendPlace& APlace, TKXRLogMessage* AMessage) {
    Buffer().Commit(APlace, AMessage);
}

void TKXRLogCustomTransport::DropMsg(const TKXRSendPlace& APlace, TKXRLogMessage* AMessage) {
    Buffer().Cancel(APlace, AMessage);
}

bool TKXRLogCustomTransport::SendMsg(std::unique_ptr<TKXRLogMessage>& AMessage) {
    TKXRThreadBuffer* buffer = ReadyBuffer();
    if (buffer == nullptr || !buffer->PutItem(AMessage.get())) return false;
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
    if (delivery->Generation != ForkGeneration() ||
        !delivery->Running.load(std::memory_order_acquire))
        return true;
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

// The window layer reads the limit from the environment, as the window transport needs it there.
int TKXRLogCustomTransport::DeliveryTimeLimitMs() { return DefaultWinMsgOptions().TimeoutMs; }

namespace {
std::atomic<detail::TTransportClassFinder> TransportClassFinder{nullptr};
} // namespace

void detail::SetTransportClassFinder(TTransportClassFinder AFinder) {
    TransportClassFinder.store(AFinder);
}

TKXRLogTransportClass detail::FindTransportClass(const UnicodeString& AName) {
    const TTransportClassFinder finder = TransportClassFinder.load();
    return finder ? finder(AName) : nullptr;
}

} // namespace vantrel
