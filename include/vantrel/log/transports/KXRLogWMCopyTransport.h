#pragma once
// The WM_COPYDATA transport: delivers each serialized message to the console window found by
// window class and window name.
#include <memory>

#include <vantrel/log/core/KXRLogTransport.h>

namespace vantrel {

struct TSendStats;
class TKXRWMCopyDataSend;

/// Delivers messages as WM_COPYDATA to the window of its class and name: the messages of a
/// round in one write, the console's answers awaited at a flush and when delivery ends.
class TKXRWMCopyDataTransport : public TKXRLogBytesTransport {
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
    /// "kxr_wmcopydata_log".
    static UnicodeString ClassName() { return "kxr_wmcopydata_log"; }

    /// Copies the window class and name for the delivery that starts.
    void StartBytes() override;
    /// Refuses a message whose payload alone is over the frame limit before it is copied.
    bool AcceptsBytes(TKXRLogMessage& AMessage) override;
    bool DeliverBytes(const std::uint8_t* AData, std::size_t ASize,
                      TKXRLogMessage& AMessage) override;
    /// The round's messages go to the console in one write.
    void FlushBytes() override;
    /// Waits for the console's answers to every message sent.
    void SettleBytes() override;
    void EndBytes() override;
    void ForgetBytesAfterFork() override;

private:
    UnicodeString FWindowClass;
    UnicodeString FWindowName;
    std::shared_ptr<TSendStats> FStats;
    std::unique_ptr<TKXRWMCopyDataSend> FSend; // the delivery's, while it runs
};

} // namespace vantrel
