#pragma once
// Log levels: a numeric value and a name; compared as unsigned 32-bit values.
#include <cstdint>
#include <memory>
#include <string_view>

#include <vantrel/platform/rtl/UnicodeString.h>

namespace vantrel {

/// A log level.
class TKXRLogLevel {
public:
    TKXRLogLevel(std::uint32_t ALevelValue, const UnicodeString& ALevelName)
        : FValue(ALevelValue), FName(ALevelName) {}

    std::uint32_t Value() const { return FValue; }
    const UnicodeString& Name() const { return FName; }

private:
    std::uint32_t FValue;
    UnicodeString FName;
};

/// A built-in level's value and name.
struct TKXRBuiltInLevel {
    std::uint32_t Value;
    std::string_view Name;
};
/// The built-in levels, in the order of the globals below: the one table of them that the
/// library and the receiving tools share.
inline constexpr TKXRBuiltInLevel KXRBuiltInLevels[] = {
    {100, "Trace"},  {200, "Debug"},   {500, "Information"}, {1000, "Warning"},
    {5000, "Error"}, {10000, "Fatal"}, {0, "All"},           {4294967295u, "Off"}};

/// The name of the built-in level of that value; empty for any other value.
constexpr std::string_view BuiltInLevelName(std::uint32_t AValue) {
    for (const TKXRBuiltInLevel& level : KXRBuiltInLevels)
        if (level.Value == AValue) return level.Name;
    return {};
}

/// The level AText names: a built-in level's name (any letter case) or a value from 0 to
/// 4294967295, decimal or 0x and hexadecimal digits. A value of a built-in level gives that
/// level object, another a new one kept in AOwn; anything else gives null.
TKXRLogLevel* LevelFromText(std::string_view AText, std::unique_ptr<TKXRLogLevel>& AOwn);

// The built-in levels, alive from library start-up to the end of the process (never freed:
// threads may log while the process ends).
extern TKXRLogLevel* KXRLogLevelTrace;       ///< "Trace", 100
extern TKXRLogLevel* KXRLogLevelDebug;       ///< "Debug", 200
extern TKXRLogLevel* KXRLogLevelInformation; ///< "Information", 500
extern TKXRLogLevel* KXRLogLevelWarning;     ///< "Warning", 1000
extern TKXRLogLevel* KXRLogLevelError;       ///< "Error", 5000
extern TKXRLogLevel* KXRLogLevelFatal;       ///< "Fatal", 10000
extern TKXRLogLevel* KXRLogLevelAll;         ///< "All", 0
extern TKXRLogLevel* KXRLogLevelOff;         ///< "Off", 4294967295

} // namespace vantrel
