/*
 * Tests the formatting helpers directly, without a console. It covers date rendering from
 * TDateTime day counts, level and type names, JSON and terminal-safe escaping of UTF-8 and UTF-16
 * text, and whole JSON and text lines built from a decoded message. Messages come from the shared
 * worked-example bytes loaded through LoadFromStream, with single bytes changed where a test needs
 * another session or level.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "support/WorkedExample.h"
#include "tools/receiver/Frames.h"
#include "log/format/MessageFormat.h"

using namespace vantrel;
using namespace vantrel::receiver;

namespace {

// Decodes the byte vector into m through a stream view over the bytes.
void Load(TKXRLogMessage& m, const std::vector<std::uint8_t>& bytes) {
    TByteViewStream in(bytes.data(), bytes.size());
    m.LoadFromStream(in);
}

// AppendDateTime returns false for a value it cannot render. "invalid" takes its place, so
// failures compare as text in the case table.
std::string DateText(TDateTime value, char separator = ' ') {
    std::string out;
    return AppendDateTime(out, value, separator) ? out : "invalid";
}

} // namespace

// TDateTime counts days from 1899-12-30, with the fraction as the time of day: 45658.5 is noon on
// 2025-01-01. NaN, infinity and values outside years 1 to 9999 are refused.
TEST(ConsoleDateTime, RendersLocalTimeWithMilliseconds) {
    struct Case {
        TDateTime Value;
        const char* Text;
    };
    const Case cases[] = {
        {45658.5, "2025-01-01 12:00:00.000"},
        {0.0, "1899-12-30 00:00:00.000"},
        {-1.25, "1899-12-29 06:00:00.000"}, // whole days backwards, the time forwards
        {45658.0 + 1.0 / 86400000.0, "2025-01-01 00:00:00.001"},
        {45658.9999999999, "2025-01-02 00:00:00.000"}, // rounds into the next day
        {45351.5, "2024-02-29 12:00:00.000"},
        {45352.58829861111, "2024-03-01 14:07:09.000"},
        {2958465.999, "9999-12-31 23:58:33.600"},
        {-693593.0, "0001-01-01 00:00:00.000"},
        {std::numeric_limits<double>::quiet_NaN(), "invalid"},
        {std::numeric_limits<double>::infinity(), "invalid"},
        {1e300, "invalid"},
        {-700000.0, "invalid"},
        {2958467.0, "invalid"},
    };
    for (const auto& c : cases) EXPECT_EQ(DateText(c.Value), c.Text) << c.Value;
    // The separator replaces the space between date and time; the JSON lines use 'T'.
    EXPECT_EQ(DateText(45658.5, 'T'), "2025-01-01T12:00:00.000");
}

// Only exact built-in level values have names: 201 gives an empty string, as does message type 4.
TEST(ConsoleNames, LevelsAndTypes) {
    EXPECT_EQ(BuiltInLevelName(0), "All");
    EXPECT_EQ(BuiltInLevelName(100), "Trace");
    EXPECT_EQ(BuiltInLevelName(200), "Debug");
    EXPECT_EQ(BuiltInLevelName(500), "Information");
    EXPECT_EQ(BuiltInLevelName(1000), "Warning");
    EXPECT_EQ(BuiltInLevelName(5000), "Error");
    EXPECT_EQ(BuiltInLevelName(10000), "Fatal");
    EXPECT_EQ(BuiltInLevelName(4294967295u), "Off");
    EXPECT_EQ(BuiltInLevelName(201), "");
    EXPECT_EQ(MessageTypeName(0), "control");
    EXPECT_EQ(MessageTypeName(1), "data");
    EXPECT_EQ(MessageTypeName(2), "flow");
    EXPECT_EQ(MessageTypeName(3), "watch");
    EXPECT_EQ(MessageTypeName(4), "");
}

TEST(ConsoleJson, EscapesEveryText) {
    struct Case {
        std::string In;
        const char* Out;
    };
    const Case cases[] = {
        {"plain", R"("plain")"},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"line\nbreak\r\ttab", R"("line\nbreak\r\ttab")"},
        {std::string("nul\0one\x01", 8), R"("nul\u0000one\u0001")"},
        {"\x1b[31m\b\f", R"("\u001b[31m\b\f")"},
        {"Größe \x7f €", R"("Größe \u007f €")"},
        {"csi \xc2\x9b"
         "1m nel \xc2\x85 nbsp \xc2\xa0",
         "\"csi \\u009b1m nel \\u0085 nbsp \xc2\xa0\""},
        {"", R"("")"},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendJsonString(out, c.In);
        EXPECT_EQ(out, c.Out);
    }
}

TEST(ConsoleText, ControlCharactersNeverReachTheTerminal) {
    struct Case {
        std::string In;
        const char* Out;
    };
    const Case cases[] = {
        {"plain Größe", "plain Größe"},
        {"\x1b]0;title\x07", R"(\x1b]0;title\x07)"},
        {"a\nb\rc\td", R"(a\nb\rc\td)"},
        {"del\x7f", R"(del\x7f)"},
        {"c1 \xc2\x85 \xc2\x9b end", R"(c1 \u0085 \u009b end)"},
        {"nbsp \xc2\xa0", "nbsp \xc2\xa0"},
        {"bidi \xe2\x80\xae"
         "evil\xe2\x80\xac \xe2\x81\xa6"
         "iso\xe2\x81\xa9 \xd8\x9c",
         R"(bidi \u202eevil\u202c \u2066iso\u2069 \u061c)"},
        {"line\xe2\x80\xa8"
         "para\xe2\x80\xa9 marks \xe2\x80\x8e\xe2\x80\x8f",
         R"(line\u2028para\u2029 marks \u200e\u200f)"},
        {"other \xe2\x80\x94 \xe2\x80\xa2", "other \xe2\x80\x94 \xe2\x80\xa2"},
    };
    for (const auto& c : cases) {
        std::string out;
        AppendPrintable(out, c.In);
        EXPECT_EQ(out, c.Out);
    }
}

// UTF-16 input is converted to UTF-8, and each unpaired surrogate becomes U+FFFD (EF BF BD). JSON
// escapes only what it must, leaving U+202E and U+2028 as they are, while AppendPrintable escapes
// them.
TEST(ConsoleText, Utf16TextIsWrittenAsUtf8) {
    struct Case {
        std::u16string In;
        const char* Json;
        const char* Printable;
    };
    const Case cases[] = {
        {u"Gr\u00f6\u00dfe \u20ac", "\"Größe €\"", "Größe €"},
        {u"pair \U0001F600", "\"pair \xF0\x9F\x98\x80\"", "pair \xF0\x9F\x98\x80"},
        {u"lone \xD800 high", "\"lone \xEF\xBF\xBD high\"", "lone \xEF\xBF\xBD high"},
        {u"lone \xDC00", "\"lone \xEF\xBF\xBD\"", "lone \xEF\xBF\xBD"},
        {u"end \xD83D", "\"end \xEF\xBF\xBD\"", "end \xEF\xBF\xBD"},
        {u"q\"\\\n\x1b\x85", R"("q\"\\\n\u001b\u0085")", R"(q"\\n\x1b\u0085)"},
        {u"rlo \u202e del \x7f ls \u2028", "\"rlo \u202e del \\u007f ls \u2028\"",
         R"(rlo \u202e del \x7f ls \u2028)"},
    };
    for (const auto& c : cases) {
        std::string json, printable;
        AppendJsonString(json, std::u16string_view(c.In));
        AppendPrintable(printable, std::u16string_view(c.In));
        EXPECT_EQ(json, c.Json);
        EXPECT_EQ(printable, c.Printable);
    }
}

// With the worked example loaded and a received time set, the JSON line has every key in a fixed
// order and ends with a newline. Name and value come from splitting the title at its first '=',
// and 45658.75 renders as 18:00.
TEST(ConsoleJson, LineHasExactlyTheKeysInOrder) {
    TKXRLogMessage m;
    Load(m, test::WorkedExample());
    m.SetDateTimeReceived(45658.75);
    std::string out;
    AppendJsonLine(out, m, nullptr);
    EXPECT_EQ(
        out,
        R"({"type":1,"type_name":"data","subtype":"{D3F85E8A-2834-45CF-B42C-15DB0EFE6027}","subtype_name":"stString",)"
        R"("level":200,"level_name":"Debug","process_id":4660,"thread_id":22136,"sent":"2025-01-01T12:00:00.000",)"
        R"("received":"2025-01-01T18:00:00.000","color":0,"session":"Root","computer":"PC1","user":"user1",)"
        R"("app":"demo.exe","title":"Count=42","name":"Count","value":"42","payload_size":0,"payload_file":null})"
        "\n");
}

// A source location adds file, line and function after payload_file in JSON, and "  [file:line]"
// after the title in text.
TEST(ConsoleJson, SourceLocationKeysAndTextFollowTheTitle) {
    TKXRLogMessage m;
    Load(m, test::WorkedExample());
    m.SetSourceLocation({"src/app.cpp", 42, "int main()"});
    std::string json;
    AppendJsonLine(json, m, nullptr);
    EXPECT_NE(json.find(R"x("payload_file":null,"file":"src/app.cpp","line":42,)x"
                        R"x("function":"int main()"})x"),
              std::string::npos)
        << json;
    std::string text;
    AppendTextLine(text, m, {}, {});
    EXPECT_NE(text.find("Count=42  [src/app.cpp:42]"), std::string::npos) << text;
}

// Each JSON line carries its own message's origin keys; the sequence a, b, a shows that nothing
// carries over from the previous line.
TEST(ConsoleJson, OriginKeysFollowEachMessage) {
    std::vector<std::uint8_t> other = test::WorkedExample();
    other[61] = 'd'; // session "Rood"
    TKXRLogMessage a, b;
    Load(a, test::WorkedExample());
    Load(b, other);
    std::string out;
    for (auto* m : {&a, &b, &a}) AppendJsonLine(out, *m, nullptr);
    const std::string root = R"("session":"Root","computer":"PC1","user":"user1","app":"demo.exe")";
    const std::string rood = R"("session":"Rood","computer":"PC1","user":"user1","app":"demo.exe")";
    const std::size_t first = out.find(root), second = out.find(rood), third = out.rfind(root);
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, second);
    EXPECT_GT(third, second);
}

// An unknown type or subtype gets an empty name, and the subtype GUID is written in braces with
// uppercase hex. A NaN received time becomes null, and the unset level 0 is named All.
TEST(ConsoleJson, TitleWithoutNameUnknownSubtypeAndPayloadFile) {
    TKXRLogMessage m;
    m.SetMessageType(static_cast<TKXRLogMessageType>(9));
    m.MessageSubType().SetAsGUID(
        TGUID{0x01020304, 0x0506, 0x0708, {9, 10, 11, 12, 13, 14, 15, 16}});
    m.SetTitle("a=b=c");
    m.Storage().WriteBuffer("xyz", 3);
    m.SetDateTimeReceived(std::numeric_limits<double>::quiet_NaN());
    const std::string file = "/tmp/p/000001.bin";
    std::string out;
    AppendJsonLine(out, m, &file);
    EXPECT_NE(
        out.find(
            R"("type":9,"type_name":"","subtype":"{01020304-0506-0708-090A-0B0C0D0E0F10}","subtype_name":"",)"
            R"("level":0,"level_name":"All",)"),
        std::string::npos)
        << out;
    EXPECT_NE(out.find(R"("received":null)"), std::string::npos) << out;
    EXPECT_NE(
        out.find(
            R"("title":"a=b=c","name":"a","value":"b=c","payload_size":3,"payload_file":"/tmp/p/000001.bin"})"),
        std::string::npos)
        << out;

    // A title without '=' gives an empty name and the whole title as the value.
    m.SetTitle("bare");
    out.clear();
    AppendJsonLine(out, m, nullptr);
    EXPECT_NE(out.find(R"("title":"bare","name":"","value":"bare")"), std::string::npos) << out;
}

// A text line holds the date, padded level, session, type name, subtype, then the title. In the
// second call the option value 2 adds four spaces before the title, and the last argument is
// appended in parentheses after the payload size.
TEST(ConsoleText, OneLinePerMessage) {
    TKXRLogMessage m;
    Load(m, test::WorkedExample());
    std::string out;
    AppendTextLine(out, m, {}, {});
    EXPECT_EQ(out,
              "2025-01-01 12:00:00.000 Debug       Root data    stString            Count=42\n");

    out.clear();
    AppendTextLine(out, m, {false, 2}, "UTF-8 text: hello");
    EXPECT_EQ(out, "2025-01-01 12:00:00.000 Debug       Root data    stString                "
                   "Count=42  (0 bytes: UTF-8 text: hello)\n");
}

// With colour on, a level below Debug is wrapped in dim and reset codes. A level with no built-in
// name prints its number in the padded level column.
TEST(ConsoleText, ColoursByLevelAndNumbersForOtherLevels) {
    TKXRLogMessage m;
    m.SetTitle("x");
    std::string out;
    AppendTextLine(out, m, {true, 0}, {}); // level 0 ("All") is below Debug: dim
    EXPECT_EQ(out.rfind("\x1b[2m", 0), 0u) << out;
    EXPECT_NE(out.find("\x1b[0m\n"), std::string::npos);

    TKXRLogMessage plain;
    std::vector<std::uint8_t> bytes = test::WorkedExample();
    bytes[50] = 0x39; // level 0x239 = 569: no built-in name
    bytes[51] = 0x02;
    Load(plain, bytes);
    out.clear();
    AppendTextLine(out, plain, {true, 0}, {});
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << "Debug-like levels stay uncoloured";
    EXPECT_NE(out.find(" 569         Root "), std::string::npos) << out;
}

// A rule is 72 characters wide. With a label it is four fill characters, a space, the label, a
// space, then fill for the rest: 4+1+11+1+55 = 72.
TEST(ConsoleText, Rules) {
    std::string out;
    AppendRule(out, '-', {}, false);
    EXPECT_EQ(out, std::string(72, '-') + "\n");
    out.clear();
    AppendRule(out, '=', "log cleared", false);
    EXPECT_EQ(out, "==== log cleared " + std::string(55, '=') + "\n");
}
