#pragma once
// Transports: take finished messages from a session and deliver them on a thread of their own.
#include <atomic>
#include <memory>
#include <mutex>

#include <vantrel/log/core/KXRLogMessage.h>

namespace vantrel {

class TKXRThreadBuffer;
struct TKXRSendPlace;

/// What became of the messages a transport took.
struct TKXRTransportCounts {
    std::uint64_t Delivered = 0; ///< handed over: written, answered or acknowledged
    std::uint64_t Dropped = 0;   ///< given up: not serialisable, too large, receiver gone or hung
    UnicodeString LastError;     ///< why messages were last given up; empty while none was
};

/// What a session holds its transport through.
class IKXRLogTransport {
public:
    virtual ~IKXRLogTransport() = default;
    virtual void SetActive(bool AValue) = 0;
    virtual bool GetActive() = 0;
    /// The transport's settings as text.
    virtual UnicodeString GetParameters() = 0;
    virtual void SetParameters(const UnicodeString& AValue) = 0;
    /// The transport type name of the object's class.
    virtual UnicodeString GetName() = 0;
    /// Queues a message; on true the transport has taken it (AMessage is empty afterwards).
    virtual bool SendMsg(std::unique_ptr<TKXRLogMessage>& AMessage) = 0;
    /// Delivers what is queued and ends delivery for good: later messages are refused. The
    /// object stays usable, so that threads still logging at shut-down are harmless.
    virtual void Close() { SetActive(false); }
    /// Waits until every message queued before the call has been delivered or dropped; false
    /// when ATimeoutMs passed first.
    virtual bool Flush(int ATimeoutMs) {
        (void)ATimeoutMs;
        return true;
    }
    /// What became of the messages settled so far (after Flush or Close: all taken before it).
    virtual TKXRTransportCounts Counts() = 0;
};

/// The delivery thread of a transport (the library's own; a transport is written on
/// TKXRLogBytesTransport).
class TKXRLogCustomSendThread;

/// Base of the transports: the active switch, the buffer and the delivery thread. A transport
/// is written on TKXRLogBytesTransport, below.
///
/// Threads: SendMsg, Flush and Close may be called from any thread at any time, also at once
/// and after Close (then SendMsg refuses). The delivery thread starts with the first message
/// of the process: a forked child leaves its parent's buffer, thread and connection alone and
/// starts its own with its first message. Destruction must not overlap any other call.
class TKXRLogCustomTransport : public IKXRLogTransport {
public:
    TKXRLogCustomTransport();
    /// Delivers everything still queued, then stops the delivery thread.
    ~TKXRLogCustomTransport() override;

    void SetActive(bool AValue) override { FActive.store(AValue, std::memory_order_release); }
    bool GetActive() override { return FActive.load(std::memory_order_acquire); }
    // GetParameters, SetParameters and GetName stay abstract: a transport without them does
    // not compile.
    /// Raises "This method must be overriden": only concrete transports have a type name.
    static UnicodeString ClassName();
    bool SendMsg(std::unique_ptr<TKXRLogMessage>& AMessage) override;
    /// Takes the next place in the calling thread's queue (waiting while 199 messages of the
    /// thread wait) and gives the message to fill there: the one the place held last time when
    /// there is one. Null when the transport takes nothing (inactive, closed or torn down).
    /// End with PostMsg or DropMsg.
    TKXRLogMessage* BeginMsg(TKXRSendPlace& APlace);
    /// Queues the message of BeginMsg; APlace.Stamp orders it among other threads' messages.
    void PostMsg(const TKXRSendPlace& APlace, TKXRLogMessage* AMessage);
    /// Gives the place of BeginMsg up; nothing is delivered for it, the message stays for reuse.
    void DropMsg(const TKXRSendPlace& APlace, TKXRLogMessage* AMessage);
    /// Delivers everything queued, stops the delivery thread and refuses every later message;
    /// messages of senders that raced with it are dropped. Returns once delivery has ended.
    void Close() override;
    /// Puts a flush request behind what is queued and waits for the delivery thread to reach
    /// it and settle; false when ATimeoutMs passed first (the request is still answered later).
    /// With the calling thread's queue full it waits for a free place within the limit.
    bool Flush(int ATimeoutMs) override;
    /// The counts kept below; a transport that counts elsewhere adds its own.
    TKXRTransportCounts Counts() override;
    /// Records delivery results; called by the delivery thread. A message that DeliverMessage
    /// raises for is counted as dropped by the base.
    void AddDelivered(std::uint64_t ACount) { FDelivered.fetch_add(ACount, std::memory_order_relaxed); }
    void AddDropped(std::uint64_t ACount) { FDropped.fetch_add(ACount, std::memory_order_relaxed); }
    /// Keeps why messages were given up, for Counts.
    void KeepLastError(const UnicodeString& AText);

    /// The buffer of this process's delivery.
    TKXRThreadBuffer& Buffer();
    /// The buffer to queue into, its delivery started; null when the transport takes nothing
    /// (inactive, closed, or the delivery cannot start).
    TKXRThreadBuffer* ReadyBuffer();
    /// The kernel's id of the delivery thread while it runs; 0 otherwise.
    std::uint32_t DeliveryThreadId();
    /// The time limit of one delivery, for every transport (VANTREL_SEND_TIMEOUT_MS, else the
    /// window layer's default): what is not handed over within it is dropped.
    static int DeliveryTimeLimitMs();

    /// Creates (not yet started) this transport's delivery thread.
    virtual std::unique_ptr<TKXRLogCustomSendThread> CreateSendThread() = 0;

protected:
    /// Number of buffer slots.
    virtual std::int32_t GetBufferSize() { return 200; }
    /// Puts the stop marker behind the queued messages and waits for the thread; the next
    /// message starts a new one. Derived destructors call it first so that the thread never
    /// outlives their fields. Not while other threads send.
    void StopSendThread();

private:
    struct TDelivery;
    // The delivery of the current process, started; null when closed or when it cannot start.
    TDelivery* StartDelivery();
    // Exclusive right to start, stop or replace the delivery. A right taken in a parent
    // process counts as free in a forked child, so no lock is inherited held.
    void Claim();
    void Unclaim();
    // Under the claim: the delivery, replaced by a fresh one when it is a forked parent's.
    TDelivery* OwnDelivery();
    // Under the claim: stop marker, wait for the thread, drop what came after the marker.
    void StopDelivery(TDelivery* ADelivery);

    // What every logging call reads: a line of its own, which the delivery thread's counts and
    // errors never take from the caller's cache.
    alignas(64) std::atomic<bool> FActive{false};
    std::atomic<bool> FClosed{false};
    std::atomic<TDelivery*> FDelivery;
    alignas(64) std::atomic<bool> FCloseDone{false};
    std::atomic<std::uint32_t> FClaim{0};
    std::atomic<std::uint64_t> FDelivered{0};
    std::atomic<std::uint64_t> FDropped{0};
    std::mutex FErrorLock;
    UnicodeString FLastError;
};

/// A transport written as one class: what it does with the bytes of one message and, if it
/// holds some back, at the end of a round. The base serialises each message once, and owns the
/// queue, the delivery thread, fork and crash handling and the counts. Besides DeliverBytes a
/// transport gives GetName, GetParameters and SetParameters, and calls StopSendThread first
/// in its destructor. A delivery runs from the first message (of the process, or after a stop)
/// to Close, WaitDelivered or destruction: StartBytes, then DeliverBytes, FlushBytes and
/// SettleBytes on the delivery thread, then EndBytes.
class TKXRLogBytesTransport : public TKXRLogCustomTransport {
public:
    /// A delivery starts, on the thread whose message starts it: takes what the delivery goes
    /// by (the settings), so that a later change does not redirect it.
    virtual void StartBytes() {}
    /// Asked before a message is serialised: false gives it up without its bytes ever being
    /// made (the transport counts it), as for one too large to deliver.
    virtual bool AcceptsBytes(TKXRLogMessage& AMessage) {
        (void)AMessage;
        return true;
    }
    /// What DeliverBytes gets: the message's stream form (AData, ASize) and the message itself,
    /// for a transport that shows it otherwise (as text). Called on the delivery thread only;
    /// true when delivered. Count with AddDelivered and AddDropped (a transport that holds
    /// messages back counts them when they go); one that raises is counted as dropped.
    virtual bool DeliverBytes(const std::uint8_t* AData, std::size_t ASize,
                              TKXRLogMessage& AMessage) = 0;
    /// What was held back goes out: after a round of messages, at a flush request and before
    /// delivery ends. On the delivery thread.
    virtual void FlushBytes() {}
    /// After FlushBytes at a flush request and before delivery ends: returns once everything
    /// handed on is delivered or dropped (the receiver's answers awaited within the time limit).
    virtual void SettleBytes() {}
    /// The delivery has ended: lets go of what it held (a connection); the next message starts
    /// a new one with StartBytes.
    virtual void EndBytes() {}
    /// In a forked child: lets go of what the parent's delivery held (descriptors) without using
    /// it (see KeepForGood); the child's delivery starts afresh with its first message.
    virtual void ForgetBytesAfterFork() {}

    /// Delivers everything queued, waits for the receiver's answers and ends the delivery; a
    /// later message starts a new one. For reading the counts after a batch of messages, while
    /// no other thread sends.
    void WaitDelivered() { StopSendThread(); }

    std::unique_ptr<TKXRLogCustomSendThread> CreateSendThread() final;

protected:
    /// For ForgetBytesAfterFork: keeps what a forked parent's delivery held reachable for good,
    /// never used nor freed, as its memory may have been in the middle of a change at the fork.
    template <class T> static void KeepForGood(std::unique_ptr<T> AHeld) {
        if (AHeld) KeepForGood(static_cast<void*>(AHeld.release()));
    }

private:
    static void KeepForGood(void* AHeld);
};

/// A transport class: its type name and a factory (the manager's registry entry).
struct TKXRLogTransportClassInfo {
    UnicodeString (*GetName)();
    std::shared_ptr<IKXRLogTransport> (*Create)();
};
using TKXRLogTransportClass = const TKXRLogTransportClassInfo*;

/// The registry entry of transport class T.
template <class T> TKXRLogTransportClass TransportClassOf() {
    static const TKXRLogTransportClassInfo info{
        &T::ClassName, []() -> std::shared_ptr<IKXRLogTransport> { return std::make_shared<T>(); }};
    return &info;
}

} // namespace vantrel
