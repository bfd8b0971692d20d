#include <typeinfo>

#include <vantrel/log/session/KXRLogSession.h>

namespace vantrel {

void TKXRLogSession::SendException(const TKXRLogLevel* ALogLevel,
                                   const std::exception& AException) {
    const auto* own = dynamic_cast<const Exception*>(&AException);
    SendCustomString(ALogLevel, ExceptionClassName(typeid(AException)),
                     own ? own->Message() : UnicodeString(AException.what()), mtDataMessage,
                     stException);
}

void TKXRLogSession::SendLastOSError(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                     std::int32_t ALastError) {
    if (!IsAllowed(ALogLevel)) return;
    SendCustomString(ALogLevel, AName, SysErrorMessage(ALastError), mtDataMessage, stError);
}

void TKXRLogSession::SendLastOSError(const TKXRLogLevel* ALogLevel, const UnicodeString& AName) {
    const int lastError = GetLastOSError();
    SendLastOSError(ALogLevel, AName, lastError);
}

void TKXRLogSession::SendHResult(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                 HRESULT AValue) {
    if (!IsAllowed(ALogLevel)) return;
    SendCustomString(ALogLevel, AName, SysErrorMessage(AValue), mtDataMessage, stError);
}

} // namespace vantrel
