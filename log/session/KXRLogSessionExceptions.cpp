/*
 * Turns exceptions and system error codes into log messages for the session. SendException builds
 * one text from the exception's own message and each nested cause, then sends it named after the
 * exception's class. The OS-error and HRESULT senders check the level first, then send the
 * system's text for the code.
 */
#include <exception>
#include <typeinfo>

#include <vantrel/log/session/KXRLogSession.h>

namespace vantrel {

namespace {

UnicodeString MessageOf(const std::exception& AException) {
    const auto* own = dynamic_cast<const Exception*>(&AException);
    // Exceptions of the library's own Exception type give their Message(); any other standard
    // exception gives what().
    return own ? own->Message() : UnicodeString(AException.what());
}

// "; caused by <class>: <message>" for each exception that AException nests, innermost last.
void AppendNested(UnicodeString& AText, const std::exception& AException) {
    constexpr int MaxDepth = 64; // a chain is made by the program: bounded all the same
    const std::exception* current = &AException;
    for (int depth = 0; depth < MaxDepth; ++depth) {
        const auto* nested = dynamic_cast<const std::nested_exception*>(current);
        // A chain ends at an exception that is not nested, or at one that captured nothing.
        if (nested == nullptr || nested->nested_ptr() == nullptr) return;
        try {
            // Rethrowing is the only way to reach the captured exception, so each step throws it
            // and catches it again.
            nested->rethrow_nested();
        } catch (const std::exception& inner) {
            AText += UnicodeString("; caused by ") + ExceptionClassName(typeid(inner)) + ": " +
                     MessageOf(inner);
            // The caught object lives as long as the nesting exception holds it.
            current = &inner;
            continue;
        } catch (...) {
            AText += UnicodeString("; caused by an exception of another kind");
        }
        return;
    }
}

} // namespace

void TKXRLogSession::SendException(const TKXRLogLevel* ALogLevel,
                                   const std::exception& AException) {
    UnicodeString text = MessageOf(AException);
    AppendNested(text, AException);
    SendCustomString(ALogLevel, ExceptionClassName(typeid(AException)), text, mtDataMessage,
                     stException);
}

void TKXRLogSession::SendLastOSError(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                     std::int32_t ALastError) {
    if (!IsAllowed(ALogLevel)) return;
    SendCustomString(ALogLevel, AName, SysErrorMessage(ALastError), mtDataMessage, stError);
}

void TKXRLogSession::SendLastOSError(const TKXRLogLevel* ALogLevel, const UnicodeString& AName) {
    // The code is read first, before any other call can overwrite the last error.
    const int lastError = GetLastOSError();
    SendLastOSError(ALogLevel, AName, lastError);
}

void TKXRLogSession::SendHResult(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                 HRESULT AValue) {
    if (!IsAllowed(ALogLevel)) return;
    SendCustomString(ALogLevel, AName, SysErrorMessage(AValue), mtDataMessage, stError);
}

} // namespace vantrel
