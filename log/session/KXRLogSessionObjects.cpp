/*
 * Sends object state. SendObject writes an object's properties through TKXRIniCtrl into an
 * in-memory ini file and sends its serialised form. SendProperty looks up one published property
 * by name and dispatches on its kind to the matching scalar sender, or back to SendObject for
 * class-typed properties. SendComponentAsText streams a component in binary and sends it converted
 * to text.
 */
#include "log/session/KXRIniCtrl.h"
#include <vantrel/log/session/KXRLogSession.h>
#include <vantrel/platform/rtl/Components.h>
#include "platform/rtl/ObjectText.h"

namespace vantrel {

void TKXRLogSession::SendObject(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                const TObject* AInstance) {
    TKXRIniCtrl ctrl;
    ctrl.SetTarget(itMemIniFile);
    // The target is set to the in-memory ini file first, and that file, as returned by MemIniFile,
    // is what gets serialised below.
    ctrl.WriteObject(AName, AInstance);
    TMemoryStream stream;
    WriteIniPayload(*ctrl.MemIniFile(), stream);
    SendCustomStream(ALogLevel, "Object", AName, &stream, mtDataMessage, stIniProperties);
}

void TKXRLogSession::SendObject(const UnicodeString& AName, const TObject* AInstance) {
    SendObject(DefaultLogLevel(), AName, AInstance);
}

void TKXRLogSession::SendProperty(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                  const TObject* AObject, const UnicodeString& APropName) {
    // A null object, or a name with no matching property, sends nothing.
    if (!AObject) return;
    const PPropInfo prop = AObject->ClassInfo()->FindProperty(APropName);
    if (!prop) return;
    // The getter runs only for the kinds that send something.
    switch (prop->Kind) {
    case tkInteger:
        // Each case reads the value as the alternative its kind holds. An object property goes
        // through SendObject, so it becomes a nested ini dump of that object.
        SendInteger(ALogLevel, AName, std::get<std::int32_t>(prop->GetValue(*AObject)));
        break;
    case tkEnumeration:
        SendEnum(ALogLevel, AName, prop->TypeInfo,
                 std::get<std::int32_t>(prop->GetValue(*AObject)));
        break;
    case tkSet:
        SendSet(ALogLevel, AName, prop->TypeInfo, std::get<std::int32_t>(prop->GetValue(*AObject)));
        break;
    case tkFloat: SendFloat(ALogLevel, AName, std::get<Extended>(prop->GetValue(*AObject))); break;
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString:
        SendString(ALogLevel, AName, std::get<UnicodeString>(prop->GetValue(*AObject)));
        break;
    case tkWChar: {
        // A wide character is sent as a string of one code unit; for example, the code 65 sends
        // "A".
        const auto code = static_cast<char16_t>(std::get<std::int32_t>(prop->GetValue(*AObject)));
        SendString(ALogLevel, AName, std::u16string(1, code));
        break;
    }
    case tkInt64:
        SendInteger(ALogLevel, AName, std::get<std::int64_t>(prop->GetValue(*AObject)));
        break;
    case tkClass: SendObject(ALogLevel, AName, std::get<TObject*>(prop->GetValue(*AObject))); break;
    default: break; // characters, events and kinds without a scalar form send nothing
    }
}

void TKXRLogSession::SendProperty(const UnicodeString& AName, const TObject* AObject,
                                  const UnicodeString& APropName) {
    SendProperty(DefaultLogLevel(), AName, AObject, APropName);
}

void TKXRLogSession::SendComponentAsText(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                         const TKXRComponent* AComponent) {
    if (!AComponent) {
        // A null component still sends a message, just with no stream.
        SendCustomStream(ALogLevel, "Component", AName, nullptr, mtDataMessage, stComponent);
        return;
    }
    TMemoryStream binary;
    WriteComponent(binary, *AComponent);
    // Writing left the position at the end of the stream. Rewinding lets ObjectBinaryToText read
    // the component from its start.
    binary.SetPosition(0);
    TMemoryStream text;
    ObjectBinaryToText(binary, text);
    SendCustomStream(ALogLevel, "Component", AName, &text, mtDataMessage, stComponent);
}

void TKXRLogSession::SendComponentAsText(const UnicodeString& AName,
                                         const TKXRComponent* AComponent) {
    SendComponentAsText(DefaultLogLevel(), AName, AComponent);
}

} // namespace vantrel
