/*
 * An INI control holds a target and, for the in-memory target, a TKXRMemIniFile created from the
 * file name that DefaultIniFileName derives from IniFile and IniPrefix. Because that document is
 * created in SetTarget, the file name and prefix must be set before it. WriteObject then fills the
 * document from an object's stored, writable properties. WriteIniPayload writes any in-memory INI
 * out as payload text.
 */
#include "log/session/KXRIniCtrl.h"

#include <algorithm>

#include <vantrel/log/core/KXRLogMessage.h>
#include <vantrel/platform/rtl/PropInfo.h>

#include "platform/system/Directories.h"
#include "platform/system/Identity.h"

namespace vantrel {

void TKXRIniCtrl::SetTarget(TKXRIniTarget AValue) {
    // The document is built in a local first, so a failed construction leaves FMemIniFile and
    // FTarget as they were. Any other target frees the document, and choosing itMemIniFile again
    // replaces it with a fresh one.
    std::unique_ptr<TKXRMemIniFile> document;
    if (AValue == itMemIniFile) document = std::make_unique<TKXRMemIniFile>(DefaultIniFileName());
    FMemIniFile = std::move(document);
    FTarget = AValue;
}

UnicodeString TKXRIniCtrl::DefaultIniFileName() const {
    const UnicodeString name =
        FIniFile.IsEmpty() ? ChangeFileExt(GetExeFileName(), ".ini") : FIniFile;
    switch (FIniPrefix) {
    case ppFixed: return name;
    case ppWindows: return GetWindowsDirectory() + ExtractFileName(name);
    case ppSystem: return GetSystemDirectory() + ExtractFileName(name);
    case ppProgram: return ExtractFilePath(GetExeFileName()) + ExtractFileName(name);
    case ppAppData: return GetAppDataDirectory() + ExtractFileName(name);
    case ppAppDataLocal: return GetLocalAppDataDirectory() + ExtractFileName(name);
    }
    // Reached only for a value outside the enumeration, which keeps the name unchanged.
    return name;
}

void TKXRIniCtrl::WriteObject(const UnicodeString& ASection, const TObject* AInstance) {
    // Raised before the null check, so even a null object fails outside the in-memory target.
    if (!FMemIniFile) throw EKXRLogException("WriteObject needs the in-memory target");
    if (!AInstance) return;
    // An empty section also passes all_of and becomes "Common".
    const bool blank = std::all_of(ASection.u16().begin(), ASection.u16().end(),
                                   [](char16_t c) { return c == u' '; });
    const UnicodeString section = blank ? UnicodeString("Common") : ASection;
    for (const TPropInfo& prop : AInstance->ClassInfo()->Properties()) {
        if (!prop.IsStored(*AInstance) || !prop.IsWritable()) continue;
        switch (prop.Kind) {
        case tkInteger:
        case tkChar:
        case tkEnumeration:
        case tkSet: {
            const std::int32_t ordinal = std::get<std::int32_t>(prop.GetValue(*AInstance));
            // Without a declared default every value counts, the marker value included.
            if (prop.Default == NoDefault || ordinal != prop.Default)
                FMemIniFile->WriteInteger(section, prop.Name, ordinal);
            break;
        }
        case tkFloat: {
            const Extended value = std::get<Extended>(prop.GetValue(*AInstance));
            // Floats have no default check: 0 is skipped, and every other value is written.
            if (value != 0) FMemIniFile->WriteFloat(section, prop.Name, static_cast<double>(value));
            break;
        }
        case tkString:
        case tkLString:
        case tkWString:
        case tkUString: {
            const UnicodeString value = std::get<UnicodeString>(prop.GetValue(*AInstance));
            // An empty string writes no key at all.
            if (!value.IsEmpty()) FMemIniFile->WriteString(section, prop.Name, value);
            break;
        }
        default: break; // no INI form for the other kinds, nested objects included
        }
    }
}

void WriteIniPayload(const TMemIniFile& AIni, TStream& AStream) {
    TStringList lines;
    AIni.GetStrings(lines);
    lines.SaveToStream(AStream);
}

} // namespace vantrel
