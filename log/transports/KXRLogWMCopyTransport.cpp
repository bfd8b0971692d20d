#include <vantrel/log/transports/KXRLogWMCopyTransport.h>

#include <optional>

#include <vantrel/platform/rtl/StringList.h>
#include "platform/winmsg/WinMsg.h"

namespace vantrel {
namespace {

// Serializes each message and sends it to the window whose class and name it copied when
// it started; later changes to the transport do not redirect it.
class TKXRWMSendThread : public TKXRLogCustomSendThread {
public:
    TKXRWMSendThread(TKXRWMCopyDataTransport& AOwner, std::shared_ptr<TSendStats> AStats)
        : TKXRLogCustomSendThread(AOwner), FOptions(DefaultWinMsgOptions()), FStats(AStats),
          FSender(AOwner.WindowClass(), AOwner.WindowName(), FOptions, std::move(AStats)) {}
    ~TKXRWMSendThread() override { WaitFor(); }

protected:
    bool DeliverMessage(std::unique_ptr<TKXRLogMessage>& AMessage) override {
        // A payload over the frame limit is refused before it is copied once more.
        if (AMessage->Storage().Bytes().size() > FOptions.MaxFrame) {
            FStats->Dropped.fetch_add(1, std::memory_order_relaxed);
            FStats->LastFailure.store(TSendFailure::TooLarge, std::memory_order_relaxed);
            return false;
        }
        // A message that cannot be serialised is counted by the base.
        try {
            FStream->Clear();
            AMessage->SaveToStream(*FStream);
        } catch (...) {
            FStream.emplace();
            throw;
        }
        const bool sent = Send(FStream->Memory(), static_cast<std::size_t>(FStream->Size()));
        // The storage of one big message is not kept for the small ones after it.
        if (FStream->Size() > (1 << 20)) FStream.emplace();
        return sent;
    }
    bool DeliverSerialized(const std::uint8_t* AData, std::size_t ASize,
                           std::unique_ptr<TKXRLogMessage>&) override {
        return Send(AData, ASize);
    }
    // Messages of one round go to the console in one write.
    void RoundDone() override { FSender.Commit(); }
    // A flush request and destruction wait for the console to have every message.
    void Settle() override { FSender.Flush(); }
    // The connection is the parent's: this process must never write to it.
    void ForgetAfterFork() override { FSender.Abandon(); }

private:
    // The sender refuses (and counts) a frame over its limit.
    bool Send(const void* AData, std::size_t ASize) {
        COPYDATASTRUCT data;
        data.dwData = 0;
        data.cbData =
            ASize > FOptions.MaxFrame ? FOptions.MaxFrame + 1 : static_cast<std::uint32_t>(ASize);
        data.lpData = const_cast<void*>(AData);
        try {
            return FSender.Send(data);
        } catch (...) {
            FStats->Dropped.fetch_add(1, std::memory_order_relaxed);
            FStats->LastFailure.store(TSendFailure::Failed, std::memory_order_relaxed);
            return false;
        }
    }

    TWinMsgOptions FOptions;
    std::shared_ptr<TSendStats> FStats;
    TCopyDataSender FSender;
    std::optional<TMemoryStream> FStream{std::in_place};
};

} // namespace

TKXRWMCopyDataTransport::TKXRWMCopyDataTransport() : FStats(std::make_shared<TSendStats>()) {
    ChangeWindowMessageFilter(WM_COPYDATA, MSGFLT_ADD);
}

TKXRWMCopyDataTransport::TKXRWMCopyDataTransport(const UnicodeString& AWindowClass,
                                                 const UnicodeString& AWindowName)
    : TKXRWMCopyDataTransport() {
    FWindowClass = AWindowClass;
    FWindowName = AWindowName;
}

std::shared_ptr<TKXRWMCopyDataTransport>
TKXRWMCopyDataTransport::Create(const UnicodeString& AWindowClass, const UnicodeString& AWindowName) {
    return std::make_shared<TKXRWMCopyDataTransport>(AWindowClass, AWindowName);
}

TKXRWMCopyDataTransport::~TKXRWMCopyDataTransport() {
    ChangeWindowMessageFilter(WM_COPYDATA, MSGFLT_REMOVE);
    StopSendThread();
}

UnicodeString TKXRWMCopyDataTransport::GetParameters() {
    return UnicodeString("WindowClass=") + FWindowClass + u"\r\nWindowName=" + FWindowName;
}

void TKXRWMCopyDataTransport::SetParameters(const UnicodeString& AValue) {
    try {
        TStringList lines;
        lines.SetText(AValue);
        const UnicodeString cls = lines.Values("WindowClass");
        const UnicodeString name = lines.Values("WindowName");
        FWindowClass = cls;
        FWindowName = name;
    } catch (...) {
        throw EKXRLogException(FormatMessageText("Parameters %s are incorrect", {AValue}));
    }
}

std::unique_ptr<TKXRLogCustomSendThread> TKXRWMCopyDataTransport::CreateSendThread() {
    return std::make_unique<TKXRWMSendThread>(*this, FStats);
}

void TKXRWMCopyDataTransport::WaitDelivered() { StopSendThread(); }

TKXRTransportCounts TKXRWMCopyDataTransport::Counts() {
    TKXRTransportCounts counts = TKXRLogCustomTransport::Counts();
    counts.Delivered += static_cast<std::uint64_t>(FStats->Delivered.load());
    counts.Dropped += static_cast<std::uint64_t>(FStats->Dropped.load());
    const TSendFailure failure = FStats->LastFailure.load();
    if (failure == TSendFailure::None) return counts;
    counts.LastError = SendFailureText(failure);
#if !defined(_WIN32)
    // Only Linux has an endpoint directory that can be refused: its reason says more.
    if (failure == TSendFailure::Directory) {
        try {
            EndpointDirectory();
        } catch (const Exception& e) { counts.LastError = e.Message(); }
    }
#endif
    return counts;
}

} // namespace vantrel
