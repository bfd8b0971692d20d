// Text that the library reads from files: the INI document and string lists with or
// without a byte-order mark.
#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTargets.h"
#include "log/session/KXRIniCtrl.h"
#include <vantrel/platform/rtl/StringList.h>

namespace vantrel::fuzz {

int FuzzIni(const std::uint8_t* AData, std::size_t ASize) {
    TKXRMemIniFile ini(UnicodeString(WriteInputFile(AData, ASize, ".ini")));
    TStringList lines;
    ini.GetStrings(lines);
    // A value written to a section that may or may not exist reads back as written.
    const UnicodeString section =
        lines.Count() > 0 ? lines[0].SubString(1, lines[0].Length() - 2) : UnicodeString("Fuzz");
    ini.WriteString(section, "Key", "Value");
    Check(ini.ReadString(section, "Key", "") == "Value", "a written value reads back");
    return 0;
}

int FuzzStringList(const std::uint8_t* AData, std::size_t ASize) {
    TMemoryStream input;
    input.WriteBuffer(AData, static_cast<std::int64_t>(ASize));
    input.SetPosition(0);
    TStringList list;
    list.LoadFromStream(input);
    // Saving fixes what loading replaced; from there on the bytes go round unchanged.
    TMemoryStream once;
    list.SaveToStream(once);
    once.SetPosition(0);
    TStringList again;
    again.LoadFromStream(once);
    Check(again.Encoding() == list.Encoding(),
          "a saved list loads in the encoding it was saved in");
    TMemoryStream twice;
    again.SaveToStream(twice);
    Check(once.Bytes() == twice.Bytes(), "a saved list loads and saves to the same bytes");
    return 0;
}

} // namespace vantrel::fuzz
