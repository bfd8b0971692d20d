#include "log/session/KXRLogSession.h"

namespace vantrel {

void TKXRLogSession::SendString(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, const UnicodeString& AValue) {
    SendCustomString(ALogLevel, AName, AValue, mtDataMessage, stString);
}

void TKXRLogSession::SendString(const UnicodeString& AName, const UnicodeString& AValue) {
    SendString(DefaultLogLevel(), AName, AValue);
}

} // namespace vantrel
