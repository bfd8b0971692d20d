#pragma once
// Transports: take finished messages from a session and deliver them on a thread of their own.
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include <vantrel/log/core/KXRLogMessage.h>

namespace vantrel {

class TKXRThreadBuffer;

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
};

class TKXRLogCustomTransport;

/// The delivery thread: delivers every message in its transport's buffer, looks again at once
/// while there was work, and polls every millisecond while there is none; a null item ends it.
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

protected:
    /// Delivers and frees one message; true when it was delivered.
    virtual bool DeliverMessage(std::unique_ptr<TKXRLogMessage> AMessage) = 0;
    /// Called after each round of deliveries (every message counted at its start).
    virtual void RoundDone() {}
    /// Called once when the stop marker arrives, after the last delivery.
    virtual void Finish() {}

private:
    void Execute();

    TKXRThreadBuffer& FBuffer;
    std::thread FThread;
};

/// Base of the transports: the active switch, the buffer and the delivery thread.
class TKXRLogCustomTransport : public IKXRLogTransport {
public:
    TKXRLogCustomTransport();
    /// Delivers everything still queued, then stops the delivery thread.
    ~TKXRLogCustomTransport() override;

    void SetActive(bool AValue) override { FActive.store(AValue, std::memory_order_release); }
    bool GetActive() override { return FActive.load(std::memory_order_acquire); }
    UnicodeString GetParameters() override;
    void SetParameters(const UnicodeString& AValue) override;
    UnicodeString GetName() override { return ClassName(); }
    /// Raises "This method must be overriden": only concrete transports have a type name.
    static UnicodeString ClassName();
    bool SendMsg(std::unique_ptr<TKXRLogMessage>& AMessage) override;

    TKXRThreadBuffer& Buffer() { return *FBuffer; }

protected:
    /// Creates (not yet started) this transport's delivery thread.
    virtual std::unique_ptr<TKXRLogCustomSendThread> CreateSendThread() = 0;
    /// Number of buffer slots.
    virtual std::int32_t GetBufferSize() { return 200; }
    /// Puts the stop marker behind the queued messages and waits for the thread; derived
    /// destructors call it first so that the thread never outlives their fields.
    void StopSendThread();

private:
    std::atomic<bool> FActive{false};
    std::unique_ptr<TKXRThreadBuffer> FBuffer;
    std::mutex FThreadLock;
    std::atomic<TKXRLogCustomSendThread*> FThreadReady{nullptr};
    std::unique_ptr<TKXRLogCustomSendThread> FSendThread;
    bool FBufferSized = false;
};

/// A transport class: its type name and a factory (the manager's registry entry).
struct TKXRLogTransportClassInfo {
    UnicodeString (*GetName)();
    std::shared_ptr<IKXRLogTransport> (*Create)();
};
using TKXRLogTransportClass = const TKXRLogTransportClassInfo*;

/// The registry entry of transport class T.
template <class T> TKXRLogTransportClass TransportClassOf() {
    static const TKXRLogTransportClassInfo info{&T::ClassName,
                                                []() -> std::shared_ptr<IKXRLogTransport> { return std::make_shared<T>(); }};
    return &info;
}

} // namespace vantrel
