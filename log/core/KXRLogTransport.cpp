#include <vantrel/log/core/KXRLogTransport.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "log/core/KXRThreads.h"

namespace vantrel {

TKXRLogCustomSendThread::TKXRLogCustomSendThread(TKXRLogCustomTransport& AOwner) : FBuffer(AOwner.Buffer()) {}

TKXRLogCustomSendThread::~TKXRLogCustomSendThread() { WaitFor(); }

void TKXRLogCustomSendThread::Start() { FThread = std::thread([this] { Execute(); }); }

void TKXRLogCustomSendThread::WaitFor() {
    if (FThread.joinable()) FThread.join();
}

void TKXRLogCustomSendThread::Execute() {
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
            auto* item = i < taken ? static_cast<TKXRLogMessage*>(round[static_cast<std::size_t>(i)]) : nullptr;
            if (item == nullptr) {
                for (std::int32_t k = i + 1; k < taken; ++k)
                    delete static_cast<TKXRLogMessage*>(round[static_cast<std::size_t>(k)]);
                FBuffer.FreeSlots(std::max(taken - i, 0));
                RoundDone();
                Finish();
                return;
            }
            // The rest of the round still waits, as it would in the buffer: a slot comes free
            // as its message is taken for delivery, so at most 199 wait.
            FBuffer.FreeSlots(1);
            DeliverMessage(std::unique_ptr<TKXRLogMessage>(item));
        }
        RoundDone();
    }
}

TKXRLogCustomTransport::TKXRLogCustomTransport() : FBuffer(std::make_unique<TKXRThreadBuffer>()) {}

TKXRLogCustomTransport::~TKXRLogCustomTransport() {
    StopSendThread();
    FBuffer->ResetState();
}

void TKXRLogCustomTransport::StopSendThread() {
    std::lock_guard lock(FThreadLock);
    if (!FSendThread) return;
    FBuffer->PutItem(nullptr);
    FSendThread->WaitFor();
    FSendThread.reset();
    FThreadReady.store(nullptr, std::memory_order_release);
}

UnicodeString TKXRLogCustomTransport::GetParameters() { throw EAbstractError("Abstract Error"); }

void TKXRLogCustomTransport::SetParameters(const UnicodeString&) { throw EAbstractError("Abstract Error"); }

UnicodeString TKXRLogCustomTransport::ClassName() { throw EKXRLogException("This method must be overriden"); }

bool TKXRLogCustomTransport::SendMsg(std::unique_ptr<TKXRLogMessage>& AMessage) {
    if (!GetActive()) return false;
    if (FThreadReady.load(std::memory_order_acquire) == nullptr) {
        // Exactly one delivery thread, however many threads send their first message at once.
        std::lock_guard lock(FThreadLock);
        if (!FBufferSized) {
            FBuffer->SetSize(GetBufferSize());
            FBufferSized = true;
        }
        if (!FSendThread) {
            FSendThread = CreateSendThread();
            FSendThread->Start();
        }
        FThreadReady.store(FSendThread.get(), std::memory_order_release);
    }
    std::int32_t free = 0;
    for (;;) {
        if (!FBuffer->GetFreeSlots(free)) return false;
        if (free > 0) break;
        // Full: the delivery thread frees a round of slots at a time; polling the count
        // without pause would only slow it down.
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    if (!FBuffer->PutItem(AMessage.get())) return false;
    AMessage.release();
    return true;
}

} // namespace vantrel
