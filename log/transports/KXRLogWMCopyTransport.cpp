/*
 * Sends each serialized message to a named window as a WM_COPYDATA frame. StartBytes builds a
 * sender fixed to the current window class and name, AcceptsBytes rejects frames over the limit,
 * DeliverBytes, FlushBytes and SettleBytes pass through to that sender, and EndBytes destroys it.
 * Delivered and dropped counts live in a shared TSendStats that both the sender and the transport
 * update, and Counts adds them to the base counts.
 */
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>

#include <vantrel/platform/rtl/StringList.h>
#include "platform/winmsg/WinMsg.h"

namespace vantrel {

// A delivery's sender, aimed at the window the transport named when it started; later changes
// to the transport do not redirect it.
class TKXRWMCopyDataSend {
public:
    // Stats is declared before Sender, so it copies AStats before Sender receives the moved
    // pointer; reordering the members would leave Stats empty.
    TKXRWMCopyDataSend(const TKXRWMCopyDataTransport& AOwner, std::shared_ptr<TSendStats> AStats)
        : Options(DefaultWinMsgOptions()), Stats(AStats),
          Sender(AOwner.WindowClass(), AOwner.WindowName(), Options, std::move(AStats)) {}

    // The sender refuses (and counts) a frame over its limit.
    bool Send(const void* AData, std::size_t ASize) {
        COPYDATASTRUCT data;
        data.dwData = 0;
        // An oversized size is clamped to MaxFrame + 1, which still exceeds the limit so the
        // sender refuses it, instead of wrapping to 32 bits: a 5 GiB size would otherwise become 1
        // GiB.
        data.cbData =
            ASize > Options.MaxFrame ? Options.MaxFrame + 1 : static_cast<std::uint32_t>(ASize);
        data.lpData = const_cast<void*>(AData);
        try {
            return Sender.Send(data);
        } catch (...) {
            Drop(TSendFailure::Failed);
            return false;
        }
    }
    void Drop(TSendFailure AWhy) {
        Stats->Dropped.fetch_add(1, std::memory_order_relaxed);
        Stats->LastFailure.store(AWhy, std::memory_order_relaxed);
    }

    const TWinMsgOptions Options;
    const std::shared_ptr<TSendStats> Stats;
    TCopyDataSender Sender;
};

TKXRWMCopyDataTransport::TKXRWMCopyDataTransport() : FStats(std::make_shared<TSendStats>()) {
    // Admits WM_COPYDATA through this process's message filter; the destructor removes it again.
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
        // Both keys are read before either field changes, so a failure leaves the previous window
        // class and name intact.
        const UnicodeString cls = lines.Values("WindowClass");
        const UnicodeString name = lines.Values("WindowName");
        FWindowClass = cls;
        FWindowName = name;
    } catch (...) {
        throw EKXRLogException(FormatMessageText("Parameters %s are incorrect", {AValue}));
    }
}

void TKXRWMCopyDataTransport::StartBytes() {
    FSend = std::make_unique<TKXRWMCopyDataSend>(*this, FStats);
}

bool TKXRWMCopyDataTransport::AcceptsBytes(TKXRLogMessage& AMessage) {
    // Checks the stored bytes before sending; over MaxFrame the message is counted as TooLarge and
    // false is returned.
    if (AMessage.Storage().Bytes().size() <= FSend->Options.MaxFrame) return true;
    FSend->Drop(TSendFailure::TooLarge);
    return false;
}

bool TKXRWMCopyDataTransport::DeliverBytes(const std::uint8_t* AData, std::size_t ASize,
                                           TKXRLogMessage&) {
    return FSend->Send(AData, ASize);
}

// FlushBytes maps to Commit and SettleBytes to Flush on the sender; both need the sender made by
// StartBytes.
void TKXRWMCopyDataTransport::FlushBytes() { FSend->Sender.Commit(); }

void TKXRWMCopyDataTransport::SettleBytes() { FSend->Sender.Flush(); }

void TKXRWMCopyDataTransport::EndBytes() { FSend.reset(); }

// The connection is the parent's: this process must never write to it.
void TKXRWMCopyDataTransport::ForgetBytesAfterFork() {
    // With no sender started there is nothing to abandon.
    if (!FSend) return;
    FSend->Sender.Abandon();
    // The abandoned sender is handed to KeepForGood rather than destroyed here, and FSend is left
    // empty.
    KeepForGood(std::move(FSend));
}

TKXRTransportCounts TKXRWMCopyDataTransport::Counts() {
    // Sender counts are added to the base transport's; the last sender failure, when there is one,
    // replaces the base error text.
    TKXRTransportCounts counts = TKXRLogBytesTransport::Counts();
    counts.Delivered += static_cast<std::uint64_t>(FStats->Delivered.load());
    counts.Dropped += static_cast<std::uint64_t>(FStats->Dropped.load());
    const TSendFailure failure = FStats->LastFailure.load();
    if (failure == TSendFailure::None) return counts;
    counts.LastError = SendFailureText(failure);
#if !defined(_WIN32)
    // Only Linux has an endpoint directory that can be refused: its reason says more.
    if (failure == TSendFailure::Directory) {
        try {
            // EndpointDirectory is called only for its exception, whose message replaces the
            // generic Directory text; if it does not throw, the generic text stays.
            EndpointDirectory();
        } catch (const Exception& e) { counts.LastError = e.Message(); }
    }
#endif
    return counts;
}

} // namespace vantrel
