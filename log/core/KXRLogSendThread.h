#pragma once
// The delivery thread of a transport, which the transport bases and the fan-out drive; not
// installed: a transport is written on TKXRLogBytesTransport.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include <vantrel/log/core/KXRLogTransport.h>

namespace vantrel {

/// The delivery thread: delivers the messages of its transport's buffer in order and sleeps
/// while there are none (a producer wakes it); a null item ends it. A flush request in the
/// buffer is answered once everything before it is settled.
class TKXRLogCustomSendThread {
public:
    explicit TKXRLogCustomSendThread(TKXRLogCustomTransport& AOwner);
    virtual ~TKXRLogCustomSendThread();
    TKXRLogCustomSendThread(const TKXRLogCustomSendThread&) = delete;
    TKXRLogCustomSendThread& operator=(const TKXRLogCustomSendThread&) = delete;

    /// Starts the thread; call once the derived object is complete.
    void Start();
    /// Waits until the thread has finished.
    void WaitFor();
    /// The kernel's id of the thread once it runs; 0 before.
    std::uint32_t ThreadId() const { return FThreadId.load(std::memory_order_acquire); }
    /// In a forked child, on the parent's thread object (whose thread this process does not
    /// have): lets go of what it holds (descriptors) without using it. The object is never
    /// destroyed, as destruction would wait for the thread.
    virtual void ForgetAfterFork() {}

    // Called by this thread, or by another transport's thread that delivers through this
    // object without starting it (kxr_fanout_log).
    /// Delivers one message; true when it was delivered. A message left in AMessage is reused
    /// for a later one; one taken from it is the deliverer's.
    virtual bool DeliverMessage(std::unique_ptr<TKXRLogMessage>& AMessage) = 0;
    /// The same for a message already serialised (AData, ASize: its stream form), as a fan-out
    /// hands one message to several destinations; by default the message is delivered anew.
    virtual bool DeliverSerialized(const std::uint8_t* AData, std::size_t ASize,
                                   std::unique_ptr<TKXRLogMessage>& AMessage) {
        (void)AData;
        (void)ASize;
        return DeliverMessage(AMessage);
    }
    /// Called after each round of deliveries, when the buffer has run empty.
    virtual void RoundDone() {}
    /// Returns when every message handed to DeliverMessage so far is delivered or dropped;
    /// called at a flush request and at the stop marker, after RoundDone.
    virtual void Settle() {}

private:
    void Execute();

    TKXRThreadBuffer& FBuffer;
    TKXRLogCustomTransport& FOwner;
    std::atomic<std::uint32_t> FThreadId{0};
    std::thread FThread;
};

} // namespace vantrel
