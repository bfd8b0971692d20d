// The Win32 side of the platform layer's system facilities: identity, clock, locale settings,
// error texts, memory figures, directories, file sharing and the ANSI code page.
#include "platform/win32/Win32.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <vantrel/platform/rtl/Classes.h>
#include <vantrel/platform/rtl/Encoding.h>
#include <vantrel/platform/rtl/SysUtils.h>
#include <vantrel/platform/system/Clock.h>
#include "platform/system/Directories.h"
#include "platform/system/Identity.h"
#include <vantrel/platform/rtl/Locale.h>
#include <vantrel/platform/system/OSError.h>
#include "platform/system/SystemInfo.h"
#include "support/TempDir.h"

namespace vantrel {
namespace {

TEST(Win32Identity, NamesTheProgramItsProcessAndThreads) {
    EXPECT_EQ(ExtractFileName(GetExeFileName()), "vantrel_unit_tests.exe");
    EXPECT_NE(GetUserName(), "(Unknown)");
    EXPECT_FALSE(GetUserName().IsEmpty());
    EXPECT_NE(GetComputerName(), "(Unknown)");
    EXPECT_EQ(GetCurrentProcessId(), static_cast<std::uint32_t>(_getpid()));
    std::uint32_t other = 0;
    // The thread id is read in another thread and must differ from this thread's and not be zero;
    // the process id must agree with the C runtime's _getpid.
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, GetCurrentThreadId());
    EXPECT_NE(other, 0u);
}

TEST(Win32Paths, SplitAtBackslashSlashAndDriveColon) {
    struct Case {
        const char* Path;
        const char* Name;
        const char* Folder;
        const char* WithIni;
    };
    // Backslash, slash and a drive colon each end the folder part, and ChangeFileExt replaces only
    // the last extension. D:name.v1.txt becomes D:name.v1.ini, and dir.d\plain, whose only dot is
    // in the folder, gets .ini added.
    const Case cases[] = {
        {"C:\\Program Files\\App\\app.exe", "app.exe", "C:\\Program Files\\App\\",
         "C:\\Program Files\\App\\app.ini"},
        {"C:/mixed\\dir/file", "file", "C:/mixed\\dir/", "C:/mixed\\dir/file.ini"},
        {"D:name.v1.txt", "name.v1.txt", "D:", "D:name.v1.ini"},
        {"dir.d\\plain", "plain", "dir.d\\", "dir.d\\plain.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(ExtractFileName(c.Path), c.Name);
        EXPECT_EQ(ExtractFilePath(c.Path), c.Folder);
        EXPECT_EQ(ChangeFileExt(c.Path, ".ini"), c.WithIni);
    }
}

TEST(Win32Clock, IsTheLocalTimeOfDay) {
    SYSTEMTIME before{}, after{};
    ::GetLocalTime(&before);
    const TDateTime now = Now();
    ::GetLocalTime(&after);
    auto stamp = [](const SYSTEMTIME& t) {
        return EncodeDate(t.wYear, t.wMonth, t.wDay) +
               EncodeTime(t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
    };
    // TDateTime counts days, so one millisecond is 1/86400000 of a day; Now must fall between the
    // two readings, widened by that much because SYSTEMTIME keeps only whole milliseconds.
    const double millisecond = 1.0 / 86400000.0;
    EXPECT_GE(now, stamp(before) - millisecond);
    EXPECT_LE(now, stamp(after) + millisecond);
}

TEST(Win32Locale, ReadsTheNamedLocale) {
    // The values come from the system's locale tables, and the ShortDateFormat check accepts both
    // forms found there.
    const TFormatSettings de = GetLocaleFormatSettings("de-DE");
    EXPECT_EQ(de.DecimalSeparator, ",");
    EXPECT_EQ(de.ThousandSeparator, ".");
    EXPECT_EQ(de.CurrencyString, u"\u20AC");
    EXPECT_EQ(de.CurrencyFormat, 3); // "1 €"
    EXPECT_EQ(de.CurrencyDecimals, 2);
    // Wine's and Windows' tables differ in the year's digits and the day names' full stops.
    EXPECT_TRUE(de.ShortDateFormat == "dd.MM.yyyy" || de.ShortDateFormat == "d.M.yyyy")
        << de.ShortDateFormat.ToUtf8();
    EXPECT_EQ(de.LongTimeFormat, "HH:mm:ss");
    // LongMonthNames is zero-based, so index 2 is the third month.
    EXPECT_EQ(de.LongMonthNames[2], u"M\u00E4rz");
    // Only the start is checked because the short day name may or may not end with a full stop.
    EXPECT_TRUE(de.ShortDayNames[0].u16().starts_with(u"So"));
    EXPECT_EQ(de.LongDayNames[1], "Montag");

    const TFormatSettings us = GetLocaleFormatSettings("en-US");
    EXPECT_EQ(us.DecimalSeparator, ".");
    EXPECT_EQ(us.ThousandSeparator, ",");
    EXPECT_EQ(us.CurrencyString, "$");
    EXPECT_EQ(us.CurrencyFormat, 0); // "$1"
    EXPECT_EQ(us.ShortDateFormat, "M/d/yyyy");
    EXPECT_EQ(us.LongTimeFormat, "h:mm:ss tt");
    EXPECT_EQ(us.TimeAMString, "AM");
    EXPECT_EQ(us.LongMonthNames[0], "January");
    EXPECT_EQ(us.LongDayNames[0], "Sunday");
    EXPECT_EQ(us.ShortDayNames[6], "Sat");
}

// An unknown name reads the invariant locale, whose separator and month names match English; an
// empty name still yields a separator.
TEST(Win32Locale, UnknownNameReadsTheInvariantLocale) {
    const TFormatSettings s = GetLocaleFormatSettings("no-SUCH-locale");
    EXPECT_EQ(s.DecimalSeparator, ".");
    EXPECT_EQ(s.LongMonthNames[0], "January");
    EXPECT_FALSE(GetLocaleFormatSettings("").DecimalSeparator.IsEmpty());
}

TEST(Win32Errors, TextsComeFromTheSystemWithoutTrailingStopOrBreak) {
    ::SetLastError(ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetLastOSError(), ERROR_ACCESS_DENIED);
    // Each text must have no trailing full stop, no trailing space or control character (the last
    // unit is above space), and no line break anywhere.
    for (const DWORD code : {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_INVALID_HANDLE}) {
        const UnicodeString text = SysErrorMessage(static_cast<std::int32_t>(code));
        SCOPED_TRACE(code);
        ASSERT_FALSE(text.IsEmpty());
        EXPECT_NE(text.u16().back(), u'.');
        EXPECT_GT(text.u16().back(), u' ');
        EXPECT_EQ(text.u16().find_first_of(u"\r\n"), std::u16string::npos);
    }
    // A code with no system text gives an empty string.
    EXPECT_EQ(SysErrorMessage(0x7FFFFF00), "");
}

TEST(Win32SystemInfo, MemoryAndVersionFigures) {
    const TMemoryStatusEx m = GlobalMemoryStatusEx();
    EXPECT_GT(m.ullTotalPhys, 0u);
    EXPECT_LE(m.ullAvailPhys, m.ullTotalPhys);
    EXPECT_LE(m.dwMemoryLoad, 100u);
    // Strictly greater, since the running process uses part of its own address space.
    EXPECT_GT(m.ullTotalVirtual, m.ullAvailVirtual);
    EXPECT_GE(GetVersionEx().dwMajorVersion, 6);
}

TEST(Win32SystemInfo, HeapStatusCountsWhatIsAllocated) {
    const THeapStatus before = GetHeapStatus();
    std::vector<std::unique_ptr<char[]>> blocks;
    // Two hundred blocks of 1000 bytes stay alive in blocks until the second reading, so
    // TotalAllocated must grow by at least 200000.
    for (int i = 0; i < 200; ++i) blocks.emplace_back(new char[1000]);
    const THeapStatus during = GetHeapStatus();
    EXPECT_EQ(during.HeapErrorCode, 0u);
    EXPECT_GE(during.TotalAllocated, before.TotalAllocated + 200 * 1000);
    EXPECT_GE(during.TotalCommitted, during.TotalAllocated);
    // The figures must add up: address space is committed plus uncommitted, and free is small plus
    // big plus unused.
    EXPECT_EQ(during.TotalAddrSpace, during.TotalCommitted + during.TotalUncommitted);
    EXPECT_EQ(during.TotalFree, during.FreeSmall + during.FreeBig + during.Unused);
}

TEST(Win32Directories, AreTheSystemsOwnFolders) {
    const char* windir = std::getenv("WINDIR");
    ASSERT_NE(windir, nullptr);
    // SameText is used because WINDIR's case may differ from what the system returns; both
    // directories end in a backslash.
    EXPECT_TRUE(SameText(GetWindowsDirectory(), UnicodeString(windir) + u"\\"));
    EXPECT_TRUE(SameText(GetSystemDirectory(), UnicodeString(windir) + u"\\system32\\"));
    EXPECT_EQ(GetAppDataDirectory().u16().back(), u'\\');
    EXPECT_EQ(GetLocalAppDataDirectory().u16().back(), u'\\');
}

TEST(Win32FileStream, ShareModesAreTheFilesOwn) {
    test::TempDir dir;
    const std::string path = dir.Write("shared.txt", "bytes");
    struct Case {
        std::uint16_t First;
        std::uint16_t Second;
        bool SecondOpens;
    };
    // Each first stream stays open for its iteration while the second is built as a temporary and
    // closed at once. Deny-write admits a second reader but refuses any writer, and deny-read
    // refuses readers but admits writers.
    const Case cases[] = {
        {fmOpenRead | fmShareDenyWrite, fmOpenRead | fmShareDenyWrite, true},
        {fmOpenRead | fmShareDenyWrite, fmOpenWrite | fmShareDenyNone, false},
        {fmOpenRead | fmShareDenyNone, fmOpenReadWrite | fmShareDenyNone, true},
        {fmOpenRead | fmShareExclusive, fmOpenRead | fmShareDenyNone, false},
        {fmOpenWrite | fmShareDenyRead, fmOpenRead | fmShareDenyNone, false},
        {fmOpenWrite | fmShareDenyRead, fmOpenWrite | fmShareDenyNone, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.First << " then " << c.Second);
        TFileStream first(path, c.First);
        if (c.SecondOpens)
            EXPECT_NO_THROW(TFileStream(path, c.Second));
        else
            EXPECT_THROW(TFileStream(path, c.Second), EFOpenError);
    }
    // A file being created is its creator's alone.
    TFileStream created(dir.Path() + "\\new.bin", fmCreate);
    // fmCreate admits no sharing, so even a reader that denies nothing is refused while created is
    // open.
    EXPECT_THROW(TFileStream(dir.Path() + "\\new.bin", fmOpenRead | fmShareDenyNone), EFOpenError);
}

TEST(Win32FileStream, ReadsWritesSeeksAndSizes) {
    test::TempDir dir;
    const std::string path = dir.Path() + "\\data.bin";
    {
        TFileStream out(path, fmCreate);
        EXPECT_EQ(out.Write("0123456789", 10), 10);
        // SetSize(4) cuts the ten written bytes to 0123.
        out.SetSize(4);
        EXPECT_EQ(out.Size(), 4);
    }
    TFileStream in(path, fmOpenRead | fmShareDenyWrite);
    char buf[8] = {};
    EXPECT_EQ(in.Seek(1, TSeekOrigin::soBeginning), 1);
    // From position 1 only three bytes remain, so asking for 8 returns 3.
    EXPECT_EQ(in.Read(buf, 8), 3);
    EXPECT_EQ(std::string(buf, 3), "123");
    // A missing file raises the same EFOpenError as a sharing refusal.
    EXPECT_THROW(TFileStream(dir.Path() + "\\missing.bin", fmOpenRead), EFOpenError);
}

TEST(Win32Encoding, AnsiIsTheSystemsCodePage) {
    const auto* ansi = dynamic_cast<const TCodeSetEncoding*>(TEncoding::ANSI());
    ASSERT_NE(ansi, nullptr);
    // The ANSI encoding names the code page that GetACP returns, written as CP followed by its
    // number.
    EXPECT_EQ(ansi->CodeSet(), "CP" + std::to_string(::GetACP()));
    const TCodeSetEncoding cp1252("CP1252");
    // The last character has no CP1252 byte and becomes ?; decoding the first two bytes gives the
    // first two characters back.
    EXPECT_EQ(cp1252.GetBytes(u"\u20AC\u00E9\u4E00"), "\x80\xE9?");
    EXPECT_EQ(cp1252.GetString("\x80\xE9"), u"\u20AC\u00E9");
}

} // namespace
} // namespace vantrel
