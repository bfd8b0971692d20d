#pragma once
// The text transport: one line per message on the process's stderr, in the text form of
// vantrel-console, for command-line programs and for services whose output the service manager
// collects.
#include <string>

#include <vantrel/log/core/KXRLogTransport.h>

namespace vantrel {

/// Writes each message as one text line to stderr (file descriptor 2), a round of lines at a
/// time. Colour only on a terminal, and never with NO_COLOR set, unless Colour says otherwise.
class TKXRStderrTransport : public TKXRLogBytesTransport {
public:
    /// When lines are coloured.
    enum class TColour { Auto, Always, Never };

    TKXRStderrTransport();
    /// Writes everything still queued before it returns.
    ~TKXRStderrTransport() override;

    /// "Colour=Auto", "Colour=Always" or "Colour=Never".
    UnicodeString GetParameters() override;
    /// Takes the line Colour (Auto, Always or Never; default Auto); raises "Parameters %s are
    /// incorrect" for another word.
    void SetParameters(const UnicodeString& AValue) override;
    UnicodeString GetName() override { return ClassName(); }
    /// "kxr_stderr_log".
    static UnicodeString ClassName() { return "kxr_stderr_log"; }
    TColour Colour() const { return FColour; }

    /// Adds the message's line; the lines go out a round at a time.
    bool DeliverBytes(const std::uint8_t* AData, std::size_t ASize,
                      TKXRLogMessage& AMessage) override;
    void FlushBytes() override;

private:
    TColour FColour = TColour::Auto;
    // The delivery thread's own.
    int FColoured = -1; // decided with the first line
    std::string FLines;
    std::uint64_t FPending = 0;
};

} // namespace vantrel
