#include <typeinfo>

#include <vantrel/log/session/KXRLogSession.h>

namespace vantrel {

void TKXRLogSession::SendException(const std::exception& AException) {
    if (!IsAllowed(KXRLogLevelError)) return;
    const auto* own = dynamic_cast<const Exception*>(&AException);
    SendCustomString(KXRLogLevelError, ExceptionClassName(typeid(AException)),
                     own ? own->Message() : UnicodeString(AException.what()), mtDataMessage,
                     stException);
}

void TKXRLogSession::SendLastOSError(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                     std::int32_t ALastError) {
    if (!IsAllowed(ALogLevel)) return;
    SendCustomString(ALogLevel, AName, SysErrorMessage(ALastError), mtDataMessage, stError);
}

void TKXRLogSession::SendLastOSError(const UnicodeString& AName, std::int32_t ALastError) {
    SendLastOSError(DefaultLogLevel(), AName, ALastError);
}

void TKXRLogSession::SendLastOSError(const TKXRLogLevel* ALogLevel, const UnicodeString& AName) {
    const int lastError = GetLastOSError();
    SendLastOSError(ALogLevel, AName, lastError);
}

void TKXRLogSession::SendLastOSError(const UnicodeString& AName) {
    const int lastError = GetLastOSError();
    SendLastOSError(DefaultLogLevel(), AName, lastError);
}

void TKXRLogSession::SendHResult(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                 HRESULT AValue) {
    if (!IsAllowed(ALogLevel)) return;
    SendCustomString(ALogLevel, AName, SysErrorMessage(AValue), mtDataMessage, stError);
}

void TKXRLogSession::SendHResult(const UnicodeString& AName, HRESULT AValue) {
    SendHResult(DefaultLogLevel(), AName, AValue);
}

} // namespace vantrel
