#include "log/session/KXRIniCtrl.h"

#include "platform/system/Directories.h"
#include "platform/system/Identity.h"

namespace vantrel {

void TKXRIniCtrl::SetTarget(TKXRIniTarget AValue) {
    std::unique_ptr<TKXRMemIniFile> document;
    if (AValue == itMemIniFile) document = std::make_unique<TKXRMemIniFile>(DefaultIniFileName());
    FMemIniFile = std::move(document);
    FTarget = AValue;
}

UnicodeString TKXRIniCtrl::DefaultIniFileName() const {
    const UnicodeString name = FIniFile.IsEmpty() ? ChangeFileExt(GetExeFileName(), ".ini") : FIniFile;
    switch (FIniPrefix) {
        case ppFixed: return name;
        case ppWindows: return GetWindowsDirectory() + ExtractFileName(name);
        case ppSystem: return GetSystemDirectory() + ExtractFileName(name);
        case ppProgram: return ExtractFilePath(GetExeFileName()) + ExtractFileName(name);
        case ppAppData: return GetAppDataDirectory() + ExtractFileName(name);
        case ppAppDataLocal: return GetLocalAppDataDirectory() + ExtractFileName(name);
    }
    return name;
}

void WriteIniPayload(const TMemIniFile& AIni, TStream& AStream) {
    TStringList lines;
    AIni.GetStrings(lines);
    lines.SaveToStream(AStream);
}

} // namespace vantrel
