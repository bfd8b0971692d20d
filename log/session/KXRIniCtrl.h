#pragma once
// The in-memory INI document and the INI control through which the library builds its
// INI-properties payloads, and the payload's byte form.
#include <memory>

#include "platform/rtl/IniFiles.h"

namespace vantrel {

class TObject;

/// The library's in-memory INI document.
class TKXRMemIniFile : public TMemIniFile {
public:
    using TMemIniFile::TMemIniFile;
};

/// Where an INI control keeps its values; the library uses itMemIniFile only.
enum TKXRIniTarget { itIniFile, itRegistry, itAuto, itMemIniFile, itXml };

/// The directory that replaces the directory of an INI control's file name.
enum TKXRPathPrefix {
    ppWindows,     ///< GetWindowsDirectory()
    ppSystem,      ///< GetSystemDirectory()
    ppProgram,     ///< the running program's directory
    ppFixed,       ///< the file name as it is
    ppAppData,     ///< GetAppDataDirectory()
    ppAppDataLocal ///< GetLocalAppDataDirectory()
};

/// The INI control: holds its values in a target store; in the in-memory mode that store is a
/// TKXRMemIniFile seeded from the default INI file.
class TKXRIniCtrl {
public:
    /// Target itAuto, no document, empty IniFile, prefix ppWindows.
    TKXRIniCtrl() = default;
    virtual ~TKXRIniCtrl() = default;
    TKXRIniCtrl(const TKXRIniCtrl&) = delete;
    TKXRIniCtrl& operator=(const TKXRIniCtrl&) = delete;

    TKXRIniTarget Target() const { return FTarget; }
    /// Frees the current document; itMemIniFile creates MemIniFile from DefaultIniFileName()
    /// (EFOpenError when that file exists but cannot be read; the target is then unchanged).
    void SetTarget(TKXRIniTarget AValue);
    /// The in-memory document; null unless Target is itMemIniFile.
    TKXRMemIniFile* MemIniFile() const { return FMemIniFile.get(); }

    /// The INI file name; empty selects the program's name with the extension ".ini".
    const UnicodeString& IniFile() const { return FIniFile; }
    void SetIniFile(const UnicodeString& AValue) { FIniFile = AValue; }
    TKXRPathPrefix IniPrefix() const { return FIniPrefix; }
    void SetIniPrefix(TKXRPathPrefix AValue) { FIniPrefix = AValue; }
    /// IniFile (or the program's path with the extension ".ini"), its directory replaced by
    /// the prefix directory unless IniPrefix is ppFixed.
    UnicodeString DefaultIniFileName() const;

    /// Writes AInstance's published properties that are stored and writable into the section
    /// ASection ("Common" when it is empty or blanks only) of MemIniFile, in property order:
    /// integers, characters, enumerations and sets that differ from their declared default (or
    /// declare none) as integers, floats other than 0 with WriteFloat, non-empty strings as they
    /// are; nothing for other kinds or nested objects, nothing at all without an object. Raises
    /// EKXRLogException when Target is not itMemIniFile.
    void WriteObject(const UnicodeString& ASection, const TObject* AInstance);

private:
    TKXRIniTarget FTarget = itAuto;
    std::unique_ptr<TKXRMemIniFile> FMemIniFile;
    UnicodeString FIniFile;
    TKXRPathPrefix FIniPrefix = ppWindows;
};

/// Writes the INI-properties payload of AIni at AStream's position: its text form (see
/// TMemIniFile::GetStrings) with CR LF after every line, in the ANSI code page, no byte-order
/// mark.
void WriteIniPayload(const TMemIniFile& AIni, TStream& AStream);

} // namespace vantrel
