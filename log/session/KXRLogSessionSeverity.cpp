#include <vantrel/log/session/KXRLogSession.h>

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

void TKXRLogSession::SendSeparator(const TKXRLogLevel* ALogLevel) {
    static const UnicodeString dash = u"-";
    SendCustomString(ALogLevel, dash, dash, mtControlMessage, stCommand);
}

namespace {
const UnicodeString& CommandName() {
    static const UnicodeString name = u"Command";
    return name;
}
} // namespace

void TKXRLogSession::ClearLog(const TKXRLogLevel* ALogLevel) {
    static const UnicodeString word = u"ClearLog";
    SendCustomString(ALogLevel, CommandName(), word, mtControlMessage, stCommand);
}

void TKXRLogSession::ClearWatch(const TKXRLogLevel* ALogLevel) {
    static const UnicodeString word = u"ClearWatch";
    SendCustomString(ALogLevel, CommandName(), word, mtControlMessage, stCommand);
}

void TKXRLogSession::ClearCallStack(const TKXRLogLevel* ALogLevel) {
    static const UnicodeString word = u"ClearCallStack";
    SendCustomString(ALogLevel, CommandName(), word, mtControlMessage, stCommand);
}

} // namespace vantrel
