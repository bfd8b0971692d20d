#include "log/core/KXRLogWMCopyTransport.h"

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
    bool DeliverMessage(std::unique_ptr<TKXRLogMessage> AMessage) override {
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
        UnicodeString cls, name;
        bool haveClass = false, haveName = false;
        const std::u16string& t = AValue.u16();
        std::size_t at = 0;
        while (at < t.size()) {
            std::size_t end = t.find_first_of(u"\r\n", at);
            if (end == std::u16string::npos) end = t.size();
            const std::u16string_view line(t.data() + at, end - at);
            const auto eq = line.find(u'=');
            const UnicodeString key(line.substr(0, eq));
            const UnicodeString value(eq == std::u16string_view::npos ? std::u16string_view() : line.substr(eq + 1));
            if (!haveClass && SameText(key, "WindowClass")) { cls = value; haveClass = true; }
            else if (!haveName && SameText(key, "WindowName")) { name = value; haveName = true; }
            // A line ends at CR LF, LF or CR.
            at = end;
            if (at < t.size() && t[at] == u'\r') ++at;
            if (at < t.size() && t[at] == u'\n' && (at == end || t[end] == u'\r')) ++at;
        }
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
