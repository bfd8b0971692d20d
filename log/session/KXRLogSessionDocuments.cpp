/*
 * Document sends: each turns its value into a stream and, through SendPayload, hands it to
 * SendCustomStream as a data message with a document subtype. TPayloadPlace is a scope guard that
 * makes its call site pending in a thread-local. SendPayload takes the pending site, so only the
 * first payload message after the guard carries it. Nested guards stack, and each destructor
 * restores the site its guard found. The text forms check the level before building a stream, and
 * the stream and file forms leave the check to the send.
 */
#include <utility>

#include <vantrel/log/session/KXRLogSession.h>
#include <vantrel/platform/rtl/StringList.h>

namespace vantrel {

namespace {

// The place of the payload call the thread is in (TPayloadPlace), until its message takes it.
thread_local const TKXRCallSite* PayloadPlace = nullptr;

} // namespace

// Saves the previously pending site in FOuter and makes this guard's own FLocation pending.
TKXRLogSession::TPayloadPlace::TPayloadPlace(TKXRCallSite ALocation)
    : FLocation(ALocation), FOuter(std::exchange(PayloadPlace, &FLocation)) {}

// Restores the site found at construction, so when a nested call ends, the outer call's site is
// pending again unless it was taken before the inner guard.
TKXRLogSession::TPayloadPlace::~TPayloadPlace() { PayloadPlace = FOuter; }

void TKXRLogSession::SendPayload(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                 const UnicodeString& AValue, TStream& AStream,
                                 const TGUID& ASubType) {
    // std::exchange passes the pending site, or null, and clears it, so a second message from the
    // same guard carries no location.
    SendCustomStream(ALogLevel, AName, AValue, &AStream, mtDataMessage, ASubType,
                     std::exchange(PayloadPlace, nullptr));
}

void TKXRLogSession::SendSourceCode(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                    const UnicodeString& AValue,
                                    const UnicodeString& ASyntaxScheme) {
    // The payloads of the texts below are made only for a message that passes the level filter.
    if (!IsAllowed(ALogLevel)) return;
    static constexpr std::string_view bom = "\xEF\xBB\xBF";
    // The stream holds UTF-8 text behind one byte-order mark.
    const std::string text = Utf16ToUtf8Strict(AValue.u16());
    TMemoryStream stream;
    // A text that begins with U+FEFF already carries the mark.
    if (!std::string_view(text).starts_with(bom)) stream.WriteBuffer(bom.data(), bom.size());
    stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    // The syntax scheme travels as the message's value, with AName as its title.
    SendPayload(ALogLevel, AName, ASyntaxScheme, stream, stSourceCode);
}

void TKXRLogSession::SendSourceCodeStream(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                          const UnicodeString& ASyntaxScheme, TStream& AStream) {
    // The stream's bytes are sent as they are; no byte-order mark is added here.
    SendPayload(ALogLevel, AName, ASyntaxScheme, AStream, stSourceCode);
}

void TKXRLogSession::SendSourceCodeFile(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                        const UnicodeString& ASyntaxScheme,
                                        const UnicodeString& AFileName) {
    // The file is opened before any level check, so a filtered-out message still opens the file.
    TFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
    SendSourceCodeStream(ALogLevel, AName, ASyntaxScheme, file);
}

void TKXRLogSession::SendSourceCodeFile(const UnicodeString& AName,
                                        const UnicodeString& ASyntaxScheme,
                                        const UnicodeString& AFileName) {
    SendSourceCodeFile(DefaultLogLevel(), AName, ASyntaxScheme, AFileName);
}

void TKXRLogSession::SendSql(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                             const UnicodeString& AValue) {
    // SQL is source code with the scheme "SQL", sent under the same subtype.
    static const UnicodeString scheme = u"SQL";
    SendSourceCode(ALogLevel, AName, AValue, scheme);
}

void TKXRLogSession::SendHtml(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                              const UnicodeString& AValue) {
    if (!IsAllowed(ALogLevel)) return;
    TMemoryStream stream;
    // HTML is encoded with TEncoding::Unicode() rather than as UTF-8 like source code.
    const std::string units = TEncoding::Unicode()->GetBytes(AValue.u16());
    stream.WriteBuffer(units.data(), static_cast<std::int64_t>(units.size()));
    SendHtmlStream(ALogLevel, AName, stream);
}

void TKXRLogSession::SendHtmlStream(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                    TStream& AStream) {
    // The title is always "HTML", and AName goes as the message's value.
    SendPayload(ALogLevel, "HTML", AName, AStream, stHtml);
}

void TKXRLogSession::SendHtmlFile(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                  const UnicodeString& AFileName) {
    // The same title and value layout as SendHtmlStream, read from a file.
    SendCustomFile(ALogLevel, "HTML", AName, AFileName, mtDataMessage, stHtml);
}

void TKXRLogSession::SendHtmlFile(const UnicodeString& AName, const UnicodeString& AFileName) {
    SendHtmlFile(DefaultLogLevel(), AName, AFileName);
}

void TKXRLogSession::SendStringList(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                    const TStrings& AValue) {
    if (!IsAllowed(ALogLevel)) return;
    TMemoryStream stream;
    // The list is saved only after the level check, so a filtered message costs no serialisation.
    AValue.SaveToStream(stream);
    SendPayload(ALogLevel, "StringList", AName, stream, stStringList);
}

void TKXRLogSession::SendBinaryData(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                    const void* AValue, std::int32_t ASize) {
    if (!IsAllowed(ALogLevel)) return;
    TMemoryStream stream;
    // A size of zero or less sends an empty payload, and AValue is not read.
    if (ASize > 0) stream.WriteBuffer(AValue, ASize);
    SendPayload(ALogLevel, "Binary", AName, stream, stBinary);
}

} // namespace vantrel
