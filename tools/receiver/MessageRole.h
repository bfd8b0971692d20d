#pragma once
// What a message does in a receiver beyond being shown, told the same way by every receiver.
#include <cstdint>
#include <string_view>

#include <vantrel/log/core/KXRLogMessage.h>
#include <vantrel/log/core/KXRLogWire.h>

namespace vantrel::receiver {

/// What a message does beyond being shown, read from its type, subtype and title.
enum class TMessageRole {
    Plain,
    Separator,
    ClearLog,
    ClearWatch,
    ClearCallStack,
    Watch,
    Enter,
    Leave
};

/// The role of a message of this type, subtype and title (UTF-8 or UTF-16).
template <class Char> TMessageRole RoleOf(std::uint8_t AType, const TGUID& ASubtype,
                                          std::basic_string_view<Char> ATitle) {
    if (AType == mtWatchMessage) return TMessageRole::Watch;
    if (AType == mtControlMessage && ASubtype == stCommand) {
        if (KXRSeparatorTitle.Is(ATitle)) return TMessageRole::Separator;
        if (KXRClearLogTitle.Is(ATitle)) return TMessageRole::ClearLog;
        if (KXRClearWatchTitle.Is(ATitle)) return TMessageRole::ClearWatch;
        if (KXRClearCallStackTitle.Is(ATitle)) return TMessageRole::ClearCallStack;
    }
    if (AType == mtFlowMessage && ASubtype == stFlow) {
        if (TitleStartsWith(ATitle, KXREnterPrefix)) return TMessageRole::Enter;
        if (TitleStartsWith(ATitle, KXRLeavePrefix)) return TMessageRole::Leave;
    }
    return TMessageRole::Plain;
}

} // namespace vantrel::receiver
