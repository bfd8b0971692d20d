#pragma once
// How a message is written out as a receiver shows it (vantrel-console, vantrel-viewer, and
// kxr_stderr_log in the sending process): the text line for people, the JSON line for
// programs, and the small conversions both share.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <vantrel/log/core/KXRLogLevel.h>
#include <vantrel/log/core/KXRLogMessage.h>
#include <vantrel/log/core/KXRLogWire.h>
#include <vantrel/platform/rtl/SysUtils.h>

namespace vantrel::receiver {

/// Appends "YYYY-MM-DD<sep>HH:MM:SS.mmm"; false (nothing appended) for an invalid date-time.
bool AppendDateTime(std::string& out, TDateTime AValue, char separator);

/// "control", "data", "flow" or "watch"; empty for a type byte outside 0 to 3.
std::string_view MessageTypeName(std::uint8_t AType);

/// Appends UTF-8 text as a JSON string literal, quotes included; C0, DEL and C1 control
/// characters are written as \u escapes.
void AppendJsonString(std::string& out, std::string_view utf8);
/// Appends UTF-16 text as a JSON string literal in UTF-8; an unpaired surrogate becomes U+FFFD.
void AppendJsonString(std::string& out, std::u16string_view text);
/// Appends UTF-8 text with every control character written as an escape (\n, \x1b, \u0085),
/// and the bidirectional and line-separating controls too (\u202e, \u2028), so that text from
/// a sender never reaches a terminal as a command nor rearranges the line it is shown in.
void AppendPrintable(std::string& out, std::string_view utf8);
/// The same for UTF-16 text, written as UTF-8; an unpaired surrogate becomes U+FFFD.
void AppendPrintable(std::string& out, std::u16string_view text);

/// Appends one JSON object and a line feed. payloadFile is the saved payload's path or null.
void AppendJsonLine(std::string& out, TKXRLogMessage& m, const std::string* payloadFile);

/// Presentation choices of one text line.
struct TTextStyle {
    bool Colour = false; ///< ANSI colours by level and kind
    int Indent = 0;      ///< nesting depth of the sending thread
};

/// Appends one text line: time sent, level, session, type, subtype, title, the source location
/// as [file:line] when the message carries one, then the payload summary when there is one.
void AppendTextLine(std::string& out, TKXRLogMessage& m, const TTextStyle& style,
                    std::string_view payloadSummary);
/// Appends a full-width rule with a label, as drawn for ClearLog and separators.
void AppendRule(std::string& out, char fill, std::string_view label, bool colour);

} // namespace vantrel::receiver
