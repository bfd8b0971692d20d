#include "log/core/KXRLogWMCopyTransport.h"

#include "platform/rtl/StringList.h"
#include "platform/winmsg/WinMsg.h"

namespace vantrel {
namespace {

// Serializes each message and sends it to the window whose class and name it copied when
// it started; later changes to the transport do not redirect it.
class TKXRWMSendThread : public TKXRLogCustomSendThread {
public:
    TKXRWMSendThread(TKXRWMCopyDataTransport& AOwner)
        : TKXRLogCustomSendThread(AOwner), FSender(AOwner.WindowClass(), AOwner.WindowName()) {}
    ~TKXRWMSendThread() override { WaitFor(); }

protected:
    bool DeliverMessage(std::unique_ptr<TKXRLogMessage>& AMessage) override {
        try {
            FStream.Clear();
            AMessage->SaveToStream(FStream);
            COPYDATASTRUCT data;
            data.dwData = 0;
            data.cbData = static_cast<std::uint32_t>(FStream.Size());
            data.lpData = FStream.Memory();
            return FSender.Send(data);
        } catch (...) {
            return false;
        }
    }
    // Messages of one round go to the console in one write.
    void RoundDone() override { FSender.Commit(); }
    // Destruction waits for the console to have every message.
    void Finish() override { FSender.Flush(); }

private:
    TCopyDataSender FSender;
    TMemoryStream FStream;
};

} // namespace

TKXRWMCopyDataTransport::TKXRWMCopyDataTransport() { ChangeWindowMessageFilter(WM_COPYDATA, MSGFLT_ADD); }

TKXRWMCopyDataTransport::TKXRWMCopyDataTransport(const UnicodeString& AWindowClass, const UnicodeString& AWindowName)
    : TKXRWMCopyDataTransport() {
    FWindowClass = AWindowClass;
    FWindowName = AWindowName;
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
    return std::make_unique<TKXRWMSendThread>(*this);
}

} // namespace vantrel
