#include <vantrel/log/transports/KXRLogStderrTransport.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vantrel/platform/rtl/StringList.h>
#include "log/format/MessageFormat.h"
#include "log/format/Payload.h"
#include "platform/system/PrivateFile.h"

namespace vantrel {
namespace {

constexpr int StderrFd = 2;
// Lines are gathered up to this many bytes before one write.
constexpr std::size_t WriteBlock = 64 * 1024;

const char* ColourName(TKXRStderrTransport::TColour AColour) {
    switch (AColour) {
    case TKXRStderrTransport::TColour::Always: return "Always";
    case TKXRStderrTransport::TColour::Never: return "Never";
    default: return "Auto";
    }
}

bool Coloured(TKXRStderrTransport::TColour AColour) {
    if (AColour != TKXRStderrTransport::TColour::Auto)
        return AColour == TKXRStderrTransport::TColour::Always;
    const char* noColour = std::getenv("NO_COLOR");
    return IsTerminal(StderrFd) && !(noColour && *noColour);
}

class TKXRStderrSendThread : public TKXRLogCustomSendThread {
public:
    explicit TKXRStderrSendThread(TKXRStderrTransport& AOwner)
        : TKXRLogCustomSendThread(AOwner), FOwner(AOwner), FColour(Coloured(AOwner.Colour())) {}
    ~TKXRStderrSendThread() override { WaitFor(); }

    bool DeliverMessage(std::unique_ptr<TKXRLogMessage>& AMessage) override {
        const auto& payload = AMessage->Storage().Bytes();
        const receiver::TPayloadInfo info =
            payload.empty() ? receiver::TPayloadInfo{}
                            : receiver::DescribePayload(AMessage->MessageSubType().AsGUID(), payload);
        receiver::AppendTextLine(FLines, *AMessage, {FColour, 0}, info.Summary);
        ++FPending;
        if (FLines.size() >= WriteBlock) Write();
        return true;
    }
    void RoundDone() override { Write(); }
    void Settle() override { Write(); }

private:
    void Write() {
        if (FLines.empty()) return;
        if (const int error = WriteFully(StderrFd, FLines.data(), FLines.size()); error == 0) {
            FOwner.AddDelivered(FPending);
        } else {
            FOwner.AddDropped(FPending);
            FOwner.KeepLastError(UnicodeString(std::string("cannot write to stderr: ") +
                                               std::strerror(error)));
        }
        FLines.clear();
        FPending = 0;
    }

    TKXRStderrTransport& FOwner;
    const bool FColour;
    std::string FLines;
    std::uint64_t FPending = 0;
};

} // namespace

TKXRStderrTransport::TKXRStderrTransport() = default;

TKXRStderrTransport::~TKXRStderrTransport() { StopSendThread(); }

UnicodeString TKXRStderrTransport::GetParameters() {
    return UnicodeString("Colour=") + UnicodeString(ColourName(FColour));
}

void TKXRStderrTransport::SetParameters(const UnicodeString& AValue) {
    UnicodeString colour;
    try {
        TStringList lines;
        lines.SetText(AValue);
        colour = lines.Values("Colour").Trim();
    } catch (...) {
        throw EKXRLogException(FormatMessageText("Parameters %s are incorrect", {AValue}));
    }
    if (colour.IsEmpty()) {
        FColour = TColour::Auto;
        return;
    }
    for (TColour c : {TColour::Auto, TColour::Always, TColour::Never})
        if (SameText(colour, UnicodeString(ColourName(c)))) {
            FColour = c;
            return;
        }
    throw EKXRLogException(FormatMessageText("Parameters %s are incorrect", {AValue}));
}

std::unique_ptr<TKXRLogCustomSendThread> TKXRStderrTransport::CreateSendThread() {
    return std::make_unique<TKXRStderrSendThread>(*this);
}

} // namespace vantrel
