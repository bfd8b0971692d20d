#pragma once
// Log levels: a numeric value and a name; compared as unsigned 32-bit values.
#include <cstdint>

#include <vantrel/platform/rtl/UnicodeString.h>

namespace vantrel {

/// A log level.
class TKXRLogLevel {
public:
    TKXRLogLevel(std::uint32_t ALevelValue, const UnicodeString& ALevelName)
        : FValue(ALevelValue), FName(ALevelName) {}

    std::uint32_t Value() const { return FValue; }
    const UnicodeString& Name() const { return FName; }

    /// True when ALevel is given and its value is at least this one's.
    bool IsAllow(const TKXRLogLevel* ALevel) const { return ALevel != nullptr && ALevel->FValue >= FValue; }
    bool IsEqual(const TKXRLogLevel* ALevel) const { return FValue == ALevel->FValue; }
    bool IsGreater(const TKXRLogLevel* ALevel) const { return FValue > ALevel->FValue; }
    bool IsLesser(const TKXRLogLevel* ALevel) const { return FValue < ALevel->FValue; }

private:
    std::uint32_t FValue;
    UnicodeString FName;
};

// The built-in levels, alive from library start-up to shut-down.
extern TKXRLogLevel* KXRLogLevelTrace;       ///< "Trace", 100
extern TKXRLogLevel* KXRLogLevelDebug;       ///< "Debug", 200
extern TKXRLogLevel* KXRLogLevelInformation; ///< "Information", 500
extern TKXRLogLevel* KXRLogLevelWarning;     ///< "Warning", 1000
extern TKXRLogLevel* KXRLogLevelError;       ///< "Error", 5000
extern TKXRLogLevel* KXRLogLevelFatal;       ///< "Fatal", 10000
extern TKXRLogLevel* KXRLogLevelAll;         ///< "All", 0
extern TKXRLogLevel* KXRLogLevelOff;         ///< "Off", 4294967295

} // namespace vantrel
