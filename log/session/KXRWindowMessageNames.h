#pragma once
// Names of window messages and of window style flags, for the window operations.
#include <cstdint>
#include <span>
#include <string_view>

#include <vantrel/platform/rtl/UnicodeString.h>

namespace vantrel {

/// One named window message.
struct TKXRWindowMessageName {
    std::uint32_t Msg;
    std::string_view Name;
};

/// The 436 named messages, in ascending number; every number appears once.
std::span<const TKXRWindowMessageName> KXRWindowMessageNames();
/// The message's name ("WM_PAINT"), or "Unknown or Custom Message (<decimal number>)".
UnicodeString WindowMessageName(std::uint32_t AMsg);
/// The names of the style flags set in AStyle ("WS_CHILD, WS_VISIBLE"); empty when none is.
UnicodeString WindowStyleNames(std::uint32_t AStyle);
/// The names of the extended style flags set in AExStyle; empty when none is.
UnicodeString WindowExStyleNames(std::uint32_t AExStyle);

} // namespace vantrel
