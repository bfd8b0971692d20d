#include <vantrel/log/session/KXRLogSession.h>

namespace vantrel {

// The fixed names are made once, not on every call.

void TKXRLogSession::SendWarning(const UnicodeString& AWarning) {
    static const UnicodeString name = u"Warning";
    SendCustomString(KXRLogLevelWarning, name, AWarning, mtDataMessage, stWarning);
}

void TKXRLogSession::SendError(const UnicodeString& AError) {
    static const UnicodeString name = u"Error";
    SendCustomString(KXRLogLevelError, name, AError, mtDataMessage, stError);
}

void TKXRLogSession::SendFatal(const UnicodeString& AError) {
    static const UnicodeString name = u"Fatal";
    SendCustomString(KXRLogLevelFatal, name, AError, mtDataMessage, stFatal);
}

void TKXRLogSession::SendComment(const TKXRLogLevel* ALogLevel, const UnicodeString& AValue) {
    static const UnicodeString name = u"Comment";
    SendCustomString(ALogLevel, name, AValue, mtDataMessage, stComment);
}

void TKXRLogSession::SendComment(const UnicodeString& AValue) {
    SendComment(DefaultLogLevel(), AValue);
}

void TKXRLogSession::SendSeparator() {
    static const UnicodeString dash = u"-";
    SendCustomString(DefaultLogLevel(), dash, dash, mtControlMessage, stCommand);
}

namespace {
const UnicodeString& CommandName() {
    static const UnicodeString name = u"Command";
    return name;
}
} // namespace

void TKXRLogSession::ClearLog() {
    static const UnicodeString word = u"ClearLog";
    SendCustomString(DefaultLogLevel(), CommandName(), word, mtControlMessage, stCommand);
}

void TKXRLogSession::ClearWatch() {
    static const UnicodeString word = u"ClearWatch";
    SendCustomString(DefaultLogLevel(), CommandName(), word, mtControlMessage, stCommand);
}

void TKXRLogSession::ClearCallStack() {
    static const UnicodeString word = u"ClearCallStack";
    SendCustomString(DefaultLogLevel(), CommandName(), word, mtControlMessage, stCommand);
}

} // namespace vantrel
