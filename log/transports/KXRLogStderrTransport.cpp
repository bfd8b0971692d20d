/*
 * Writes each message to standard error as a formatted text line rather than its serialized bytes.
 * DeliverBytes appends lines to a buffer and counts them as pending, and FlushBytes writes the
 * whole buffer in one call, counting every pending line as delivered or dropped together. The
 * Colour setting is turned into a yes/no answer at the first delivery.
 */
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

// Unknown values fall to "Auto", the same text SetParameters maps back to TColour::Auto.
const char* ColourName(TKXRStderrTransport::TColour AColour) {
    switch (AColour) {
    case TKXRStderrTransport::TColour::Always: return "Always";
    case TKXRStderrTransport::TColour::Never: return "Never";
    default: return "Auto";
    }
}

// Always and Never are final; Auto colours only when stderr is a terminal and NO_COLOR is unset or
// empty, so an empty NO_COLOR still allows colour.
bool Coloured(TKXRStderrTransport::TColour AColour) {
    if (AColour != TKXRStderrTransport::TColour::Auto)
        return AColour == TKXRStderrTransport::TColour::Always;
    const char* noColour = std::getenv("NO_COLOR");
    return IsTerminal(StderrFd) && !(noColour && *noColour);
}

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
    // A missing or blank Colour line resets to Auto rather than keeping the previous value.
    if (colour.IsEmpty()) {
        FColour = TColour::Auto;
        return;
    }
    // Matching ignores case, so "colour=always" selects Always; any other text raises the same
    // exception as malformed parameters.
    for (TColour c : {TColour::Auto, TColour::Always, TColour::Never})
        if (SameText(colour, UnicodeString(ColourName(c)))) {
            FColour = c;
            return;
        }
    throw EKXRLogException(FormatMessageText("Parameters %s are incorrect", {AValue}));
}

bool TKXRStderrTransport::DeliverBytes(const std::uint8_t*, std::size_t,
                                       TKXRLogMessage& AMessage) {
    // The terminal and NO_COLOR are checked only while FColoured is below zero; the first delivery
    // caches the answer as 0 or 1.
    if (FColoured < 0) FColoured = Coloured(FColour) ? 1 : 0;
    const auto& payload = AMessage.Storage().Bytes();
    // The raw bytes are not used; an empty payload gets a default description, so no summary is
    // looked up for it.
    const receiver::TPayloadInfo info =
        payload.empty() ? receiver::TPayloadInfo{}
                        : receiver::DescribePayload(AMessage.MessageSubType().AsGUID(), payload);
    receiver::AppendTextLine(FLines, AMessage, {FColoured == 1, 0},
                             info.Summary);
    ++FPending;
    // A line is never split, so the buffer may pass WriteBlock by up to one line before it is
    // written.
    if (FLines.size() >= WriteBlock) FlushBytes();
    return true;
}

void TKXRStderrTransport::FlushBytes() {
    if (FLines.empty()) return;
    // One write covers all pending lines, so a failure drops them all and a success delivers them
    // all; the buffer and count are reset either way.
    if (const int error = WriteStandardStream(StderrFd, FLines.data(), FLines.size()); error == 0) {
        AddDelivered(FPending);
    } else {
        AddDropped(FPending);
        KeepLastError(UnicodeString(std::string("cannot write to stderr: ") + std::strerror(error)));
    }
    FLines.clear();
    FPending = 0;
}

} // namespace vantrel
