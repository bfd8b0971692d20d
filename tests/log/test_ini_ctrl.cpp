/*
 * Tests TKXRIniCtrl and the ini payload writer. A new control starts on itAuto with no in-memory
 * file, and DefaultIniFileName builds its path from IniFile and IniPrefix. Switching Target to
 * itMemIniFile loads that default file into memory, and a failed load leaves the control as it
 * was. The Payload helper renders an ini file through WriteIniPayload so the tests can compare
 * exact bytes.
 */
#include <gtest/gtest.h>

#include "log/session/KXRIniCtrl.h"
#include "platform/system/Directories.h"
#include "platform/system/Identity.h"
#include "support/TempDir.h"

namespace vantrel {
namespace {

// Lines end in CRLF and each section is followed by a blank line; an empty file gives no bytes.
std::string Payload(const TMemIniFile& ini) {
    TMemoryStream stream;
    WriteIniPayload(ini, stream);
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

// The executable's file name, without its directory, with the extension changed to .ini.
const UnicodeString KProgramIni = ChangeFileExt(ExtractFileName(GetExeFileName()), ".ini");

TEST(IniCtrlTest, NewControl) {
    TKXRIniCtrl ctrl;
    EXPECT_EQ(ctrl.Target(), itAuto);
    EXPECT_EQ(ctrl.MemIniFile(), nullptr);
    EXPECT_EQ(ctrl.IniFile(), "");
    EXPECT_EQ(ctrl.IniPrefix(), ppWindows);
    // The numeric values of these enumerators are checked as fixed numbers.
    EXPECT_EQ(static_cast<int>(itMemIniFile), 3);
    EXPECT_EQ(static_cast<int>(ppAppDataLocal), 5);
}

// With the variable unset or set to an empty string, the Windows directory falls back to /etc/.
TEST(IniCtrlTest, WindowsDirectoryDefaultsToEtc) {
    ::unsetenv("VANTREL_WINDOWS_DIR");
    EXPECT_EQ(GetWindowsDirectory(), "/etc/");
    EXPECT_EQ(TKXRIniCtrl().DefaultIniFileName(), u"/etc/" + KProgramIni);
    ::setenv("VANTREL_WINDOWS_DIR", "", 1);
    EXPECT_EQ(GetWindowsDirectory(), "/etc/");
    ::unsetenv("VANTREL_WINDOWS_DIR");
}

TEST(IniCtrlTest, DefaultIniFileNameByPrefix) {
    test::TempWindowsDir windows;
    const UnicodeString dir = UnicodeString(windows.Path()) + u"/";
    struct Case {
        const char* IniFile;
        TKXRPathPrefix Prefix;
        UnicodeString Expected;
    };
    // An empty IniFile takes the program's ini name. ppWindows keeps only the file name and places
    // it in the Windows directory, while ppFixed keeps the path as given.
    const Case cases[] = {
        {"", ppWindows, dir + KProgramIni},
        {"", ppFixed, ChangeFileExt(GetExeFileName(), ".ini")},
        {"", ppProgram, ChangeFileExt(GetExeFileName(), ".ini")},
        {"/some/where/app.cfg", ppWindows, dir + u"app.cfg"},
        {"/some/where/app.cfg", ppFixed, "/some/where/app.cfg"},
        {"app.cfg", ppSystem, "/usr/lib/app.cfg"},
        {"app.cfg", ppAppData, GetAppDataDirectory() + u"app.cfg"},
        {"app.cfg", ppAppDataLocal, GetLocalAppDataDirectory() + u"app.cfg"},
    };
    for (const Case& c : cases) {
        TKXRIniCtrl ctrl;
        ctrl.SetIniFile(c.IniFile);
        ctrl.SetIniPrefix(c.Prefix);
        EXPECT_EQ(ctrl.DefaultIniFileName(), c.Expected) << c.IniFile << " " << c.Prefix;
    }
}

TEST(IniCtrlTest, MemIniFileStartsWithTheDefaultIniFile) {
    test::TempWindowsDir windows;
    TKXRIniCtrl ctrl;
    ctrl.SetTarget(itMemIniFile);
    ASSERT_NE(ctrl.MemIniFile(), nullptr);
    EXPECT_EQ(Payload(*ctrl.MemIniFile()), "");

    windows.WriteDefaultIni("[Extra]\r\nkey=value\r\n");
    // Setting the target again after the file exists reloads it from DefaultIniFileName.
    ctrl.SetTarget(itMemIniFile);
    EXPECT_EQ(ctrl.MemIniFile()->FileName(), ctrl.DefaultIniFileName());
    EXPECT_EQ(Payload(*ctrl.MemIniFile()), "[Extra]\r\nkey=value\r\n\r\n");
    ctrl.SetTarget(itIniFile);
    EXPECT_EQ(ctrl.Target(), itIniFile);
    EXPECT_EQ(ctrl.MemIniFile(), nullptr);
}

TEST(IniCtrlTest, UnreadableDefaultIniFileRaises) {
    test::TempWindowsDir windows;
    const std::string path = windows.WriteDefaultIni("[S]\r\n");
    // The writer stays open across SetTarget. The expected failure leaves Target on itAuto and
    // creates no in-memory file.
    TFileStream writer(UnicodeString(path), fmOpenWrite);
    TKXRIniCtrl ctrl;
    EXPECT_THROW(ctrl.SetTarget(itMemIniFile), EFOpenError);
    EXPECT_EQ(ctrl.Target(), itAuto);
    EXPECT_EQ(ctrl.MemIniFile(), nullptr);
}

TEST(IniPayloadTest, Bytes) {
    TKXRMemIniFile ini("");
    EXPECT_EQ(Payload(ini), "");
    ini.WriteInteger("Heap Status", "TotalFree", 10);
    ini.WriteInteger("Heap Status", "Unused", 0);
    EXPECT_EQ(Payload(ini), "[Heap Status]\r\nTotalFree=10\r\nUnused=0\r\n\r\n");
    ini.WriteString("Second", "Text", "two\r\nlines");
    // A lone low surrogate cannot be encoded, so it comes out as "?".
    ini.WriteString("Second", "Odd", std::u16string(u"a") + char16_t(0xDC00));
    EXPECT_EQ(Payload(ini), "[Heap "
                            "Status]\r\nTotalFree=10\r\nUnused=0\r\n\r\n[Second]\r\nText="
                            "two\r\nlines\r\nOdd=a?\r\n\r\n");
}

// Values are written in the ANSI code page, so the expected bytes come from that encoding.
TEST(IniPayloadTest, InTheAnsiCodePage) {
    TKXRMemIniFile ini("");
    ini.WriteString("S", "K", u"\u00E9\u4E2D");
    EXPECT_EQ(Payload(ini),
              "[S]\r\nK=" + TEncoding::ANSI()->GetBytes(u"\u00E9\u4E2D") + "\r\n\r\n");
}

} // namespace
} // namespace vantrel
