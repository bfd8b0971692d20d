#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

#include <vantrel/log/session/KXRLogSession.h>

namespace vantrel {
namespace {

// The exception's most derived class name without its namespaces ("vantrel::EDivByZero" gives
// EDivByZero); qualifiers inside template arguments stay.
UnicodeString ClassNameOf(const std::exception& AException) {
    const char* mangled = typeid(AException).name();
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), &std::free);
    const std::string_view name = status == 0 ? demangled.get() : mangled;
    std::size_t start = 0;
    int depth = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '<' || c == '(') ++depth;
        else if (c == '>' || c == ')') --depth;
        else if (depth == 0 && c == ':' && i + 1 < name.size() && name[i + 1] == ':') start = i + 2;
    }
    return name.substr(start);
}

} // namespace

void TKXRLogSession::SendException(const std::exception& AException) {
    const auto* own = dynamic_cast<const Exception*>(&AException);
    SendCustomString(KXRLogLevelError, ClassNameOf(AException), own ? own->Message() : UnicodeString(AException.what()),
                     mtDataMessage, stException);
}

void TKXRLogSession::SendLastOSError(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                     std::int32_t ALastError) {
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

void TKXRLogSession::SendHResult(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, HRESULT AValue) {
    SendCustomString(ALogLevel, AName, SysErrorMessage(AValue), mtDataMessage, stError);
}

void TKXRLogSession::SendHResult(const UnicodeString& AName, HRESULT AValue) {
    SendHResult(DefaultLogLevel(), AName, AValue);
}

} // namespace vantrel
