/*
 * Tests of the string list: its defaults, how SaveToStream encodes lines under the chosen
 * encoding, mark, line break and trailing break, how SetText splits text, how LoadFromFile takes
 * the encoding from a file's leading mark, name=value lookup and index checks. Two helpers turn a
 * list into the bytes it saves and into its lines as UTF-16 strings, so each case compares plain
 * values.
 */
#include <gtest/gtest.h>

#include <vantrel/platform/rtl/StringList.h>
#include "support/TempDir.h"

namespace vantrel {
namespace {

// Saves into a fresh memory stream and returns every byte it holds, the mark included.
std::string Saved(const TStrings& list) {
    TMemoryStream stream;
    list.SaveToStream(stream);
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

std::vector<std::u16string> Lines(const TStrings& list) {
    std::vector<std::u16string> lines;
    // Reads each line through operator[] from 0 to Count() - 1.
    for (int i = 0; i < list.Count(); ++i) lines.push_back(list[i].u16());
    return lines;
}

TEST(StringListTest, NewListDefaults) {
    TStringList list;
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.LineBreak(), u"\r\n");
    EXPECT_EQ(list.Encoding(), TEncoding::ANSI());
    EXPECT_TRUE(list.WriteBOM());
    EXPECT_TRUE(list.TrailingLineBreak());
    // An empty list saves no bytes: neither a mark nor a line break.
    EXPECT_EQ(Saved(list), "");
}

TEST(StringListTest, SavesLinesWithTheOptions) {
    struct Case {
        const char* Name;
        const TEncoding* Encoding;
        bool WriteBOM;
        bool Trailing;
        const char16_t* LineBreak;
        std::string Expected;
    };
    // With a null encoding the lines come out as single bytes and no mark is written, though
    // WriteBOM is true. The UTF-16 expectations pass an explicit length because their bytes
    // contain zeros, which would end a plain C string.
    const Case cases[] = {
        {"new list", nullptr, true, true, u"\r\n", std::string("a\r\nb\r\n")},
        {"no trailing break", nullptr, true, false, u"\r\n", std::string("a\r\nb")},
        {"own line break", nullptr, true, true, u"|", std::string("a|b|")},
        {"utf-8 with mark", TEncoding::UTF8(), true, true, u"\n",
         std::string("\xEF\xBB\xBF"
                     "a\nb\n")},
        {"utf-8 without mark", TEncoding::UTF8(), false, true, u"\n", std::string("a\nb\n")},
        {"utf-16 le", TEncoding::Unicode(), true, false, u"\r\n",
         std::string("\xFF\xFE"
                     "a\0\r\0\n\0b\0",
                     10)},
        {"utf-16 be", TEncoding::BigEndianUnicode(), true, false, u"\n",
         std::string("\xFE\xFF\0a\0\n\0b", 8)},
    };
    for (const Case& c : cases) {
        TStringList list;
        list.Add("a");
        list.Add("b");
        list.SetEncoding(c.Encoding);
        list.SetWriteBOM(c.WriteBOM);
        list.SetTrailingLineBreak(c.Trailing);
        list.SetLineBreak(c.LineBreak);
        EXPECT_EQ(Saved(list), c.Expected) << c.Name;
    }
}

TEST(StringListTest, SavesAtTheStreamPosition) {
    TStringList list;
    list.Add("x");
    TMemoryStream stream;
    stream.WriteBuffer("head", 4);
    // The list is written at the stream's current position, 4, after "head", which stays in front.
    list.SaveToStream(stream);
    EXPECT_EQ(std::string(stream.Bytes().begin(), stream.Bytes().end()), "headx\r\n");
}

TEST(StringListTest, TextSplitsAtEveryKindOfLineEnd) {
    struct Case {
        std::u16string Text;
        std::vector<std::u16string> Lines;
    };
    // Each of \r\n, \n and \r ends a line. A \r\n pair counts as one break but \n followed by \r
    // counts as two, so "a\n\r" gives an empty second line. A break at the end adds no empty line,
    // and empty text gives no lines.
    const Case cases[] = {
        {u"a\r\nb\nc\rd\r\n", {u"a", u"b", u"c", u"d"}},
        {u"a\n\nb", {u"a", u"", u"b"}},
        {u"a\n\r", {u"a", u""}},
        {u"\r\n", {u""}},
        {u"", {}},
        {u"last", {u"last"}},
    };
    for (const Case& c : cases) {
        TStringList list;
        list.SetText(c.Text);
        EXPECT_EQ(Lines(list), c.Lines);
    }
}

TEST(StringListTest, OwnLineBreakSplitsOnlyAtItself) {
    TStringList list;
    list.SetLineBreak("||");
    // With an own line break set, SetText splits only at "||", so the \n stays inside a line.
    // Text() then writes the break after every line, rebuilding the original text.
    list.SetText("a||b\nc||");
    EXPECT_EQ(Lines(list), (std::vector<std::u16string>{u"a", u"b\nc"}));
    EXPECT_EQ(list.Text(), "a||b\nc||");
}

TEST(StringListTest, LoadsFilesByTheirByteOrderMark) {
    test::TempDir dir;
    struct Case {
        const char* Name;
        std::string Bytes;
        const TEncoding* Encoding;
        std::vector<std::u16string> Lines;
    };
    const Case cases[] = {
        {"utf8.txt", "\xEF\xBB\xBF\xC3\xA9\r\nz", TEncoding::UTF8(), {u"\u00E9", u"z"}},
        {"le.txt",
         std::string("\xFF\xFE"
                     "a\0\n\0b\0",
                     8),
         TEncoding::Unicode(),
         {u"a", u"b"}},
        {"be.txt",
         std::string("\xFE\xFF\0a\0\r\0b", 8),
         TEncoding::BigEndianUnicode(),
         {u"a", u"b"}},
        {"plain.txt", "p\rq\n", TEncoding::ANSI(), {u"p", u"q"}},
    };
    for (const Case& c : cases) {
        TStringList list;
        // Set to UTF-8 before each load, so the cases show that the file's mark, or its lack,
        // replaces it: a file without a mark loads as ANSI.
        list.SetEncoding(TEncoding::UTF8());
        list.LoadFromFile(dir.Write(c.Name, c.Bytes));
        EXPECT_EQ(list.Encoding(), c.Encoding) << c.Name;
        EXPECT_EQ(Lines(list), c.Lines) << c.Name;
    }
}

TEST(StringListTest, KeepsTheLoadedEncodingForSaving) {
    test::TempDir dir;
    TStringList list;
    // The encoding found on loading is kept for saving, so the mark comes back and the default
    // trailing \r\n is written as big-endian pairs.
    list.LoadFromFile(dir.Write("be.txt", std::string("\xFE\xFF\0x", 4)));
    EXPECT_EQ(Saved(list), std::string("\xFE\xFF\0x\0\r\0\n", 8));
}

TEST(StringListTest, MissingFileRaises) {
    TStringList list;
    try {
        list.LoadFromFile("/nonexistent/list.txt");
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), "Cannot open file /nonexistent/list.txt");
    }
}

TEST(StringListTest, NameValueLookup) {
    TStringList list;
    list.SetText("plain\r\nWindowClass=TKXR=x\r\nwindowclass=second\r\nEmpty=\r\n=nameless");
    // Names match without regard to case and the first match wins, so 1 and not 2. The value is
    // everything after the first '=', so it keeps "=x".
    EXPECT_EQ(list.IndexOfName("WINDOWCLASS"), 1);
    EXPECT_EQ(list.Values("windowClass"), "TKXR=x");
    EXPECT_EQ(list.Values("Empty"), "");
    EXPECT_EQ(list.Values("missing"), "");
    EXPECT_EQ(list.IndexOfName("missing"), -1);
    // A line without '=' has no name, so asking for its whole text finds nothing.
    EXPECT_EQ(list.IndexOfName("plain"), -1);
    EXPECT_EQ(list.IndexOfName(""), 4);
    EXPECT_EQ(list.Names(0), "");
    EXPECT_EQ(list.Names(1), "WindowClass");
}

TEST(StringListTest, IndexOutOfRangeRaises) {
    TStringList list;
    list.Add("a");
    // Get and Delete take 0 to Count() - 1; Insert also takes Count(), to append, so 2 fails on a
    // one-line list.
    EXPECT_THROW(list.Get(1), EStringListError);
    EXPECT_THROW(list.Delete(-1), EStringListError);
    EXPECT_THROW(list.Insert(2, "x"), EStringListError);
    try {
        list.Get(5);
        FAIL() << "no error";
    } catch (const EStringListError& e) { EXPECT_EQ(e.Message(), "List index out of bounds (5)"); }
    // Inserting at 0 moves "a" to index 1, which Delete then removes.
    list.Insert(0, "first");
    list.Delete(1);
    EXPECT_EQ(Lines(list), std::vector<std::u16string>{u"first"});
}

} // namespace
} // namespace vantrel
