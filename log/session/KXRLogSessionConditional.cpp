/*
 * Conditional sends. Each SendIf sends only when its expression is true, and each SendIfThen
 * always sends one of two values. SendAssigned and SendAssignedUtf8 send a Boolean titled with the
 * name in the Assined(...) form. Every overload forwards to the scalar or object send of its type,
 * so level filtering and message building happen there, under the title AName. The forms without a
 * level pass DefaultLogLevel() as it is at the call.
 */
#include <string>

#include <vantrel/log/session/KXRLogSession.h>

namespace vantrel {

void TKXRLogSession::SendIf(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, bool AExpr,
                            const UnicodeString& AIfTrue) {
    // A false expression sends nothing at all, not a message saying it was false.
    if (AExpr) SendString(ALogLevel, AName, AIfTrue);
}

void TKXRLogSession::SendIf(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, bool AExpr,
                            std::int32_t AIfTrue) {
    if (AExpr) SendInteger(ALogLevel, AName, AIfTrue);
}

void TKXRLogSession::SendIf(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, bool AExpr,
                            double AIfTrue) {
    if (AExpr) SendFloat(ALogLevel, AName, AIfTrue);
}

void TKXRLogSession::SendIf(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, bool AExpr,
                            const TObject* AIfTrue) {
    if (AExpr) SendObject(ALogLevel, AName, AIfTrue);
}

void TKXRLogSession::SendIf(const UnicodeString& AName, bool AExpr, const TObject* AIfTrue) {
    SendIf(DefaultLogLevel(), AName, AExpr, AIfTrue);
}

void TKXRLogSession::SendIfThen(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                bool AExpr, const UnicodeString& AIfTrue,
                                const UnicodeString& AIfFalse) {
    // The title is AName whichever value is chosen, so a receiver tells the cases apart only by
    // the value.
    SendString(ALogLevel, AName, AExpr ? AIfTrue : AIfFalse);
}

void TKXRLogSession::SendIfThen(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                bool AExpr, std::int32_t AIfTrue, std::int32_t AIfFalse) {
    SendInteger(ALogLevel, AName, AExpr ? AIfTrue : AIfFalse);
}

void TKXRLogSession::SendIfThen(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                bool AExpr, double AIfTrue, double AIfFalse) {
    SendFloat(ALogLevel, AName, AExpr ? AIfTrue : AIfFalse);
}

void TKXRLogSession::SendIfThen(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                bool AExpr, const TObject* AIfTrue, const TObject* AIfFalse) {
    SendObject(ALogLevel, AName, AExpr ? AIfTrue : AIfFalse);
}

void TKXRLogSession::SendIfThen(const UnicodeString& AName, bool AExpr, const TObject* AIfTrue,
                                const TObject* AIfFalse) {
    SendIfThen(DefaultLogLevel(), AName, AExpr, AIfTrue, AIfFalse);
}

void TKXRLogSession::SendAssigned(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                  const void* APointer) {
    // "Assined" is the system's own spelling of the title, which receivers match: keep it.
    SendBoolean(ALogLevel, "Assined(" + AName + ")", APointer != nullptr);
}

// The UTF-8 form takes a ready Boolean instead of a pointer and passes the call site on. A name
// "p" gives the title "Assined(p)".
void TKXRLogSession::SendAssignedUtf8(const TKXRLogLevel* ALogLevel, std::string_view AName,
                                      bool AAssigned, TKXRCallSite ALocation) {
    std::string name = "Assined(";
    name.append(AName).push_back(')');
    SendBoolean(ALogLevel, name, AAssigned, ALocation);
}

} // namespace vantrel
