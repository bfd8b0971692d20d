// The demo's value controls and its editor: exact conversions, typing, and the syntax schemes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <Qsci/qscilexer.h>

#include "controls/QyCurrencyEdit.h"
#include "controls/QyIPEdit.h"
#include "demo/SampleFiles.h"
#include "editor/KXREditDocument.h"
#include "editor/KXREditView.h"
#include "editor/KXRSyntaxSchemes.h"
#include <vantrel/platform/rtl/SysUtils.h>
#include "support/TempDir.h"

using namespace vantrel;

// The cases expect exactly four dot-separated decimal octets from 0 to 255. Leading zeros, empty
// octets, spaces and letters all give nullopt.
TEST(IPEdit, ParsesFourDecimalOctets) {
    struct TCase {
        const char* Text;
        std::optional<TIPOctets> Octets;
    };
    const TCase cases[] = {
        {"0.0.0.0", TIPOctets{0, 0, 0, 0}},
        {"192.168.0.1", TIPOctets{192, 168, 0, 1}},
        {"10.0.0.255", TIPOctets{10, 0, 0, 255}},
        {"255.255.255.255", TIPOctets{255, 255, 255, 255}},
        {"256.0.0.0", std::nullopt},
        {"1.2.3", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"01.2.3.4", std::nullopt},
        {"1..3.4", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"a.b.c.d", std::nullopt},
    };
    // Streaming the text into the failure message names the case that failed.
    for (const TCase& c : cases) EXPECT_EQ(TQyIPEdit::ParseIPString(c.Text), c.Octets) << c.Text;
    EXPECT_EQ(TQyIPEdit::FormatIPString({10, 0, 0, 255}), "10.0.0.255");
}

TEST(IPEdit, ReadsOctetsByPosition) {
    TQyIPEdit edit;
    // A new edit reads as all zeros.
    EXPECT_EQ(edit.IPString(), "0.0.0.0");
    ASSERT_TRUE(edit.SetIPString("192.168.7.1"));
    EXPECT_EQ(edit.Octet(1), 192);
    EXPECT_EQ(edit.Octet(2), 168);
    EXPECT_EQ(edit.Octet(3), 7);
    EXPECT_EQ(edit.Octet(4), 1);
    // Octets are numbered from 1 to 4, so 0 and 5 are out of range.
    EXPECT_THROW(edit.Octet(0), std::out_of_range);
    EXPECT_THROW(edit.Octet(5), std::out_of_range);
    EXPECT_FALSE(edit.SetIPString("300.1.1.1"));
    // A refused SetIPString leaves the previous address in place.
    EXPECT_EQ(edit.IPString(), "192.168.7.1");
}

TEST(IPEdit, TypingMovesFromOctetToOctetAndRefusesWhatIsNoOctet) {
    TQyIPEdit edit;
    edit.show();
    edit.activateWindow();
    // Key clicks go to the focused widget, so the window must be active before typing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&edit));
    auto* first = edit.findChild<QLineEdit*>("octet1");
    first->setFocus();
    // Selecting all means the first keystroke replaces the field's content.
    first->selectAll();
    // The dot and a third digit both go on to the next octet; "9" after "25" would exceed 255.
    for (const char c : std::string("172.16.254.259"))
        QTest::keyClick(QApplication::focusWidget(), c);
    EXPECT_EQ(edit.IPString(), "172.16.254.25");
    // An emptied octet counts as 0.
    first->clear();
    // Clearing the field makes the octet read as 0, not fail.
    EXPECT_EQ(edit.Octet(1), 0);
}

// Currency amounts are written by the process-wide format settings of a real locale, restored
// after each test: "C" ("." decimals, no grouping) unless a test names another.
class CurrencyEdit : public ::testing::Test {
protected:
    // The "C" locale gives "." for decimals and no grouping, so the expected texts hold whatever
    // the machine's locale is.
    void SetUp() override { UseLocale("C"); }
    // FormatSettings is process-wide, so restoring it keeps one test's locale from leaking into
    // the next.
    void TearDown() override { FormatSettings() = FSaved; }
    static void UseLocale(const char* AName) { FormatSettings() = GetLocaleFormatSettings(AName); }

private:
    // This is captured when the fixture is constructed, before SetUp changes the settings.
    TFormatSettings FSaved = FormatSettings();
};

TEST_F(CurrencyEdit, ConvertsTextToTheExactScaledValue) {
    struct TCase {
        const char* Text;
        std::optional<std::int64_t> Value;
    };
    // Values are scaled by 10000: "12.34" gives 123400 and "0.0001" gives 1. The int64 limits are
    // the largest and smallest accepted amounts. One past them, more than four decimals,
    // exponents, a lone sign or dot, symbols and leading spaces all give nullopt.
    const TCase cases[] = {
        {"12.34", 123400},
        {"-12.34", -123400},
        {"0", 0},
        {"0.0001", 1},
        {"-0.0001", -1},
        {".5", 5000},
        {"12.", 120000},
        {"0.1", 1000},
        {"922337203685477.5807", std::numeric_limits<std::int64_t>::max()},
        {"-922337203685477.5808", std::numeric_limits<std::int64_t>::min()},
        {"922337203685477.5808", std::nullopt},
        {"-922337203685477.5809", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"12.34567", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {".", std::nullopt},
        {"1e3", std::nullopt},
        {"$12", std::nullopt},
        {" 1", std::nullopt},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TQyCurrencyEdit::TextToCurrency(c.Text), c.Value) << c.Text;
}

// Trailing zeros are cut down to two decimals at least, and up to four are shown. 123400 is
// "12.34", 123456 is "12.3456" and -5000 is "-0.50".
TEST_F(CurrencyEdit, ShowsTwoToFourDecimals) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0.00"},
        {123400, "12.34"},
        {-123400, "-12.34"},
        {123456, "12.3456"},
        {1, "0.0001"},
        {-5000, "-0.50"},
        {std::numeric_limits<std::int64_t>::max(), "922337203685477.5807"},
        {std::numeric_limits<std::int64_t>::min(), "-922337203685477.5808"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(TQyCurrencyEdit::CurrencyToText(value), text) << value;
        // Each shown text must parse back to the value it came from.
        EXPECT_EQ(TQyCurrencyEdit::TextToCurrency(text), value) << text;
    }
}

TEST_F(CurrencyEdit, TypedAmountsGiveTheScaledValue) {
    TQyCurrencyEdit edit;
    // The symbol is set, yet none of the text() checks below include it.
    edit.SetCurrencySymbol("$");
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    EXPECT_EQ(edit.Value(), 0);
    struct TCase {
        const char* Typed;
        const char* Shown;
        std::int64_t Value;
    };
    // Characters that cannot continue an amount are refused as they are typed.
    const TCase cases[] = {{"12.34", "12.34", 123400},
                           {"-7.5", "-7.5", -75000},
                           {"1a2b.c3", "12.3", 123000},
                           {"0.12345", "0.1234", 1234},
                           {"-", "-", 0}};
    // "1a2b.c3" keeps "12.3" (123000) because the letters are refused. In "0.12345" the fifth
    // decimal is refused. A lone "-" is kept but is worth 0.
    for (const TCase& c : cases) {
        edit.clear();
        QTest::keyClicks(&edit, c.Typed);
        EXPECT_EQ(edit.text(), c.Shown) << c.Typed;
        EXPECT_EQ(edit.Value(), c.Value) << c.Typed;
    }
    // SetValue shows the two-to-four-decimal form, not the typed form.
    edit.SetValue(-123400);
    EXPECT_EQ(edit.text(), "-12.34");
    EXPECT_EQ(edit.Value(), -123400);
}

TEST_F(CurrencyEdit, FollowsTheSeparatorsOfTheLocale) {
    UseLocale("de_DE.UTF-8");
    // This stops the test if the locale did not give "," as its decimal separator.
    ASSERT_EQ(FormatSettings().DecimalSeparator, ",") << "locale de_DE.UTF-8 not installed";
    // Groups of three are joined with ".": 12345000 / 10000 = 1234.5, shown as "1.234,50".
    EXPECT_EQ(TQyCurrencyEdit::CurrencyToText(12345000), "1.234,50");
    EXPECT_EQ(TQyCurrencyEdit::CurrencyToText(-12345678901234), "-1.234.567.890,1234");
    EXPECT_EQ(TQyCurrencyEdit::CurrencyToText(5000), "0,50");
    // Grouping is optional on input. "1,2,3" has two decimal separators and is refused.
    for (const char* text : {"1.234,5", "1234,5", "1.234,50"})
        EXPECT_EQ(TQyCurrencyEdit::TextToCurrency(text), 12345000) << text;
    EXPECT_EQ(TQyCurrencyEdit::TextToCurrency("1,2,3"), std::nullopt);

    TQyCurrencyEdit edit;
    edit.SetCurrencySymbol("$");
    edit.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
    // A new edit shows zero in the locale's form.
    EXPECT_EQ(edit.text(), "0,00");
    edit.clear();
    QTest::keyClicks(&edit, "-1234,567");
    EXPECT_EQ(edit.Value(), -12345670);
    // Return ends editing and reformats with grouping: -12345670 is -1234.567, shown as
    // "-1.234,567".
    QTest::keyClick(&edit, Qt::Key_Return); // done: the usual form comes back
    EXPECT_EQ(edit.text(), "-1.234,567");
    EXPECT_EQ(edit.CurrencySymbol(), "$");
}

// Every name the demo uses must be listed and must give a lexer. "cpp" in lower case also gives
// one, while an unknown or empty name gives nullptr.
TEST(SyntaxSchemes, EverySchemeTheDemoNamesExists) {
    const QStringList needed = {"ASP_JS",     "ASP_VB", "C",    "CPP", "CSS",    "HTML",
                                "JavaScript", "Lua",    "Perl", "PHP", "Python", "Rexx",
                                "SQL",        "TCL",    "Text", "VB",  "XML"};
    for (const QString& name : needed) {
        EXPECT_TRUE(KXRSyntaxSchemeNames().contains(name)) << name.toStdString();
        EXPECT_NE(KXRCreateSchemeLexer(name), nullptr) << name.toStdString();
    }
    EXPECT_NE(KXRCreateSchemeLexer("cpp"), nullptr);
    EXPECT_EQ(KXRCreateSchemeLexer("Pascal"), nullptr);
    EXPECT_EQ(KXRCreateSchemeLexer(""), nullptr);
}

TEST(SyntaxSchemes, AnUnknownNameRaisesAndKeepsTheActiveScheme) {
    TKXREditView view;
    TKXREditDocument doc;
    view.SetDocument(&doc);
    doc.SetText("int x;");
    doc.SetActiveSyntaxScheme("CPP");
    QsciLexer* cpp = doc.Lexer();
    ASSERT_NE(cpp, nullptr);
    EXPECT_EQ(view.lexer(), cpp);

    // The text changes before the failing call, so the checks below also show that the failure
    // leaves the view's text alone.
    doc.SetText("archive");
    try {
        doc.SetActiveSyntaxScheme("x");
        FAIL() << "no error raised";
    } catch (const EKXRSyntaxSchemeError& e) {
        EXPECT_EQ(e.Message(), "Can't find syntax scheme by name: x");
    }
    EXPECT_EQ(doc.ActiveSyntaxScheme(), "CPP");
    EXPECT_EQ(doc.Lexer(), cpp);
    EXPECT_EQ(view.text(), "archive");

    // An empty name is no error: it clears the lexer on both the document and the view.
    doc.SetActiveSyntaxScheme("");
    EXPECT_EQ(doc.Lexer(), nullptr);
    EXPECT_EQ(view.lexer(), nullptr);
}

TEST(SyntaxSchemes, KeywordLexersStyleTheirLanguage) {
    TKXREditView view;
    view.resize(400, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    TKXREditDocument doc;
    view.SetDocument(&doc);
    struct TCase {
        const char* Scheme;
        const char* Text;
        const char* Word;
        int Style;
    };
    // Styles: 1 comment, 2 keyword, 3 string, 4 number.
    const TCase cases[] = {
        {"Rexx", "/* one\n two */ say 'hi' 42", "two", 1},
        {"Rexx", "/* one\n two */ say 'hi' 42", "say", 2},
        {"Rexx", "/* one\n two */ say 'hi' 42", "hi", 3},
        {"Rexx", "/* one\n two */ say 'hi' 42", "42", 4},
        {"VB", "Dim x As String ' note", "Dim", 2},
        {"VB", "Dim x As String ' note", "note", 1},
        {"VB", "REM all of it\nx = \"s\"", "all", 1},
        {"VB", "REM all of it\nx = \"s\"", "s\"", 3},
        {"Text", "Dim say 'hi'", "Dim", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.Scheme) + ": " + c.Word);
        doc.SetText(c.Text);
        doc.SetActiveSyntaxScheme(c.Scheme);
        // This is the first occurrence of the word as a byte offset, which matches Scintilla
        // positions for these ASCII texts.
        const int position = static_cast<int>(QByteArray(c.Text).indexOf(c.Word));
        // Colourising from 0 to -1 styles the whole text at once, so the style read next does not
        // wait on background styling.
        view.SendScintilla(QsciScintillaBase::SCI_COLOURISE, 0, -1);
        EXPECT_EQ(view.SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, position), c.Style);
    }
}

TEST(SampleFolder, HoldsOneReadableSamplePerScheme) {
    const char* source = std::getenv("VANTREL_SOURCE_DIR");
    // The samples are found through this variable, which must point at the source tree.
    ASSERT_NE(source, nullptr);
    TStringList files;
    ListFolder(UnicodeString(source) + "/demo/samples/test_languages", false, files, "*.*");
    QStringList schemes;
    TKXREditDocument doc;
    for (int i = 0; i < files.Count(); ++i) {
        // The scheme comes from the sample's file name, e.g. "Python.py" gives "Python".
        const UnicodeString scheme = SampleSchemeName(SampleFileName(files[i]));
        schemes << QString::fromStdU16String(scheme.u16());
        TStringList lines;
        lines.LoadFromFile(files[i]);
        EXPECT_GT(lines.Count(), 0) << files[i].ToUtf8();
        EXPECT_NO_THROW(doc.SetActiveSyntaxScheme(QString::fromStdU16String(scheme.u16())))
            << files[i].ToUtf8();
    }
    QStringList names = KXRSyntaxSchemeNames();
    // Both lists are sorted the same way and compared. This requires one sample per listed scheme
    // and no sample naming an unlisted one.
    schemes.sort(Qt::CaseInsensitive);
    names.sort(Qt::CaseInsensitive);
    EXPECT_EQ(schemes, names);
}

TEST(SampleFolder, NamesAndMasks) {
    EXPECT_EQ(SampleFileName("test_languages/Python.py"), "Python.py");
    EXPECT_EQ(SampleFileName("Python.py"), "Python.py");
    // The scheme is the name before its first dot, so "x.tar.gz" gives "x". A name without a dot
    // or starting with one gives "", and a trailing dot is dropped.
    const std::pair<const char*, const char*> schemes[] = {{"x.tar.gz", "x"},
                                                           {"README", ""},
                                                           {".hidden", ""},
                                                           {"Python.py", "Python"},
                                                           {"CPP.", "CPP"}};
    for (const auto& [file, scheme] : schemes) EXPECT_EQ(SampleSchemeName(file), scheme) << file;
    // "*.*" also matches names without a dot, and "?" stands for exactly one character.
    const std::tuple<const char*, const char*, bool> masks[] = {
        {"README", "*.*", true}, {".hidden", "*.*", true}, {"a.b.c", "*.*", true},
        {"x", "*", true},        {"C.c", "*.c", true},     {"C.cpp", "*.c", false},
        {"C.c", "?.c", true},    {"CC.c", "?.c", false},   {"abc", "a*c", true},
        {"abd", "a*c", false},
    };
    for (const auto& [name, mask, matches] : masks)
        EXPECT_EQ(MatchesMask(name, mask), matches) << name << " " << mask;
    // Each UTF-16 unit counts two bytes, so the 9 units give 18. For "ab\0cd" the result is 4, so
    // counting stops at the NUL; the explicit length 5 keeps the "cd" in the string.
    EXPECT_EQ(BinaryPayloadSize(u"a\r\nb\r\nc\r\n"), 18);
    EXPECT_EQ(BinaryPayloadSize(std::u16string(u"ab\0cd", 5)), 4);
    EXPECT_EQ(BinaryPayloadSize(u""), 0);
}

TEST(SampleFolder, ListsRecursivelyWhenAsked) {
    const test::TempDir temp;
    const std::filesystem::path dir = temp.Path();
    std::filesystem::create_directories(dir / "sub");
    std::ofstream(dir / "a.txt") << "a";
    std::ofstream(dir / "sub" / "b.txt") << "b";
    TStringList flat, deep;
    // The flat listing is given a trailing slash and the deep one none; both must yield paths
    // without a doubled slash.
    ListFolder(UnicodeString(dir.string()) + "/", false, flat, "*.*");
    ListFolder(UnicodeString(dir.string()), true, deep, "*.*");
    std::vector<std::string> f, d;
    for (int i = 0; i < flat.Count(); ++i) f.push_back(flat[i].ToUtf8());
    for (int i = 0; i < deep.Count(); ++i) d.push_back(deep[i].ToUtf8());
    std::ranges::sort(f);
    std::ranges::sort(d);
    // A flat listing includes the folder "sub" itself, while the recursive one lists its files
    // instead.
    EXPECT_EQ(f, (std::vector<std::string>{dir.string() + "/a.txt", dir.string() + "/sub"}));
    EXPECT_EQ(d, (std::vector<std::string>{dir.string() + "/a.txt", dir.string() + "/sub/b.txt"}));
    TStringList none;
    // A missing folder gives an empty list rather than an error.
    ListFolder(UnicodeString(dir.string()) + "/missing", false, none, "*.*");
    EXPECT_EQ(none.Count(), 0);
}
