/*
 * Sends messages with a fixed name. Warnings, errors, fatal errors and comments go out as data
 * messages, each with its own subtype, while the separator and clear commands go out as control
 * messages. The names and command parts are function-local statics, built on the first call and
 * reused after that.
 */
#include <vantrel/log/session/KXRLogSession.h>

#include <vantrel/log/core/KXRLogWire.h>

namespace vantrel {

// The fixed names are made once, not on every call.

void TKXRLogSession::SendWarning(const TKXRLogLevel* ALogLevel, const UnicodeString& AWarning) {
    static const UnicodeString name = u"Warning";
    SendCustomString(ALogLevel, name, AWarning, mtDataMessage, stWarning);
}

void TKXRLogSession::SendError(const TKXRLogLevel* ALogLevel, const UnicodeString& AError) {
    static const UnicodeString name = u"Error";
    SendCustomString(ALogLevel, name, AError, mtDataMessage, stError);
}

void TKXRLogSession::SendFatal(const TKXRLogLevel* ALogLevel, const UnicodeString& AError) {
    static const UnicodeString name = u"Fatal";
    SendCustomString(ALogLevel, name, AError, mtDataMessage, stFatal);
}

void TKXRLogSession::SendComment(const TKXRLogLevel* ALogLevel, const UnicodeString& AValue) {
    static const UnicodeString name = u"Comment";
    SendCustomString(ALogLevel, name, AValue, mtDataMessage, stComment);
}

namespace {
// A control message of a fixed title of the wire's vocabulary, its parts made once.
template <const TKXRFixedTitle& Title>
void SendCommand(TKXRLogSession& ASession, const TKXRLogLevel* ALogLevel) {
    // Title is a template argument, so each title gets its own instantiation and its own pair of
    // statics. The name and value come from the title's Name and Value.
    static const UnicodeString name = Title.Name;
    static const UnicodeString value = Title.Value;
    ASession.SendCustomString(ALogLevel, name, value, mtControlMessage, stCommand);
}
} // namespace

void TKXRLogSession::SendSeparator(const TKXRLogLevel* ALogLevel) {
    // The separator and the three clears differ only in the title they pass.
    SendCommand<KXRSeparatorTitle>(*this, ALogLevel);
}

void TKXRLogSession::ClearLog(const TKXRLogLevel* ALogLevel) {
    SendCommand<KXRClearLogTitle>(*this, ALogLevel);
}

void TKXRLogSession::ClearWatch(const TKXRLogLevel* ALogLevel) {
    SendCommand<KXRClearWatchTitle>(*this, ALogLevel);
}

void TKXRLogSession::ClearCallStack(const TKXRLogLevel* ALogLevel) {
    SendCommand<KXRClearCallStackTitle>(*this, ALogLevel);
}

} // namespace vantrel
