#pragma once
// The in-memory INI document: sections of key=value entries, read from a file once.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <vantrel/platform/rtl/StringList.h>

namespace vantrel {

/// An INI document kept in memory. Sections and keys are matched regardless of ASCII letter
/// case and keep their order; the document never writes its file.
class TMemIniFile {
public:
    /// Starts with the content of the file AFileName when the name is not empty and names an
    /// existing file (read like TStrings::LoadFromFile; EFOpenError when it cannot be read),
    /// else empty. Lines are trimmed; blank lines and ";" comments are skipped; "[name]" opens
    /// a section; "key = value" becomes an entry, a line without "=" a key without a value;
    /// lines before the first section and under a repeated section header are skipped.
    explicit TMemIniFile(const UnicodeString& AFileName);
    virtual ~TMemIniFile() = default;

    const UnicodeString& FileName() const { return FFileName; }

    /// Stores AValue as it is: replaces the entry's value in place, appends a new key at the
    /// end of its section, or a new section at the end of the document.
    void WriteString(const UnicodeString& ASection, const UnicodeString& AIdent,
                     const UnicodeString& AValue);
    /// Stores the decimal text of AValue ("-" before negative values, no grouping).
    void WriteInteger(const UnicodeString& ASection, const UnicodeString& AIdent,
                      std::int64_t AValue);
    /// Stores FloatToStr of AValue (13 gives "13").
    void WriteFloat(const UnicodeString& ASection, const UnicodeString& AIdent, double AValue);
    /// The value of the entry; ADefault when the section or key does not exist.
    UnicodeString ReadString(const UnicodeString& ASection, const UnicodeString& AIdent,
                             const UnicodeString& ADefault) const;

    /// Replaces AStrings' lines by the text form: per section "[name]", then "key=value" (a key
    /// without a value alone) per entry, then an empty line.
    void GetStrings(TStrings& AStrings) const;

private:
    struct TEntry {
        UnicodeString Key;
        UnicodeString Value;
        bool HasValue;
    };
    struct TSection {
        UnicodeString Name;
        std::vector<TEntry> Entries;
    };

    static constexpr std::size_t NoSection = static_cast<std::size_t>(-1);
    std::size_t SectionAt(const UnicodeString& AName) const;
    TSection& AddSection(const UnicodeString& AName);
    void LoadLines(const TStrings& ALines);

    UnicodeString FFileName;
    std::vector<TSection> FSections;
    // Section positions by name in upper case, so that a document of many sections is read
    // and looked up in linear time.
    std::unordered_map<std::u16string, std::size_t> FSectionIndex;
};

} // namespace vantrel
