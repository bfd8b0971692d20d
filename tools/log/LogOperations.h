#pragma once
// The operations of vantrel-log, one library call each, and the parsing of their arguments.
// Numbers and dates are read the same way in every locale.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <vantrel/log/session/KXRLogSession.h>
#include <vantrel/platform/rtl/SysUtils.h>

namespace vantrel::logtool {

/// A command-line argument that does not fit its operation; the message says why.
VANTREL_DECLARE_EXCEPTION(EUsageError, Exception);

/// A call with its arguments parsed: given a session and the level of --level (null without
/// one), it makes one library call.
using TLogCall = std::function<void(TKXRLogSession& ASession, const TKXRLogLevel* ALogLevel)>;

/// An operation's call ready to be made, and whether the operation has a form with a level.
struct TPreparedCall {
    TLogCall Call;
    bool HasLevelForm = true;
};

/// One operation of the command line.
struct TLogOperation {
    std::string_view Name;      ///< "string"
    std::string_view Arguments; ///< "NAME VALUE", as --help shows them
    std::string_view Function;  ///< the library operation, "SendString"
    int MinArgs;
    int MaxArgs; ///< -1: any number
    /// Parses the arguments (their count already checked); raises EUsageError.
    TPreparedCall (*Prepare)(const std::vector<std::string>& AArgs);
};

/// Every operation, in the order --help lists them.
std::span<const TLogOperation> LogOperations();
/// The operation of that name, or null.
const TLogOperation* FindLogOperation(std::string_view AName);

/// A signed 32-bit integer in decimal, or with a 0x prefix as its 32 bits ("0xFFFFFFFF" is -1).
std::int32_t ParseInteger(std::string_view AText);
/// An unsigned 32-bit number (handles, message numbers) in decimal or with a 0x prefix.
std::uint32_t ParseCardinal(std::string_view AText);
/// A float with "." as decimal separator and an optional exponent; "inf" and "nan" too.
double ParseFloat(std::string_view AText);
/// An amount with "." as decimal separator and at most four decimals ("-12.3401").
Currency ParseCurrency(std::string_view AText);
/// "true" or "false", in any letter case.
bool ParseBoolean(std::string_view AText);
/// An ISO 8601 date ("2024-03-05"), or date and time ("2024-03-05T14:07:09.250", a blank for
/// the "T" too). Without an offset it is local time; with "Z" or "+01:00" it is converted to
/// local time.
TDateTime ParseDateTime(std::string_view AText);

} // namespace vantrel::logtool
