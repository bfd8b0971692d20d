#pragma once
// A transport whose delivery thread records the messages instead of sending them.
#include <memory>
#include <mutex>
#include <vector>

#include <vantrel/log/KXRLog.h>
#include "log/core/KXRLogSendThread.h"

namespace vantrel::test {

/// Records every delivered message, in order.
class TRecordingTransport : public TKXRLogCustomTransport {
public:
    ~TRecordingTransport() override { StopSendThread(); }

    static UnicodeString ClassName() { return "test_recording"; }
    UnicodeString GetName() override { return ClassName(); }
    UnicodeString GetParameters() override { return {}; }
    void SetParameters(const UnicodeString&) override {}

    /// Waits until everything queued is delivered, then gives the messages recorded so far.
    const std::vector<std::unique_ptr<TKXRLogMessage>>& Messages() {
        StopSendThread(); // the next message starts a new delivery thread
        return FMessages;
    }
    /// Forgets the recorded messages.
    void Clear() {
        StopSendThread();
        FMessages.clear();
    }

protected:
    std::unique_ptr<TKXRLogCustomSendThread> CreateSendThread() override {
        return std::make_unique<TRecordingThread>(*this);
    }

private:
    class TRecordingThread : public TKXRLogCustomSendThread {
    public:
        explicit TRecordingThread(TRecordingTransport& AOwner)
            : TKXRLogCustomSendThread(AOwner), FOwner(AOwner) {}

    protected:
        bool DeliverMessage(std::unique_ptr<TKXRLogMessage>& AMessage) override {
            std::lock_guard lock(FOwner.FLock);
            FOwner.FMessages.push_back(std::move(AMessage));
            return true;
        }

    private:
        TRecordingTransport& FOwner;
    };

    std::mutex FLock;
    std::vector<std::unique_ptr<TKXRLogMessage>> FMessages;
};

} // namespace vantrel::test
