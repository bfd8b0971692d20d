// The C++ forms through a real vantrel-console: UTF-8 texts arrive as the same bytes as the
// UnicodeString forms, and a session's source location reaches its JSON lines.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>

#include "e2e/ConsoleProcess.h"
#include <vantrel/log/KXRLog.h>
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>
#include "support/PrivateRuntimeDir.h"
#include "support/TempDir.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

class CxxForms : public testing::Test {
protected:
    CxxForms() {
        Manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
        Manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
    }
    TKXRLogSession& AddSession(const std::string& settings = "") {
        return *static_cast<TKXRLogSession*>(
            Manager.AddSession(ConnectString(Class, Name) + settings));
    }
    PrivateRuntimeDir Dir;
    TempDir Temp;
    std::string Class = "E2E.CxxForms." + std::to_string(::getpid());
    std::string Name = testing::UnitTest::GetInstance()->current_test_info()->name();
    TKXRLogManager Manager;
};

// The frames of a --raw file: a 32-bit little-endian length, then that many message bytes.
std::vector<std::string> RawFrames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> frames;
    for (std::size_t at = 0; at + 4 <= bytes.size();) {
        std::uint32_t size = 0;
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
    const TDateTime when = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0);
    const std::string long200(200, 'l');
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
    };
    // clang-format on
    {
        ConsoleProcess console(Class, Name,
                               {"--raw", raw, "--count", std::to_string(2 * std::size(pairs))});
        TKXRLogSession& session = AddSession();
        for (const auto& [utf8, utf16] : pairs) {
            utf8(session);
            utf16(session);
        }
        ASSERT_TRUE(session.Flush(5000));
        ASSERT_EQ(console.Wait(), 0);
    }
    const auto frames = RawFrames(raw);
    ASSERT_EQ(frames.size(), 2 * std::size(pairs));
    for (std::size_t i = 0; i < frames.size(); i += 2) {
        // The same bytes, apart from the two times (offsets 30 to 45).
        std::string a = frames[i], b = frames[i + 1];
        ASSERT_EQ(a.size(), b.size()) << "pair " << i / 2;
        a.replace(30, 16, 16, '\0');
        b.replace(30, 16, 16, '\0');
        EXPECT_EQ(a, b) << "pair " << i / 2;
    }
}

TEST_F(CxxForms, SourceLocationReachesTheConsoleWhenTheSessionHasItOn) {
    ConsoleProcess console(Class, Name, {"--json"});
    AddSession("|SourceLocation=true").SendString("on", "1");
    const std::uint32_t line = __LINE__ - 1;
    Manager.AddSession(ConnectString(Class, Name));
    static_cast<TKXRLogSession*>(Manager.Sessions().Items(1))->SendString("off", "0");
    auto first = console.ReadLine(), second = console.ReadLine();
    ASSERT_TRUE(first && second);
    if (JsonField(*first, "title") != "on=1") std::swap(first, second);
    EXPECT_EQ(JsonField(*first, "title"), "on=1");
    EXPECT_TRUE(JsonField(*first, "file").value_or("").ends_with("test_cxx_forms.cpp")) << *first;
    EXPECT_EQ(JsonField(*first, "line"), std::to_string(line)) << *first;
    EXPECT_EQ(JsonField(*second, "title"), "off=0");
    EXPECT_EQ(JsonField(*second, "file"), std::nullopt) << *second;
}
