// The C++ forms through a real vantrel-console: UTF-8 texts arrive as the same bytes as the
// UnicodeString forms, and a session's source location reaches its JSON lines.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "e2e/ConsoleProcess.h"
#include <vantrel/log/KXRLog.h>
#include <vantrel/platform/graphics/Bitmap.h>
#include <vantrel/platform/graphics/Canvas.h>
#include <vantrel/platform/graphics/Icon.h>
#include <vantrel/platform/graphics/ImageList.h>
#include <vantrel/platform/graphics/Metafile.h>
#include <vantrel/platform/rtl/Components.h>
#include <vantrel/platform/rtl/StringList.h>
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>
#include "support/PrivateRuntimeDir.h"
#include "support/TempDir.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The session and transport classes are registered with this fixture's own Manager before any
// session is added. Members are built in declaration order, so Class and Name exist before
// Manager, and Manager is destroyed before Temp and Dir.
class CxxForms : public testing::Test {
protected:
    CxxForms() {
        Manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
        Manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
    }
    // Appends settings such as "|SourceLocation=true" to the connect string built from Class and
    // Name. The cast relies on TKXRLogSession being the registered session class.
    TKXRLogSession& AddSession(const std::string& settings = "") {
        return *static_cast<TKXRLogSession*>(
            Manager.AddSession(ConnectString(Class, Name) + settings));
    }
    PrivateRuntimeDir Dir;
    TempDir Temp;
    // The process id in the class keeps test processes that run at the same time from sharing a
    // console.
    std::string Class = "E2E.CxxForms." + std::to_string(::getpid());
    std::string Name = testing::UnitTest::GetInstance()->current_test_info()->name();
    TKXRLogManager Manager;
};

// The frames of a --raw file: a 32-bit little-endian length, then that many message bytes.
std::vector<std::string> RawFrames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> frames;
    // The loop stops once fewer than 4 bytes remain. substr keeps a last frame that is shorter
    // than its length claims, so a cut file shows up as a mismatch.
    for (std::size_t at = 0; at + 4 <= bytes.size();) {
        std::uint32_t size = 0;
        // Builds the length from byte 3 down to byte 0, so the bytes 05 00 00 00 give 5.
        for (int i = 3; i >= 0; --i) size = size << 8 | static_cast<unsigned char>(bytes[at + i]);
        frames.push_back(bytes.substr(at + 4, size));
        at += 4 + size;
    }
    return frames;
}

} // namespace

TEST_F(CxxForms, Utf8FormsArriveAsTheBytesOfTheUnicodeStringForms) {
    const std::string raw = (std::filesystem::path(Temp.Path()) / "frames.raw").string();
    using Call = std::function<void(TKXRLogSession&)>;
    // A fixed time, so both forms of WatchDateTime send the same value.
    const TDateTime when = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0);
    const std::string long200(200, 'l');
    // The "ä" makes the UTF-8 to UTF-16 conversion matter in the SQL pairs.
    const std::string_view sql = "SELECT 'ä' FROM t";
    // A new stream per call: a sent stream is left at its end.
    const auto stream = [] {
        TMemoryStream s;
        // 9 bytes: 3 for "<b>", 2 for the UTF-8 "ä" and 4 for "</b>".
        s.WriteBuffer("<b>ä</b>", 9);
        return s;
    };
    TStringList lines;
    lines.Add("eins");
    lines.Add("zwei");
    TBitmap bitmap(2, 2);
    bitmap.Canvas().SetPixels(1, 0, 0x123456);
    TIcon icon;
    TMetafile metafile;
    TImageList images(2, 2);
    images.Add(bitmap, nullptr);
    const TRect rect{0, 0, 2, 2};
    const HWND noWindow = 12345; // an empty picture: no such window
    TKXRComponent component;
    // SendProperty reads this "Name" in both forms.
    component.SetName("Comp1");
    const std::string file = (std::filesystem::path(Temp.Path()) / "page.html").string();
    // The file read by the three file forms in the table.
    std::ofstream(file) << "<i>x</i>";
    // clang-format off
    const std::pair<Call, Call> pairs[] = {
        {[](auto& s) { s.SendString("Größe", "a=b"); }, [](auto& s) { s.SendString(UnicodeString(u"Größe"), UnicodeString(u"a=b")); }},
        {[&](auto& s) { s.SendString("", long200); }, [&](auto& s) { s.SendString(UnicodeString(), UnicodeString(long200)); }},
        {[](auto& s) { s.WatchString("w", "bad \xFF"); }, [](auto& s) { s.WatchString(UnicodeString(u"w"), UnicodeString(u"bad \xFFFD")); }},
        {[](auto& s) { s.SendInteger("i", -42); }, [](auto& s) { s.SendInteger(UnicodeString(u"i"), -42); }},
        {[](auto& s) { s.SendFloat("f", 0.00001); }, [](auto& s) { s.SendFloat(UnicodeString(u"f"), 0.00001); }},
        {[&](auto& s) { s.WatchDateTime("d", when); }, [&](auto& s) { s.WatchDateTime(UnicodeString(u"d"), when); }},
        {[](auto& s) { s.SendComment("c"); }, [](auto& s) { s.SendComment(UnicodeString(u"c")); }},
        {[](auto& s) { s.SendError("e"); }, [](auto& s) { s.SendError(UnicodeString(u"e")); }},
        {[](auto& s) { s.EnterMethod("TForm1.Create"); }, [](auto& s) { s.EnterMethod(UnicodeString(u"TForm1.Create")); }},
        {[](auto& s) { s.IncCounter("n", 2); }, [](auto& s) { s.IncCounter(UnicodeString(u"n"), 2); }},
        {[](auto& s) { s.Send("{}={}", "x", 1.5); }, [](auto& s) { s.SendString(UnicodeString(u"x"), UnicodeString(u"1.5")); }},
        {[&](auto& s) { s.SendSourceCode("Query", sql, "SQL"); }, [&](auto& s) { s.SendSourceCode(UnicodeString(u"Query"), UnicodeString(sql), UnicodeString(u"SQL")); }},
        {[&](auto& s) { auto m = stream(); s.SendSourceCodeStream(KXRLogLevelError, "S", "HTML", m); }, [&](auto& s) { auto m = stream(); s.SendSourceCodeStream(KXRLogLevelError, UnicodeString(u"S"), UnicodeString(u"HTML"), m); }},
        {[&](auto& s) { s.SendSql(std::string("Q"), sql); }, [&](auto& s) { s.SendSql(UnicodeString(u"Q"), UnicodeString(sql)); }},
        {[](auto& s) { s.SendHtml("Page", "<p>ö</p>"); }, [](auto& s) { s.SendHtml(UnicodeString(u"Page"), UnicodeString(u"<p>ö</p>")); }},
        {[&](auto& s) { auto m = stream(); s.SendHtmlStream("Page", m); }, [&](auto& s) { auto m = stream(); s.SendHtmlStream(UnicodeString(u"Page"), m); }},
        {[&](auto& s) { s.SendStringList("L", lines); }, [&](auto& s) { s.SendStringList(UnicodeString(u"L"), lines); }},
        {[](auto& s) { s.SendBinaryData(KXRLogLevelWarning, "B", "\0\1\2", 3); }, [](auto& s) { s.SendBinaryData(KXRLogLevelWarning, UnicodeString(u"B"), "\0\1\2", 3); }},
        {[&](auto& s) { s.SendBitmap("Bild", bitmap); }, [&](auto& s) { s.SendBitmap(UnicodeString(u"Bild"), bitmap); }},
        {[&](auto& s) { auto m = stream(); s.SendBitmapStream("B", m); }, [&](auto& s) { auto m = stream(); s.SendBitmapStream(UnicodeString(u"B"), m); }},
        {[&](auto& s) { s.SendIcon("I", icon); }, [&](auto& s) { s.SendIcon(UnicodeString(u"I"), icon); }},
        {[&](auto& s) { auto m = stream(); s.SendIconStream("I", m); }, [&](auto& s) { auto m = stream(); s.SendIconStream(UnicodeString(u"I"), m); }},
        {[&](auto& s) { s.SendMetafile("M", metafile); }, [&](auto& s) { s.SendMetafile(UnicodeString(u"M"), metafile); }},
        {[&](auto& s) { auto m = stream(); s.SendMetafileStream("M", m); }, [&](auto& s) { auto m = stream(); s.SendMetafileStream(UnicodeString(u"M"), m); }},
        {[&](auto& s) { s.SendCanvas("C", bitmap.Canvas(), rect); }, [&](auto& s) { s.SendCanvas(UnicodeString(u"C"), bitmap.Canvas(), rect); }},
        {[&](auto& s) { s.SendHDC("H", bitmap.Canvas().Handle(), rect); }, [&](auto& s) { s.SendHDC(UnicodeString(u"H"), bitmap.Canvas().Handle(), rect); }},
        {[&](auto& s) { s.SendScreenShot("W", noWindow); }, [&](auto& s) { s.SendScreenShot(UnicodeString(u"W"), noWindow); }},
        {[&](auto& s) { s.SendImageList("L", &images, 0, 0); }, [&](auto& s) { s.SendImageList(UnicodeString(u"L"), &images, 0, 0); }},
        {[&](auto& s) { s.SendImageList(KXRLogLevelFatal, "L", &images); }, [&](auto& s) { s.SendImageList(KXRLogLevelFatal, UnicodeString(u"L"), &images); }},
        {[](auto& s) { s.SendIf("if", true, "yes"); }, [](auto& s) { s.SendIf(UnicodeString(u"if"), true, UnicodeString(u"yes")); }},
        {[](auto& s) { s.SendIf(KXRLogLevelError, "if", true, 7); }, [](auto& s) { s.SendIf(KXRLogLevelError, UnicodeString(u"if"), true, 7); }},
        {[](auto& s) { s.SendIf("if", true, 2.5); }, [](auto& s) { s.SendIf(UnicodeString(u"if"), true, 2.5); }},
        {[](auto& s) { s.SendIf("if", true, false); }, [](auto& s) { s.SendIf(UnicodeString(u"if"), true, false); }},
        {[](auto& s) { s.SendIfThen("then", false, "yes", "no"); }, [](auto& s) { s.SendIfThen(UnicodeString(u"then"), false, UnicodeString(u"yes"), UnicodeString(u"no")); }},
        {[](auto& s) { s.SendIfThen("then", true, 1, 2); }, [](auto& s) { s.SendIfThen(UnicodeString(u"then"), true, 1, 2); }},
        {[](auto& s) { s.SendIfThen(KXRLogLevelWarning, "then", false, 1.5, 2.5); }, [](auto& s) { s.SendIfThen(KXRLogLevelWarning, UnicodeString(u"then"), false, 1.5, 2.5); }},
        {[](auto& s) { s.SendIfThen("then", true, true, false); }, [](auto& s) { s.SendIfThen(UnicodeString(u"then"), true, true, false); }},
        {[&](auto& s) { s.SendAssigned("p", &bitmap); }, [&](auto& s) { s.SendAssigned(UnicodeString(u"p"), &bitmap); }},
        {[](auto& s) { s.SendLastOSError("os", 2); }, [](auto& s) { s.SendLastOSError(UnicodeString(u"os"), 2); }},
        {[](auto& s) { s.SendHResult(KXRLogLevelFatal, "hr", 13); }, [](auto& s) { s.SendHResult(KXRLogLevelFatal, UnicodeString(u"hr"), 13); }},
        // The operations that read their object or file before the level filter take a literal
        // through their UnicodeString form.
        {[&](auto& s) { s.SendObject("O", &component); }, [&](auto& s) { s.SendObject(UnicodeString(u"O"), &component); }},
        {[&](auto& s) { s.SendProperty("P", &component, "Name"); }, [&](auto& s) { s.SendProperty(UnicodeString(u"P"), &component, UnicodeString(u"Name")); }},
        {[&](auto& s) { s.SendComponentAsText("C", &component); }, [&](auto& s) { s.SendComponentAsText(UnicodeString(u"C"), &component); }},
        {[&](auto& s) { s.SendHtmlFile("F", file); }, [&](auto& s) { s.SendHtmlFile(UnicodeString(u"F"), UnicodeString(file)); }},
        {[&](auto& s) { s.SendSourceCodeFile("F", "HTML", file.c_str()); }, [&](auto& s) { s.SendSourceCodeFile(UnicodeString(u"F"), UnicodeString(u"HTML"), UnicodeString(file)); }},
        {[&](auto& s) { s.SendBitmapFile("F", file); }, [&](auto& s) { s.SendBitmapFile(UnicodeString(u"F"), UnicodeString(file)); }},
    };
    // clang-format on
    {
        // With --raw the console writes each message as a frame to the file, and --count makes it
        // exit after that many messages, here one for each form. The block ends the console before
        // the file is read.
        ConsoleProcess console(Class, Name,
                               {"--raw", raw, "--count", std::to_string(2 * std::size(pairs))});
        TKXRLogSession& session = AddSession();
        // Each pair is sent back to back, so frame 2k holds a UTF-8 form and frame 2k + 1 its
        // UnicodeString form.
        for (const auto& [utf8, utf16] : pairs) {
            utf8(session);
            utf16(session);
        }
        // Everything must reach the console before it can reach its count and exit with 0.
        ASSERT_TRUE(session.Flush(5000));
        ASSERT_EQ(console.Wait(), 0);
    }
    const auto frames = RawFrames(raw);
    ASSERT_EQ(frames.size(), 2 * std::size(pairs));
    for (std::size_t i = 0; i < frames.size(); i += 2) {
        // The same bytes, apart from the two times (offsets 30 to 45).
        std::string a = frames[i], b = frames[i + 1];
        // The sizes are compared before masking, so a length difference is reported as such.
        ASSERT_EQ(a.size(), b.size()) << "pair " << i / 2;
        // Zeroes the 16 bytes from offset 30 in both frames, where the two times differ between
        // the two sends.
        a.replace(30, 16, 16, '\0');
        b.replace(30, 16, 16, '\0');
        EXPECT_EQ(a, b) << "pair " << i / 2;
    }
}

TEST_F(CxxForms, SourceLocationReachesTheConsoleWhenTheSessionHasItOn) {
    ConsoleProcess console(Class, Name, {"--json"});
    TKXRLogSession& on = AddSession("|SourceLocation=true");
    on.SendString("on", "1");
    // __LINE__ - 1 is the line of the SendString call above, so nothing may be put between the two
    // lines.
    const std::uint32_t line = __LINE__ - 1;
    on.SendSql("on", "SELECT 1"); // a message with a payload
    const std::uint32_t payloadLine = __LINE__ - 1;
    // A second session on the same console without SourceLocation. Items(1) is this session, while
    // index 0 is `on`.
    Manager.AddSession(ConnectString(Class, Name));
    static_cast<TKXRLogSession*>(Manager.Sessions().Items(1))->SendString("off", "0");
    std::map<std::string, std::string> byTitle; // the two sessions' lines come in any order
    // Exactly three lines are read: two from `on` and one from the second session. Keying them by
    // title makes their order irrelevant.
    for (int i = 0; i < 3; ++i) {
        const auto read = console.ReadLine();
        ASSERT_TRUE(read);
        byTitle[JsonField(*read, "title").value_or("")] = *read;
    }
    for (const auto& [title, at] : {std::pair{"on=1", line}, std::pair{"on=SQL", payloadLine}}) {
        ASSERT_EQ(byTitle.count(title), 1u) << title;
        const std::string& json = byTitle[title];
        // The file must end with this source file's name, and the line must be that of the call
        // that sent the message.
        EXPECT_TRUE(JsonField(json, "file").value_or("").ends_with("test_cxx_forms.cpp")) << json;
        EXPECT_EQ(JsonField(json, "line"), std::to_string(at)) << json;
    }
    ASSERT_EQ(byTitle.count("off=0"), 1u);
    // The session without the setting must send no "file" field at all, not even an empty one.
    EXPECT_EQ(JsonField(byTitle["off=0"], "file"), std::nullopt) << byTitle["off=0"];
}
