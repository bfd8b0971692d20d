#pragma once
// Lists of text lines that save themselves to, and load themselves from, encoded bytes.
#include <vector>

#include <vantrel/platform/rtl/Classes.h>
#include <vantrel/platform/rtl/Encoding.h>

namespace vantrel {

/// A list index out of range ("List index out of bounds (%d)").
VANTREL_DECLARE_EXCEPTION(EStringListError, Exception);

/// A list of text lines with its own line break, encoding and saving options. A new list has
/// the line break CR LF, the system's ANSI code page as its encoding and both options on.
class TStrings {
public:
    virtual ~TStrings() = default;

    virtual int Count() const = 0;
    /// The line at AIndex; raises EStringListError for an index out of range.
    virtual const UnicodeString& Get(int AIndex) const = 0;
    /// Inserts a line before AIndex (Count() appends); raises EStringListError out of range.
    virtual void Insert(int AIndex, const UnicodeString& S) = 0;
    /// Removes the line at AIndex; raises EStringListError for an index out of range.
    virtual void Delete(int AIndex) = 0;
    virtual void Clear() = 0;

    const UnicodeString& operator[](int AIndex) const { return Get(AIndex); }
    /// Appends a line; returns its index.
    int Add(const UnicodeString& S);

    /// Every line followed by the line break, the last one only when TrailingLineBreak is on.
    UnicodeString Text() const;
    /// Replaces the lines by those of AText. With a line break of CR LF, LF or CR a line ends
    /// at any of CR LF, LF and CR; another line break splits only at itself. A break at the
    /// very end starts no further line.
    void SetText(const UnicodeString& AText);

    const UnicodeString& LineBreak() const { return FLineBreak; }
    void SetLineBreak(const UnicodeString& AValue) { FLineBreak = AValue; }
    /// The encoding the list saves in; never null.
    const TEncoding* Encoding() const { return FEncoding; }
    /// Sets the encoding to save in (the list only refers to it); null selects the ANSI code page.
    void SetEncoding(const TEncoding* AValue) { FEncoding = AValue ? AValue : TEncoding::ANSI(); }
    /// Whether saving writes the encoding's byte-order mark first.
    bool WriteBOM() const { return FWriteBOM; }
    void SetWriteBOM(bool AValue) { FWriteBOM = AValue; }
    /// Whether the text ends with a line break after the last line.
    bool TrailingLineBreak() const { return FTrailingLineBreak; }
    void SetTrailingLineBreak(bool AValue) { FTrailingLineBreak = AValue; }

    /// Writes the byte-order mark (when WriteBOM is on) and Text() in Encoding() at the
    /// stream's position.
    void SaveToStream(TStream& AStream) const;
    /// Replaces the lines by the stream's bytes from its position to its end. A byte-order mark
    /// of UTF-8, UTF-16 LE or UTF-16 BE selects that encoding, which the list keeps for saving;
    /// bytes without a mark are read in the ANSI code page, which becomes the list's encoding.
    void LoadFromStream(TStream& AStream);
    /// LoadFromStream from the file, opened for reading with others denied writing; raises
    /// EFOpenError "Cannot open file %s".
    void LoadFromFile(const UnicodeString& AFileName);

    /// Index of the first line of the form name=value whose name equals AName regardless of
    /// ASCII letter case; -1 when there is none.
    int IndexOfName(const UnicodeString& AName) const;
    /// The name part of line AIndex (before its first "="); empty when it has no "=".
    UnicodeString Names(int AIndex) const;
    /// The value of the first line named AName (after its first "="); empty when there is none.
    UnicodeString Values(const UnicodeString& AName) const;

private:
    UnicodeString FLineBreak = u"\r\n";
    const TEncoding* FEncoding = TEncoding::ANSI();
    bool FWriteBOM = true;
    bool FTrailingLineBreak = true;
};

/// The list of lines kept in memory.
class TStringList : public TStrings {
public:
    int Count() const override { return static_cast<int>(FLines.size()); }
    const UnicodeString& Get(int AIndex) const override;
    void Insert(int AIndex, const UnicodeString& S) override;
    void Delete(int AIndex) override;
    void Clear() override { FLines.clear(); }

private:
    std::vector<UnicodeString> FLines;
};

} // namespace vantrel
