#pragma once
// The WM_COPYDATA transport: delivers each serialized message to the console window found by
// window class and window name.
#include <memory>

#include <vantrel/log/core/KXRLogTransport.h>

namespace vantrel {

struct TSendStats;

/// Delivers messages as WM_COPYDATA to the window of its class and name.
class TKXRWMCopyDataTransport : public TKXRLogCustomTransport {
public:
    TKXRWMCopyDataTransport();
    TKXRWMCopyDataTransport(const UnicodeString& AWindowClass, const UnicodeString& AWindowName);
    /// A transport aimed at the window of this class and name, ready to give to a session.
    static std::shared_ptr<TKXRWMCopyDataTransport> Create(const UnicodeString& AWindowClass,
                                                           const UnicodeString& AWindowName);
    /// Delivers everything still queued before it returns.
    ~TKXRWMCopyDataTransport() override;

    /// The window class and name messages go to; a change does not redirect a delivery that
    /// has started.
    const UnicodeString& WindowClass() const { return FWindowClass; }
    void SetWindowClass(const UnicodeString& v) { FWindowClass = v; }
    const UnicodeString& WindowName() const { return FWindowName; }
    void SetWindowName(const UnicodeString& v) { FWindowName = v; }

    /// "WindowClass=<class>" CR LF "WindowName=<name>".
    UnicodeString GetParameters() override;
    /// Takes the first WindowClass and WindowName lines (names without regard to case);
    /// raises "Parameters %s are incorrect" when the text cannot be processed.
    void SetParameters(const UnicodeString& AValue) override;
    UnicodeString GetName() override { return ClassName(); }
    /// What became of the messages so far: delivered, dropped and why the last was dropped.
    /// A console that does not answer in time counts as hung: messages are then dropped at
    /// once, and it is tried again about once a second. (Declared in the library's messaging
    /// layer; Counts gives the same without it.)
    const TSendStats& Stats() const { return *FStats; }
    /// The sender's counts and those of the base (messages that could not be serialised).
    TKXRTransportCounts Counts() override;
    /// Delivers everything queued and waits for the console's answers; a later message starts
    /// delivery again.
    void WaitDelivered();
    /// "kxr_wmcopydata_log".
    static UnicodeString ClassName() { return "kxr_wmcopydata_log"; }

protected:
    std::unique_ptr<TKXRLogCustomSendThread> CreateSendThread() override;

private:
    UnicodeString FWindowClass;
    UnicodeString FWindowName;
    std::shared_ptr<TSendStats> FStats;
};

} // namespace vantrel
