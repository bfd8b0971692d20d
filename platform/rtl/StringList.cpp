/*
 * A list of lines. TStrings builds Add, Text, SetText, stream loading and name=value lookup on
 * Count, Get, Insert and Clear, and TStringList keeps the lines in a vector whose index checks
 * raise EStringListError. Text joins the lines with FLineBreak, and SetText splits text by the
 * same break.
 */
#include <vantrel/platform/rtl/StringList.h>

#include <algorithm>

namespace vantrel {
namespace {

[[noreturn]] void IndexError(int AIndex) {
    throw EStringListError(FormatMessageText("List index out of bounds (%s)", {IntToStr(AIndex)}));
}

bool IsStandardBreak(const std::u16string& b) { return b == u"\r\n" || b == u"\n" || b == u"\r"; }

} // namespace

int TStrings::Add(const UnicodeString& S) {
    const int index = Count();
    Insert(index, S);
    return index;
}

UnicodeString TStrings::Text() const {
    std::u16string text;
    const int n = Count();
    for (int i = 0; i < n; ++i) {
        text += Get(i).u16();
        // The break goes between lines, and after the last one only when FTrailingLineBreak is
        // set. An empty list gives empty text.
        if (i + 1 < n || FTrailingLineBreak) text += FLineBreak.u16();
    }
    return text;
}

void TStrings::SetText(const UnicodeString& AText) {
    Clear();
    const std::u16string& t = AText.u16();
    const std::u16string& lb = FLineBreak.u16();
    std::size_t at = 0;
    // With an empty or standard break, any of CR, LF or CR LF ends a line. For "a\r\nb\n", CR at 1
    // is skipped and then LF at 2, because t[end] is CR. "b" ends at the LF at 4 and is skipped
    // because at == end. "\n\n" gives two empty lines, while a final break adds none.
    if (lb.empty() || IsStandardBreak(lb)) {
        while (at < t.size()) {
            std::size_t end = t.find_first_of(u"\r\n", at);
            if (end == std::u16string::npos) end = t.size();
            Add(std::u16string_view(t).substr(at, end - at));
            at = end;
            if (at < t.size() && t[at] == u'\r') ++at;
            if (at < t.size() && t[at] == u'\n' && (at == end || t[end] == u'\r')) ++at;
        }
    } else {
        while (at < t.size()) {
            std::size_t end = t.find(lb, at);
            if (end == std::u16string::npos) end = t.size();
            Add(std::u16string_view(t).substr(at, end - at));
            // The text after the last break becomes the last line, so "a;b" split by ";" gives two
            // lines and "a;" only one.
            at = end == t.size() ? end : end + lb.size();
        }
    }
}

void TStrings::SaveToStream(TStream& AStream) const {
    if (FWriteBOM) {
        const std::string_view bom = FEncoding->GetPreamble();
        AStream.WriteBuffer(bom.data(), static_cast<std::int64_t>(bom.size()));
    }
    const std::string bytes = FEncoding->GetBytes(Text().u16());
    AStream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

void TStrings::LoadFromStream(TStream& AStream) {
    // Reads from the current position to the end. A position past the end gives an empty buffer.
    const std::int64_t size = AStream.Size() - AStream.Position();
    std::string bytes(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)), '\0');
    AStream.ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    std::size_t bomLength = 0;
    const TEncoding* encoding = TEncoding::GetBufferEncoding(bytes, bomLength);
    // When no encoding is recognized, ANSI is used. The first bomLength bytes are skipped before
    // decoding.
    if (!encoding) encoding = TEncoding::ANSI();
    SetText(encoding->GetString(std::string_view(bytes).substr(bomLength)));
    // Set after the text is loaded, so a later SaveToStream writes the encoding that was read.
    FEncoding = encoding;
}

void TStrings::LoadFromFile(const UnicodeString& AFileName) {
    TFileStream file(AFileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(file);
}

int TStrings::IndexOfName(const UnicodeString& AName) const {
    for (int i = 0, n = Count(); i < n; ++i) {
        const UnicodeString& line = Get(i);
        // Pos is zero-based and gives -1 without '='. The first line whose name matches without
        // regard to case wins, and "=x" has an empty name.
        const int eq = line.Pos(u'=');
        if (eq >= 0 && SameText(line.SubString(0, eq), AName)) return i;
    }
    return -1;
}

UnicodeString TStrings::Names(int AIndex) const {
    const UnicodeString& line = Get(AIndex);
    const int eq = line.Pos(u'=');
    return eq < 0 ? UnicodeString() : line.SubString(0, eq);
}

UnicodeString TStrings::Values(const UnicodeString& AName) const {
    const int i = IndexOfName(AName);
    if (i < 0) return {};
    const UnicodeString& line = Get(i);
    // The value is everything after the first '='.
    return line.SubString(line.Pos(u'=') + 1);
}

const UnicodeString& TStringList::Get(int AIndex) const {
    if (AIndex < 0 || AIndex >= Count()) IndexError(AIndex);
    return FLines[static_cast<std::size_t>(AIndex)];
}

void TStringList::Insert(int AIndex, const UnicodeString& S) {
    // AIndex equal to Count is allowed, which is how Add appends.
    if (AIndex < 0 || AIndex > Count()) IndexError(AIndex);
    FLines.insert(FLines.begin() + AIndex, S);
}

void TStringList::Delete(int AIndex) {
    if (AIndex < 0 || AIndex >= Count()) IndexError(AIndex);
    FLines.erase(FLines.begin() + AIndex);
}

} // namespace vantrel
