/*
 * Tests TMemIniFile, an INI document held in memory. Values are written and read by section and
 * key, with names matched regardless of case. GetStrings renders the whole document back to lines,
 * and constructing from a path loads that file when it can be read. TextForm is the rendered view
 * the tests compare, and the file cases create their inputs in a temporary directory.
 */
#include <gtest/gtest.h>

#include "platform/rtl/IniFiles.h"
#include <vantrel/platform/rtl/SysUtils.h>
#include "support/TempDir.h"

namespace vantrel {
namespace {

// Seeds the list with one line, so the comparison also shows that GetStrings replaces the contents
// rather than appending.
std::vector<std::string> TextForm(const TMemIniFile& ini) {
    TStringList lines;
    lines.Add("replaced");
    ini.GetStrings(lines);
    std::vector<std::string> out;
    for (int i = 0; i < lines.Count(); ++i) out.push_back(lines[i].ToUtf8());
    return out;
}

// Names match regardless of case, so the later "heap status" and "HEAP STATUS" writes land in the
// section first written as "Heap Status". A rewritten key keeps its first spelling and position
// but takes the new value. New keys go to the end of their section, and each section is followed
// by a blank line. A value containing a line break is kept as written.
TEST(MemIniFileTest, WritersKeepOrderAndReplaceInPlace) {
    TMemIniFile ini("");
    ini.WriteString("Heap Status", "TotalFree", "10");
    ini.WriteString("Other", "k", "v");
    ini.WriteInteger("heap status", "Unused", 0);
    ini.WriteString("HEAP STATUS", "totalfree", "11");
    ini.WriteInteger("Other", "Negative", -2147483648LL);
    ini.WriteString("Other", "Lines", "one\r\ntwo");
    EXPECT_EQ(TextForm(ini),
              (std::vector<std::string>{"[Heap Status]", "TotalFree=11", "Unused=0", "", "[Other]",
                                        "k=v", "Negative=-2147483648", "Lines=one\r\ntwo", ""}));
    EXPECT_EQ(ini.ReadString("other", "K", "default"), "v");
    EXPECT_EQ(ini.ReadString("other", "missing", "default"), "default");
    EXPECT_EQ(ini.ReadString("missing", "k", "default"), "default");
}

// Whole numbers are written without a fraction, and others use the current DecimalSeparator. That
// is why the expected text is built from FormatSettings rather than a fixed '.'.
TEST(MemIniFileTest, WriteFloatUsesTheFloatText) {
    TMemIniFile ini("");
    ini.WriteFloat("S", "Whole", 13);
    ini.WriteFloat("S", "Half", 1.5);
    EXPECT_EQ(ini.ReadString("S", "Whole", ""), "13");
    EXPECT_EQ(ini.ReadString("S", "Half", ""), u"1" + FormatSettings().DecimalSeparator + u"5");
}

// An empty name, a missing path and a directory all give an empty document without raising.
TEST(MemIniFileTest, EmptyDocument) {
    EXPECT_TRUE(TextForm(TMemIniFile("")).empty());
    EXPECT_TRUE(TextForm(TMemIniFile("/nonexistent/x.ini")).empty());
    test::TempDir dir;
    EXPECT_TRUE(TextForm(TMemIniFile(UnicodeString(dir.Path()))).empty())
        << "a directory is no file";
}

// Comments and lines before the first section are dropped. Names and values are trimmed, bracket
// contents included, so "[ second ]" becomes "[second]". A lone CR or LF ends a line like CRLF, a
// line without '=' is kept as a key with no value, and the first '=' splits key from value. A
// repeated section such as [FIRST] is skipped along with its keys, while an empty [] section is
// kept.
TEST(MemIniFileTest, ReadsTheFileByItsRules) {
    test::TempDir dir;
    const std::string path = dir.Write("app.ini", "; comment\r\n"
                                                  "orphan=1\r\n"
                                                  "  [First]  \r\n"
                                                  " key1 = value 1 \r\n"
                                                  "\r\n"
                                                  "novalue\n"
                                                  "[ second ]\r"
                                                  "a=b=c\r\n"
                                                  "=nokey\r\n"
                                                  "[FIRST]\r\n"
                                                  "dup=skipped\r\n"
                                                  "[Third]\r\n"
                                                  "[]\r\n"
                                                  "x=1\r\n");
    TMemIniFile ini{UnicodeString(path)};
    EXPECT_EQ(ini.FileName(), UnicodeString(path));
    EXPECT_EQ(TextForm(ini),
              (std::vector<std::string>{"[First]", "key1=value 1", "novalue", "", "[second]",
                                        "a=b=c", "=nokey", "", "[Third]", "", "[]", "x=1", ""}));
    // Writing a key that was read with no value turns it into an ordinary key=value line in the
    // same place.
    ini.WriteString("first", "novalue", "now");
    EXPECT_EQ(TextForm(ini)[2], "novalue=now");
}

// A leading UTF-8 byte order mark is skipped, and the value's two bytes decode as UTF-8 into one
// character.
TEST(MemIniFileTest, ReadsAFileWithAByteOrderMark) {
    test::TempDir dir;
    TMemIniFile ini{UnicodeString(dir.Write("u.ini", "\xEF\xBB\xBF[S]\r\nk=\xC3\xA9\r\n"))};
    EXPECT_EQ(ini.ReadString("s", "k", ""), u"\u00E9");
}

// While the file is held open for writing, constructing from it raises EFOpenError with the path
// in the message.
TEST(MemIniFileTest, FileThatCannotBeReadRaises) {
    test::TempDir dir;
    const std::string path = dir.Write("busy.ini", "[S]\r\nk=v\r\n");
    TFileStream writer(UnicodeString(path), fmOpenWrite);
    try {
        TMemIniFile ini{UnicodeString(path)};
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), u"Cannot open file " + UnicodeString(path));
    }
}

} // namespace
} // namespace vantrel
