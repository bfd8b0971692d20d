#include "log/core/KXRLogTransport.h"

#include "platform/system/Identity.h"

namespace vantrel {

TKXRLogCustomSendThread::TKXRLogCustomSendThread(TKXRLogCustomTransport& AOwner) : FBuffer(AOwner.Buffer()) {}

TKXRLogCustomSendThread::~TKXRLogCustomSendThread() { WaitFor(); }

void TKXRLogCustomSendThread::Start() { FThread = std::thread([this] { Execute(); }); }

void TKXRLogCustomSendThread::WaitFor() {
    if (FThread.joinable()) FThread.join();
}

void TKXRLogCustomSendThread::Execute() {
    SetCurrentThreadName("vantrel-send");
    // The message delivered last, emptied, on its way back into the queue: it goes into the
    // slot of the next message taken, for the next producer of that slot to fill again.
    std::unique_ptr<TKXRLogMessage> spare;
    for (;;) {
        void* item = nullptr;
        if (!FBuffer.Peek(item)) {
            // The buffer ran empty: finish the round, then wait (sleeping when it stays empty).
            RoundDone();
            if (FBuffer.WaitForItem(TKXRThreadBuffer::WaitSliceMs)) continue;
            Finish(); // torn down
            return;
        }
        // A slot comes free as its message is taken for delivery: at most 199 wait.
        FBuffer.Release(spare.release());
        if (item == nullptr) { // the stop marker
            RoundDone();
            Finish();
            return;
        }
        std::unique_ptr<TKXRLogMessage> message(static_cast<TKXRLogMessage*>(item));
        try {
            message->RenderValue();
            DeliverMessage(message);
        } catch (...) {
            // Whatever went wrong, the message is dropped.
        }
        if (message && message->Recycle()) spare = std::move(message);
    }
}

TKXRLogCustomTransport::TKXRLogCustomTransport() {
    FBuffer.SetDispose([](void* AItem) { delete static_cast<TKXRLogMessage*>(AItem); });
}

TKXRLogCustomTransport::~TKXRLogCustomTransport() {
    StopSendThread();
    FBuffer.ResetState();
}

void TKXRLogCustomTransport::StopSendThread() {
    std::lock_guard lock(FThreadLock);
    if (!FSendThread) return;
    FBuffer.PutItem(nullptr);
    FSendThread->WaitFor();
    FSendThread.reset();
    FThreadReady.store(nullptr, std::memory_order_release);
}

UnicodeString TKXRLogCustomTransport::GetParameters() { throw EAbstractError("Abstract Error"); }

void TKXRLogCustomTransport::SetParameters(const UnicodeString&) { throw EAbstractError("Abstract Error"); }

UnicodeString TKXRLogCustomTransport::ClassName() { throw EKXRLogException("This method must be overriden"); }

bool TKXRLogCustomTransport::StartSendThread() {
    if (!GetActive()) return false;
    if (FThreadReady.load(std::memory_order_acquire) != nullptr) return true;
    // Exactly one delivery thread, however many threads send their first message at once.
    std::lock_guard lock(FThreadLock);
    if (!FBufferSized) {
        FBuffer.SetSize(GetBufferSize());
        FBufferSized = true;
    }
    if (!FSendThread) {
        FSendThread = CreateSendThread();
        FSendThread->Start();
    }
    FThreadReady.store(FSendThread.get(), std::memory_order_release);
    return true;
}

TKXRLogMessage* TKXRLogCustomTransport::BeginMsg(std::uint64_t& ATicket) {
    if (!StartSendThread() || !FBuffer.Reserve(ATicket)) return nullptr;
    if (auto* reused = static_cast<TKXRLogMessage*>(FBuffer.Reserved(ATicket))) return reused;
    try {
        return new TKXRLogMessage(); // only until every slot has had a message once
    } catch (...) {
        FBuffer.Cancel(ATicket, nullptr);
        throw;
    }
}

bool TKXRLogCustomTransport::SendMsg(std::unique_ptr<TKXRLogMessage>& AMessage) {
    std::uint64_t ticket = 0;
    if (!StartSendThread() || !FBuffer.Reserve(ticket)) return false;
    FBuffer.Commit(ticket, AMessage.release());
    return true;
}

} // namespace vantrel
