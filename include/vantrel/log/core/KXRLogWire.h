#pragma once
// The words that the library and the receivers agree on beyond the stream form: the window
// they meet at by default, the titles of the fixed control messages, the verbs of the flow
// messages, and the bands of level values that receivers colour alike. The frame limit of a
// window message and a frame file belongs to the platform layer below (MaxFrameBytes in
// platform/system/FrameFile.h).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <vantrel/log/core/KXRLogLevel.h>

namespace vantrel {

/// String literals joined at compile time, for texts made of the constants below.
template <std::size_t... N>
constexpr std::array<char, (N + ...) - sizeof...(N) + 1> JoinLiterals(const char (&... parts)[N]) {
    std::array<char, (N + ...) - sizeof...(N) + 1> out{};
    std::size_t at = 0;
    ((std::copy_n(parts, N - 1, out.begin() + at), at += N - 1), ...);
    return out;
}

/// The window the root session sends to and the receivers take by default.
inline constexpr char KXRDefaultWindowClass[] = "TKXRLogHelperWindow";
inline constexpr char KXRDefaultWindowName[] = "KXRLogHelper";

/// Whether ATitle (UTF-8 or UTF-16) starts with the ASCII text APrefix.
template <class Char>
constexpr bool TitleStartsWith(std::basic_string_view<Char> ATitle, std::string_view APrefix) {
    if (ATitle.size() < APrefix.size()) return false;
    for (std::size_t i = 0; i < APrefix.size(); ++i)
        if (ATitle[i] != static_cast<Char>(APrefix[i])) return false;
    return true;
}

/// The title of a fixed message, "Name=Value": its name and value as the library sends them.
struct TKXRFixedTitle {
    std::string_view Name;
    std::string_view Value;

    /// Whether ATitle (UTF-8 or UTF-16) is exactly this title.
    template <class Char> constexpr bool Is(std::basic_string_view<Char> ATitle) const {
        return ATitle.size() == Name.size() + 1 + Value.size() && TitleStartsWith(ATitle, Name) &&
               ATitle[Name.size()] == Char('=') &&
               TitleStartsWith(ATitle.substr(Name.size() + 1), Value);
    }
    /// The title in UTF-8.
    std::string Text() const { return std::string(Name) + '=' + std::string(Value); }
};

// The control messages (mtControlMessage, stCommand) a receiver acts on.
inline constexpr TKXRFixedTitle KXRSeparatorTitle{"-", "-"};
inline constexpr TKXRFixedTitle KXRClearLogTitle{"Command", "ClearLog"};
inline constexpr TKXRFixedTitle KXRClearWatchTitle{"Command", "ClearWatch"};
inline constexpr TKXRFixedTitle KXRClearCallStackTitle{"Command", "ClearCallStack"};

// The flow messages (mtFlowMessage, stFlow) that open and close a nesting level start with
// these ("EnterMethod=Name", "LeaveThread=Name").
inline constexpr std::string_view KXREnterPrefix = "Enter";
inline constexpr std::string_view KXRLeavePrefix = "Leave";

/// The bands of level values that receivers colour alike, named by the built-in level that
/// opens each (the first six of KXRBuiltInLevels, in their order).
enum class TKXRLevelBand { Trace, Debug, Information, Warning, Error, Fatal };

static_assert(
    [] {
        for (int i = 1; i <= static_cast<int>(TKXRLevelBand::Fatal); ++i)
            if (KXRBuiltInLevels[i].Value <= KXRBuiltInLevels[i - 1].Value) return false;
        return true;
    }(),
    "the bands follow the first six built-in levels in ascending order");

/// The band a level value falls in: that of the highest built-in level from Trace to Fatal at
/// or below it; Trace for values under Trace.
constexpr TKXRLevelBand LevelBandOf(std::uint32_t AValue) {
    int band = 0;
    for (int i = 1; i <= static_cast<int>(TKXRLevelBand::Fatal); ++i)
        if (AValue >= KXRBuiltInLevels[i].Value) band = i;
    return static_cast<TKXRLevelBand>(band);
}

} // namespace vantrel
