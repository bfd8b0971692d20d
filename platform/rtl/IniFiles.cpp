/*
 * Implements TMemIniFile. The constructor loads the file through a TStringList, and LoadLines
 * parses the lines into FSections, a vector of sections whose entries keep their file order.
 * FSectionIndex maps each upper-cased section name to its position in FSections; SectionAt and
 * AddSection are the members that read and extend it, so the two stay in step. Keys are found by a
 * linear SameText scan within one section. GetStrings writes the sections back out as text.
 */
#include "platform/rtl/IniFiles.h"

#include <filesystem>

#include <vantrel/platform/rtl/SysUtils.h>

namespace vantrel {
namespace {

// Any file but a directory, as on Windows; the path converts to the system's own form.
bool FileExists(const UnicodeString& AFileName) {
    std::error_code error;
    const auto status = std::filesystem::status(std::filesystem::path(AFileName.u16()), error);
    // Any status error, such as a path that does not exist, counts as the file not existing.
    return !error && std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

UnicodeString TrimLeft(const UnicodeString& s) {
    std::size_t b = 0;
    while (b < s.u16().size() && s[b] <= u' ') ++b;
    return s.SubString(static_cast<int>(b));
}

UnicodeString TrimRight(const UnicodeString& s) {
    std::size_t e = s.u16().size();
    while (e > 0 && s[e - 1] <= u' ') --e;
    return s.SubString(0, static_cast<int>(e));
}

// The key under which a section is found: names that are SameText have the same key.
std::u16string Folded(const UnicodeString& AName) { return AName.UpperCase().u16(); }

} // namespace

TMemIniFile::TMemIniFile(const UnicodeString& AFileName) : FFileName(AFileName) {
    // An empty name or a missing file leaves the document empty, with no error.
    if (AFileName.IsEmpty() || !FileExists(AFileName)) return;
    TStringList lines;
    lines.LoadFromFile(AFileName);
    LoadLines(lines);
}

void TMemIniFile::LoadLines(const TStrings& ALines) {
    TSection* current = nullptr;
    for (int i = 0; i < ALines.Count(); ++i) {
        const UnicodeString line = ALines[i].Trim();
        // Because the line is already trimmed, ';' starts a comment at the first non-blank
        // character.
        if (line.IsEmpty() || line[0] == u';') continue;
        // "[]" also counts as a header, one with an empty name.
        if (line.Length() >= 2 && line[0] == u'[' && line.u16().back() == u']') {
            const UnicodeString name = line.SubString(1, line.Length() - 2).Trim();
            // A header that repeats an earlier one opens nothing; its lines are skipped.
            current = SectionAt(name) != NoSection ? nullptr : &AddSection(name);
            continue;
        }
        // Lines before the first header, or under a repeated header, are dropped.
        if (!current) continue;
        // Only the first '=' splits the line, so "a = b=c" gives the key "a" and the value "b=c".
        const int eq = line.Pos(u'=');
        if (eq < 0)
            current->Entries.push_back({line, {}, false});
        else
            current->Entries.push_back(
                {TrimRight(line.SubString(0, eq)), TrimLeft(line.SubString(eq + 1)), true});
    }
}

std::size_t TMemIniFile::SectionAt(const UnicodeString& AName) const {
    const auto at = FSectionIndex.find(Folded(AName));
    return at == FSectionIndex.end() ? NoSection : at->second;
}

TMemIniFile::TSection& TMemIniFile::AddSection(const UnicodeString& AName) {
    // The index entry is added before the section is appended, so it records the new section's
    // position.
    FSectionIndex.emplace(Folded(AName), FSections.size());
    return FSections.emplace_back(TSection{AName, {}});
}

void TMemIniFile::WriteString(const UnicodeString& ASection, const UnicodeString& AIdent,
                              const UnicodeString& AValue) {
    const std::size_t at = SectionAt(ASection);
    // Writing to a section that does not exist creates it at the end of the document.
    TSection& section = at != NoSection ? FSections[at] : AddSection(ASection);
    for (TEntry& e : section.Entries) {
        // The first SameText match wins, so a later duplicate key loaded from a file is never
        // updated.
        if (SameText(e.Key, AIdent)) {
            e.Value = AValue;
            e.HasValue = true;
            return;
        }
    }
    section.Entries.push_back({AIdent, AValue, true});
}

void TMemIniFile::WriteInteger(const UnicodeString& ASection, const UnicodeString& AIdent,
                               std::int64_t AValue) {
    WriteString(ASection, AIdent, IntToStr(AValue));
}

void TMemIniFile::WriteFloat(const UnicodeString& ASection, const UnicodeString& AIdent,
                             double AValue) {
    WriteString(ASection, AIdent, FloatToStr(AValue));
}

UnicodeString TMemIniFile::ReadString(const UnicodeString& ASection, const UnicodeString& AIdent,
                                      const UnicodeString& ADefault) const {
    if (const std::size_t at = SectionAt(ASection); at != NoSection)
        for (const TEntry& e : FSections[at].Entries)
            if (SameText(e.Key, AIdent)) return e.Value;
    return ADefault;
}

void TMemIniFile::GetStrings(TStrings& AStrings) const {
    AStrings.Clear();
    for (const TSection& s : FSections) {
        AStrings.Add(u"[" + s.Name + u"]");
        // Keys without a value are written back without '='.
        for (const TEntry& e : s.Entries) AStrings.Add(e.HasValue ? e.Key + u"=" + e.Value : e.Key);
        // Every section is followed by an empty line, the last one included.
        AStrings.Add({});
    }
}

} // namespace vantrel
