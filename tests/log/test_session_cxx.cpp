// The C++ forms of the general session: checked formats, UTF-8 texts taken as they are,
// integers of every width, nested exceptions and levels named in text.
#include <climits>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "SessionTest.h"
#include "platform/SettingsFixture.h"
#include <vantrel/platform/graphics/Bitmap.h>
#include <vantrel/platform/graphics/Canvas.h>

namespace vantrel {

/// Counts how often it is formatted.
struct TCounted {
    // Points at the counter the formatter increments on each formatting.
    int* Formatted;
};

} // namespace vantrel

// Formats the count after incrementing it, so the first formatting prints 1 and a skipped one
// leaves the counter unchanged.
template <> struct fmt::formatter<vantrel::TCounted> : fmt::formatter<int> {
    auto format(const vantrel::TCounted& c, fmt::format_context& ctx) const {
        return fmt::formatter<int>::format(++*c.Formatted, ctx);
    }
};

namespace vantrel {
namespace {

using CxxSessionTest = test::BasicSessionTest<test::GermanSettingsTest>;

struct Expected {
    const char* Title;
    TKXRLogMessageType Type;
    // The level as a number: 200 for calls without a level, 1000 for Warning, 5000 for Error and
    // 100 for Trace in the rows below.
    std::uint32_t Level;
};

// Every form checked through this helper sends text, so the subtype is always stString.
void ExpectMessage(const TKXRLogMessage& m, const Expected& e, const char* what) {
    // Titles compare as UTF-8, so the expected values can be plain string literals.
    EXPECT_EQ(m.Title().ToUtf8(), e.Title) << what;
    EXPECT_EQ(m.MessageType(), e.Type) << what;
    EXPECT_TRUE(m.MessageSubType().Equal(stString)) << what;
    EXPECT_EQ(m.LogLevel(), e.Level) << what;
}

TEST_F(CxxSessionTest, FormatsEveryForm) {
    const std::string long150(150, 'x');
    // A non-ASCII name shows that UTF-16 text reaches the title unchanged.
    const UnicodeString wide = u"Größe";
    struct Case {
        const char* What;
        std::function<void(TKXRLogSession&)> Call;
        Expected Want;
    };
    // clang-format off
    const Case cases[] = {
        {"no name", [](auto& s) { s.Send("{} items in {:.1f} s", 3, 1.25); }, {"3 items in 1.2 s", mtDataMessage, 200}},
        {"with level", [](auto& s) { s.Send(KXRLogLevelWarning, "{:>5}|{:<3}|", "ab", 7); }, {"   ab|7  |", mtDataMessage, 1000}},
        {"named", [](auto& s) { s.SendFormatted("Count", "{:#x}", 255); }, {"Count=0xff", mtDataMessage, 200}},
        {"named, level", [](auto& s) { s.SendFormatted(KXRLogLevelError, std::string("N"), "{}", true); }, {"N=true", mtDataMessage, 5000}},
        {"UTF-16 name", [&](auto& s) { s.SendFormatted(wide, "{}", 1); }, {"Größe=1", mtDataMessage, 200}},
        {"u\"\" name", [](auto& s) { s.SendFormatted(u"Ä", "{}", 2); }, {"Ä=2", mtDataMessage, 200}},
        {"UnicodeString argument", [&](auto& s) { s.Send("[{:>7}]", wide); }, {"[  Größe]", mtDataMessage, 200}},
        {"no argument", [](auto& s) { s.Send("{{}} 100%"); }, {"{} 100%", mtDataMessage, 200}},
        {"longer than a record", [&](auto& s) { s.Send("{}", long150); }, {long150.c_str(), mtDataMessage, 200}},
        {"watch", [](auto& s) { s.WatchFormatted("W", "{:.3}", 3.14159); }, {"W=3.14", mtWatchMessage, 200}},
        {"watch, level", [](auto& s) { s.WatchFormatted(KXRLogLevelTrace, "W", "{}-{}", 'a', -1); }, {"W=a--1", mtWatchMessage, 100}},
    };
    // clang-format on
    for (const Case& c : cases) {
        // In the rows above, {:.1f} of 1.25 gives 1.2 and {:.3} of 3.14159 gives 3.14, with '.' as
        // the point under this fixture. {{}} with no arguments prints literal braces, and 150
        // characters arrive whole despite exceeding one record.
        Clear();
        c.Call(Session());
        ExpectMessage(Single(), c.Want, c.What);
    }
}

// Numbers, characters and booleans are copied and formatted on the delivery thread; the text
// is the one formatting at the call gives.
static_assert(TKXRLaterFormat<int, double>::Possible);
// A long double alone fits the room for later formatting.
static_assert(TKXRLaterFormat<long double>::Possible);
static_assert(!TKXRLaterFormat<double, double, double>::Possible); // more than the room
// A text pointer rules later formatting out, so such calls format at once.
static_assert(!TKXRLaterFormat<const char*>::Possible);

TEST_F(CxxSessionTest, FormatsCopiedNumbersOnTheDeliveryThread) {
    int n = 3;
    double seconds = 1.25;
    // n and seconds are copied into the message at this call.
    Session().Send("{} items in {:.1f} s", n, seconds);
    n = 4; // the message has its own copy
    // Four small arguments of mixed kinds: a char, a bool, a long long and a float give
    // "ctrue-72.5".
    Session().SendFormatted("Mixed", "{}{}{}{}", 'c', true, -7LL, 2.5f);
    Session().WatchFormatted(u"W", "{:>6.2f}", 3.14159L);
    // The -1 width is known only at run time; the test checks only that the title starts with '['.
    Session().Send("{:{}}", 1, -1); // a width the format cannot check
    Session().Send("{:.3f}|{:.3f}|{:.3f}", 1.0, 2.0, 3.0); // formatted at the call
    Session().SetFiltered(true); // the user filter sees the text
    // n is 4 by now, and the filter receives the finished text.
    Session().Send("{}", n);
    const auto& m = Messages();
    // Six sends, all at the default level, which nothing here blocks.
    ASSERT_EQ(m.size(), 6u);
    EXPECT_EQ(m[0]->Title(), "3 items in 1.2 s");
    EXPECT_EQ(m[1]->Title(), "Mixed=ctrue-72.5");
    EXPECT_EQ(m[2]->Title(), "W=  3.14");
    EXPECT_EQ(m[2]->MessageType(), mtWatchMessage);
    EXPECT_EQ(m[3]->Title().ToUtf8().front(), '[');
    EXPECT_EQ(m[4]->Title(), "1.000|2.000|3.000");
    EXPECT_EQ(m[5]->Title(), "4");
}

TEST_F(CxxSessionTest, FormatsNothingBelowTheLevel) {
    int formatted = 0;
    // Allowing only Warning and above blocks the default level, Information and Debug.
    Session().SetAllowLogLevel(KXRLogLevelWarning);
    Session().Send("{}", TCounted{&formatted});
    Session().Send(KXRLogLevelInformation, "{}", TCounted{&formatted});
    Session().SendFormatted("n", "{}", TCounted{&formatted});
    Session().WatchFormatted(KXRLogLevelDebug, "n", "{}", TCounted{&formatted});
    // Zero shows that the four blocked calls never formatted their argument.
    EXPECT_EQ(formatted, 0);
    Session().Send(KXRLogLevelWarning, "{}", TCounted{&formatted});
    // The one allowed call formats once, and the counter's new value, 1, is also the title.
    EXPECT_EQ(formatted, 1);
    EXPECT_EQ(Single().Title(), "1");
}

// Each literal form against the UnicodeString form of the same call: the same message.
TEST_F(CxxSessionTest, Utf8TextsGiveTheMessagesOfTheUnicodeStringForms) {
    // A fixed date and time, so both forms of each date and time call send identical text.
    const TDateTime when = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0);
    const std::string name = "Größe";
    const std::string_view view = "a=b";
    // A null pointer must read as empty text, like an empty UnicodeString.
    const char* none = nullptr;
    const std::string record140 = std::string(138, 'r') + "=é"; // 140 bytes: a record's room
    // One byte longer than record140, so it lies just past a record's room.
    const std::string record141 = std::string(139, 'r') + "=é";
    using Call = std::function<void(TKXRLogSession&)>;
    struct Pair {
        const char* What;
        Call Utf8;
        Call Utf16;
    };
    const UnicodeString N = u"Größe";
    // clang-format off
    const Pair pairs[] = {
        {"SendString", [&](auto& s) { s.SendString(name, view); }, [&](auto& s) { s.SendString(N, UnicodeString(u"a=b")); }},
        {"SendString, level", [&](auto& s) { s.SendString(KXRLogLevelError, "", "bare"); }, [&](auto& s) { s.SendString(KXRLogLevelError, UnicodeString(), UnicodeString(u"bare")); }},
        {"SendString, null", [&](auto& s) { s.SendString("n", none); }, [&](auto& s) { s.SendString(UnicodeString(u"n"), UnicodeString()); }},
        {"SendString, ill-formed", [&](auto& s) { s.SendString("n", "a\xC3(\xFF"); }, [&](auto& s) { s.SendString(UnicodeString(u"n"), UnicodeString(u"a\xFFFD(\xFFFD")); }},
        {"SendString, 140 bytes", [&](auto& s) { s.SendString("", record140); }, [&](auto& s) { s.SendString(UnicodeString(), UnicodeString(record140)); }},
        {"SendString, 141 bytes", [&](auto& s) { s.SendString("", record141); }, [&](auto& s) { s.SendString(UnicodeString(), UnicodeString(record141)); }},
        {"WatchString", [&](auto& s) { s.WatchString(KXRLogLevelTrace, "w", "1"); }, [&](auto& s) { s.WatchString(KXRLogLevelTrace, UnicodeString(u"w"), UnicodeString(u"1")); }},
        {"SendFloat", [&](auto& s) { s.SendFloat(name, 2.0 / 3.0); }, [&](auto& s) { s.SendFloat(N, 2.0 / 3.0); }},
        {"SendCurrency", [&](auto& s) { s.SendCurrency(KXRLogLevelFatal, "C", Currency{12345000}); }, [&](auto& s) { s.SendCurrency(KXRLogLevelFatal, UnicodeString(u"C"), Currency{12345000}); }},
        {"SendBoolean", [&](auto& s) { s.SendBoolean("B", true); }, [&](auto& s) { s.SendBoolean(UnicodeString(u"B"), true); }},
        {"SendDate", [&](auto& s) { s.SendDate("D", when); }, [&](auto& s) { s.SendDate(UnicodeString(u"D"), when); }},
        {"SendTime", [&](auto& s) { s.SendTime("T", when); }, [&](auto& s) { s.SendTime(UnicodeString(u"T"), when); }},
        {"SendDateTime", [&](auto& s) { s.SendDateTime("DT", when); }, [&](auto& s) { s.SendDateTime(UnicodeString(u"DT"), when); }},
        {"SendPointer", [&](auto& s) { s.SendPointer("P", nullptr); }, [&](auto& s) { s.SendPointer(UnicodeString(u"P"), nullptr); }},
        {"SendPoint", [&](auto& s) { s.SendPoint("Pt", TPoint{-1, 2}); }, [&](auto& s) { s.SendPoint(UnicodeString(u"Pt"), TPoint{-1, 2}); }},
        {"SendRect", [&](auto& s) { s.SendRect("R", TRect{1, 2, 3, 4}); }, [&](auto& s) { s.SendRect(UnicodeString(u"R"), TRect{1, 2, 3, 4}); }},
        {"SendInteger", [&](auto& s) { s.SendInteger("I", -7); }, [&](auto& s) { s.SendInteger(UnicodeString(u"I"), -7); }},
        {"WatchFloat", [&](auto& s) { s.WatchFloat("F", 1e15); }, [&](auto& s) { s.WatchFloat(UnicodeString(u"F"), 1e15); }},
        {"WatchCurrency", [&](auto& s) { s.WatchCurrency("C", Currency{-5000}); }, [&](auto& s) { s.WatchCurrency(UnicodeString(u"C"), Currency{-5000}); }},
        {"WatchBoolean", [&](auto& s) { s.WatchBoolean("B", false); }, [&](auto& s) { s.WatchBoolean(UnicodeString(u"B"), false); }},
        {"WatchDate", [&](auto& s) { s.WatchDate("D", when); }, [&](auto& s) { s.WatchDate(UnicodeString(u"D"), when); }},
        {"WatchTime", [&](auto& s) { s.WatchTime("T", when); }, [&](auto& s) { s.WatchTime(UnicodeString(u"T"), when); }},
        {"WatchDateTime", [&](auto& s) { s.WatchDateTime("DT", when); }, [&](auto& s) { s.WatchDateTime(UnicodeString(u"DT"), when); }},
        {"WatchInteger", [&](auto& s) { s.WatchInteger("I", 42); }, [&](auto& s) { s.WatchInteger(UnicodeString(u"I"), 42); }},
        {"SendComment", [&](auto& s) { s.SendComment(name); }, [&](auto& s) { s.SendComment(N); }},
        {"SendWarning", [&](auto& s) { s.SendWarning("w"); }, [&](auto& s) { s.SendWarning(UnicodeString(u"w")); }},
        {"SendError", [&](auto& s) { s.SendError("e"); }, [&](auto& s) { s.SendError(UnicodeString(u"e")); }},
        {"SendFatal", [&](auto& s) { s.SendFatal("f"); }, [&](auto& s) { s.SendFatal(UnicodeString(u"f")); }},
        {"EnterMethod", [&](auto& s) { s.EnterMethod("TForm1.Create"); }, [&](auto& s) { s.EnterMethod(UnicodeString(u"TForm1.Create")); }},
        {"LeaveMethod", [&](auto& s) { s.LeaveMethod(KXRLogLevelWarning, "M"); }, [&](auto& s) { s.LeaveMethod(KXRLogLevelWarning, UnicodeString(u"M")); }},
        {"EnterProcess", [&](auto& s) { s.EnterProcess("P"); }, [&](auto& s) { s.EnterProcess(UnicodeString(u"P")); }},
        {"LeaveProcess", [&](auto& s) { s.LeaveProcess("P"); }, [&](auto& s) { s.LeaveProcess(UnicodeString(u"P")); }},
        {"EnterThread", [&](auto& s) { s.EnterThread("T"); }, [&](auto& s) { s.EnterThread(UnicodeString(u"T")); }},
        {"LeaveThread", [&](auto& s) { s.LeaveThread("T"); }, [&](auto& s) { s.LeaveThread(UnicodeString(u"T")); }},
        {"TimeMark", [&](auto& s) { s.TimeMark("M"); }, [&](auto& s) { s.TimeMark(UnicodeString(u"M")); }},
        {"CreateCounter", [&](auto& s) { s.CreateCounter("C"); }, [&](auto& s) { s.CreateCounter(UnicodeString(u"C")); }},
        {"DeleteCounter", [&](auto& s) { s.DeleteCounter("C"); }, [&](auto& s) { s.DeleteCounter(UnicodeString(u"C")); }},
        {"TouchCounter", [&](auto& s) { s.TouchCounter("C"); }, [&](auto& s) { s.TouchCounter(UnicodeString(u"C")); }},
        {"ReleaseCounter", [&](auto& s) { s.ReleaseCounter("C"); }, [&](auto& s) { s.ReleaseCounter(UnicodeString(u"C")); }},
        {"IncCounter", [&](auto& s) { s.IncCounter("C", 3); }, [&](auto& s) { s.IncCounter(UnicodeString(u"C"), 3); }},
        {"DecCounter", [&](auto& s) { s.DecCounter(KXRLogLevelError, "C", 3); }, [&](auto& s) { s.DecCounter(KXRLogLevelError, UnicodeString(u"C"), 3); }},
        {"SendIf", [&](auto& s) { s.SendIf(name, true, view); }, [&](auto& s) { s.SendIf(N, true, UnicodeString(u"a=b")); }},
        {"SendIf, integer", [&](auto& s) { s.SendIf(KXRLogLevelError, "i", true, 5); }, [&](auto& s) { s.SendIf(KXRLogLevelError, UnicodeString(u"i"), true, 5); }},
        {"SendIf, float", [&](auto& s) { s.SendIf("f", true, 0.5); }, [&](auto& s) { s.SendIf(UnicodeString(u"f"), true, 0.5); }},
        {"SendIf, boolean", [&](auto& s) { s.SendIf("b", true, true); }, [&](auto& s) { s.SendIf(UnicodeString(u"b"), true, true); }},
        {"SendIfThen", [&](auto& s) { s.SendIfThen("t", false, "yes", "no"); }, [&](auto& s) { s.SendIfThen(UnicodeString(u"t"), false, UnicodeString(u"yes"), UnicodeString(u"no")); }},
        {"SendIfThen, integer", [&](auto& s) { s.SendIfThen("t", true, 1, 2); }, [&](auto& s) { s.SendIfThen(UnicodeString(u"t"), true, 1, 2); }},
        {"SendAssigned", [&](auto& s) { s.SendAssigned(KXRLogLevelFatal, name, &s); }, [&](auto& s) { s.SendAssigned(KXRLogLevelFatal, N, &s); }},
        {"SendLastOSError", [&](auto& s) { s.SendLastOSError("os", 2); }, [&](auto& s) { s.SendLastOSError(UnicodeString(u"os"), 2); }},
        {"SendHResult", [&](auto& s) { s.SendHResult(KXRLogLevelWarning, "hr", 13); }, [&](auto& s) { s.SendHResult(KXRLogLevelWarning, UnicodeString(u"hr"), 13); }},
    };
    // clang-format on
    // Records, messages filled in place, and messages made whole for the user filter.
    for (const bool filtered : {false, true}) {
        Session().SetFiltered(filtered);
        for (const Pair& p : pairs) {
            Clear();
            // The colour set here applies only to the next message: the UTF-8 call takes it, and
            // the UTF-16 call afterwards finds it reset to 0.
            Session().SetBackgroundColor(0x123456);
            // In the ill-formed row, 0xC3 before '(' and the lone 0xFF each become one U+FFFD,
            // matching the UTF-16 text.
            p.Utf8(Session());
            // Sent second, so any difference in title, type, subtype or level comes from the UTF-8
            // path.
            p.Utf16(Session());
            const auto& m = Messages();
            ASSERT_EQ(m.size(), 2u) << p.What;
            // The first title is printed in UTF-8 to show where the two forms part.
            EXPECT_EQ(m[0]->Title(), m[1]->Title()) << p.What << " " << m[0]->Title().ToUtf8();
            EXPECT_EQ(m[0]->MessageType(), m[1]->MessageType()) << p.What;
            EXPECT_TRUE(m[0]->MessageSubType().Equal(m[1]->MessageSubType().AsGUID())) << p.What;
            EXPECT_EQ(m[0]->LogLevel(), m[1]->LogLevel()) << p.What;
            EXPECT_EQ(m[0]->BackgroundColor(), 0x123456u) << p.What;
            EXPECT_EQ(m[1]->BackgroundColor(), 0u) << p.What;
        }
    }
}

TEST_F(CxxSessionTest, Utf8TextsBelowTheLevelSendNothing) {
    // Off lies above every level, so even the Fatal-level calls below send nothing.
    Session().SetAllowLogLevel(KXRLogLevelOff);
    Session().SendString("a", "b");
    Session().SendInteger("i", std::int64_t{1});
    Session().SendWarning("w");
    Session().EnterMethod(KXRLogLevelFatal, "m");
    Session().SendBoolean("b", true);
    Session().SendIf("if", true, "yes");
    Session().SendIfThen(KXRLogLevelFatal, "then", true, 1, 2);
    Session().SendAssigned("p", nullptr);
    Session().SendLastOSError("os");
    Session().SendHResult("hr", 5);
    Session().SendSourceCode("s", "x", "SQL");
    Session().SendHtml(KXRLogLevelFatal, "h", "x");
    Session().SendBinaryData("b", "x", 1);
    // None of the thirteen calls, payload forms included, sends anything.
    EXPECT_TRUE(Messages().empty());
}

TEST_F(CxxSessionTest, IntegersOfEveryWidthAreSentWhole) {
    struct Case {
        const char* What;
        std::function<void(TKXRLogSession&)> Call;
        const char* Title;
        TGUID Subtype;
    };
    const UnicodeString I = u"I";
    // clang-format off
    const Case cases[] = {
        {"int64 min", [](auto& s) { s.SendInteger("I", std::numeric_limits<std::int64_t>::min()); }, "I=-9223372036854775808", stNumber},
        {"int64 max", [&](auto& s) { s.SendInteger(I, std::numeric_limits<std::int64_t>::max()); }, "I=9223372036854775807", stNumber},
        {"uint64 max", [&](auto& s) { s.SendInteger(KXRLogLevelError, I, std::numeric_limits<std::uint64_t>::max()); }, "I=18446744073709551615", stNumber},
        {"size_t", [](auto& s) { s.SendInteger(u"I", std::size_t{5000000000}); }, "I=5000000000", stNumber},
        {"long long", [](auto& s) { s.SendInteger("I", -5000000000LL); }, "I=-5000000000", stNumber},
        {"unsigned", [&](auto& s) { s.SendInteger(I, 4294967295u); }, "I=4294967295", stNumber},
        {"int32 min", [&](auto& s) { s.SendInteger(I, INT32_MIN); }, "I=-2147483648", stNumber},
        {"short", [](auto& s) { s.SendInteger("I", short{-3}); }, "I=-3", stNumber},
        {"uint16", [](auto& s) { s.SendInteger("I", std::uint16_t{65535}); }, "I=65535", stNumber},
        {"watch", [&](auto& s) { s.WatchInteger(I, std::uint64_t{1} << 40); }, "I=1099511627776", stNumber},
        {"watch, UTF-8", [](auto& s) { s.WatchInteger(KXRLogLevelWarning, "I", std::int64_t{-1} << 40); }, "I=-1099511627776", stNumber},
        {"IncCounter", [&](auto& s) { s.IncCounter(I, std::int64_t{3000000000}); }, "I=3000000000", stIncCounter},
        {"DecCounter", [](auto& s) { s.DecCounter("I", std::size_t{4294967296}); }, "I=4294967296", stDecCounter},
        {"SendIf, long", [&](auto& s) { s.SendIf(I, true, 5000000000L); }, "I=5000000000", stNumber},
        {"SendIfThen, size_t", [&](auto& s) { s.SendIfThen(KXRLogLevelError, I, false, std::size_t{1}, std::size_t{1} << 33); }, "I=8589934592", stNumber},
    };
    // clang-format on
    for (const Case& c : cases) {
        Clear();
        c.Call(Session());
        // Every width keeps its full value: the 64-bit extremes, sizes past 32 bits such as
        // 5000000000 and 2^32 = 4294967296, and 1 << 40 = 1099511627776 all print without
        // truncation, and the unsigned maximum prints without turning negative.
        EXPECT_EQ(Single().Title().ToUtf8(), c.Title) << c.What;
        // The counter calls keep their own subtypes; every other row is a number.
        EXPECT_TRUE(Single().MessageSubType().Equal(c.Subtype)) << c.What;
    }
}

TEST_F(CxxSessionTest, ANestedExceptionIsSentWithItsChain) {
    try {
        try {
            try {
                // The innermost cause, named last in the title.
                throw std::invalid_argument("bad port");
            } catch (...) {
                // Rethrows a runtime_error that carries the current exception as its nested cause.
                std::throw_with_nested(std::runtime_error("cannot parse the address"));
            }
        } catch (...) { std::throw_with_nested(EKXRLogException("cannot connect")); }
    } catch (const std::exception& e) { Session().SendException(e); }
    try {
        try {
            // An int is not a std::exception, so its link in the chain has no class name or text
            // to give.
            throw 42;
        } catch (...) { std::throw_with_nested(std::logic_error("outer")); }
    } catch (const std::exception& e) { Session().SendException(e); }
    const auto& m = Messages();
    ASSERT_EQ(m.size(), 2u);
    // The outermost exception gives the class name before '=' and its text. Each cause then adds
    // "; caused by ", its class name, ": " and its message.
    EXPECT_EQ(m[0]->Title(), "EKXRLogException=cannot connect; caused by runtime_error: cannot "
                             "parse the address; caused by invalid_argument: bad port");
    EXPECT_EQ(m[1]->Title(), "logic_error=outer; caused by an exception of another kind");
}

// Serialises a message through SaveToStream so that byte layouts can be compared as strings.
std::string Bytes(const TKXRLogMessage& m) {
    TMemoryStream stream;
    m.SaveToStream(stream);
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

// The bytes of a message with its two times (offsets 30 to 45) left out.
std::string BytesButTimes(const TKXRLogMessage& m) { return Bytes(m).replace(30, 16, 16, '\0'); }

// On, every C++ form sends its caller's place; off, none does and nothing changes on the wire.
TEST_F(CxxSessionTest, SourceLocationOnAndOff) {
    // A 2x2 bitmap gives SendCanvas a canvas to send.
    TBitmap picture(2, 2);
    const std::uint32_t line = __LINE__ + 3;
    // Takes the session, so the same calls run in both passes of the loop below.
    const auto callAll = [&](TKXRLogSession& s) {
        // clang-format off
        s.SendString("a", "b"); s.Send("{}", 1); s.SendFormatted(u"n", "{}", 2); s.WatchFormatted("w", "{}", 3); s.SendInteger("i", 4); s.SendInteger(UnicodeString(u"i"), std::int64_t{5}); s.SendBoolean(KXRLogLevelError, "b", true); s.EnterMethod("m"); s.SendWarning("w"); s.TouchCounter("c"); s.SendSql(KXRLogLevelError, "q", "SELECT 1"); s.SendCanvas("c", picture.Canvas(), TRect{0, 0, 2, 2});
        // clang-format on
    };
    // Must match the number of calls on that one line.
    constexpr std::size_t Calls = 12;
    std::vector<std::string> offBytes;
    // Off runs first, so its bytes are stored by index before the on run compares against them.
    for (const bool on : {false, true}) {
        Clear();
        Session().SetSourceLocation(on);
        callAll(Session());
        const auto& m = Messages();
        ASSERT_EQ(m.size(), Calls);
        for (std::size_t i = 0; i < Calls; ++i) {
            TKXRLogMessage& message = *m[i];
            const TKXRLogSourceLocation at = message.SourceLocation();
            if (!on) {
                // With the option off, no file is recorded.
                EXPECT_EQ(at.File, "") << message.Title().ToUtf8();
                offBytes.push_back(BytesButTimes(message));
                continue;
            }
            // Only the ending of the file path is checked.
            EXPECT_TRUE(at.File.ends_with("test_session_cxx.cpp")) << at.File;
            EXPECT_EQ(at.Line, line) << message.Title().ToUtf8();
            // The function name holds TestBody, the method gtest generates for a test's body.
            EXPECT_NE(at.Function.find("TestBody"), std::string::npos) << at.Function;
            // Taken off again, the location leaves the bytes sent with it off.
            message.SetSourceLocation({});
            // Times are blanked because the two runs send at different moments.
            EXPECT_EQ(BytesButTimes(message), offBytes[i]) << message.Title().ToUtf8();
        }
    }
    // A Parts operation carries none: it has no caller's place to give. Nor does one that the
    // user filter sends while the message of a C++ payload form is being made.
    Clear();
    // SetSourceLocation is still on from the last pass, yet these UnicodeString forms record no
    // place.
    Session().SendString(UnicodeString(u"a"), UnicodeString(u"b"));
    Session().SendSql(UnicodeString(u"q"), UnicodeString(u"SELECT 1"));
    Session().SetFiltered(true);
    // Sends a nested message only for the outer title, so the filter does not recurse on the inner
    // one.
    Session().SetOnFilterMessage([](TKXRLogCustomSession* ASender, TKXRLogMessage* AMessage,
                                    bool&) {
        if (AMessage->Title() == "Binary=outer")
            static_cast<TKXRLogSession*>(ASender)->SendBinaryData(UnicodeString(u"inner"), "", 0);
    });
    Session().SendBinaryData("outer", "x", 1);
    const auto& m = Messages();
    // Four messages: the two Parts sends, the outer binary message and the inner one from the
    // filter.
    ASSERT_EQ(m.size(), 4u);
    for (const auto& message : m) {
        const bool outer = message->Title() == "Binary=outer";
        // Only the outer message, sent by a C++ form, carries a file.
        EXPECT_EQ(message->SourceLocation().File.empty(), !outer) << message->Title().ToUtf8();
    }
}

TEST_F(CxxSessionTest, SourceLocationFollowsThePayloadWhereAPartsReaderStops) {
    Session().SetSourceLocation(true);
    Session().SendString("Count", "42");
    TKXRLogMessage& sent = Single();
    ASSERT_FALSE(sent.SourceLocation().File.empty());
    // The bytes with the location, then the same message's bytes without it.
    const std::string on = Bytes(sent);
    const TKXRLogSourceLocation location = sent.SourceLocation();
    // Removing the location yields the bytes of a message sent with the option off.
    sent.SetSourceLocation({});
    const std::string off = Bytes(sent);
    // Off: the form of old. On: the same bytes, then the location after the payload.
    ASSERT_GT(on.size(), off.size());
    // The location is appended, so everything before it matches the plain form, and a reader that
    // stops after the payload sees an ordinary message.
    EXPECT_EQ(on.substr(0, off.size()), off);
    // The appended block begins with the four bytes KXRS.
    EXPECT_EQ(on.substr(off.size(), 4), "KXRS");
    // Read back, two messages in one stream: each with what it carries, the next left alone.
    TMemoryStream stream;
    stream.WriteBuffer(on.data(), static_cast<std::int64_t>(on.size()));
    stream.WriteBuffer(off.data(), static_cast<std::int64_t>(off.size()));
    // The third copy lacks its last three bytes, so its location block is incomplete.
    stream.WriteBuffer(on.data(), static_cast<std::int64_t>(on.size() - 3)); // cut off
    stream.SetPosition(0);
    TKXRLogMessage first, second, third;
    // The first load reads the payload and then the location block after it.
    first.LoadFromStream(stream);
    // The second message carries no location, and the third message's bytes after it are left for
    // the next load.
    second.LoadFromStream(stream);
    third.LoadFromStream(stream);
    EXPECT_EQ(first.Title(), "Count=42");
    EXPECT_EQ(first.SourceLocation().File, location.File);
    EXPECT_EQ(first.SourceLocation().Line, location.Line);
    EXPECT_EQ(first.SourceLocation().Function, location.Function);
    EXPECT_EQ(second.Title(), "Count=42");
    EXPECT_EQ(second.SourceLocation().File, "");
    EXPECT_EQ(third.Title(), "Count=42");
    EXPECT_EQ(third.SourceLocation().File, "") << "a cut-off location reads as none";
    // on + off + off: the third load stopped at the end of its payload and left the cut-off
    // location unread.
    EXPECT_EQ(stream.Position(), static_cast<std::int64_t>(on.size() + off.size() + off.size()));
}

TEST(LevelFromText, NamesAndNumbers) {
    struct Case {
        const char* Text;
        TKXRLogLevel* const* BuiltIn; ///< the built-in level expected, or null
        std::uint32_t Value;          ///< else the value of a new level, 0 for none
    };
    // Names match regardless of case. Decimal values equal to a built-in level return that level.
    // Other values in range, decimal or 0x hex (0x1267 = 4711), make a new level handed over
    // through own. Empty text, unknown names, negatives, values past 4294967295, trailing
    // characters, a leading space and a bare 0x all give null.
    const Case cases[] = {
        {"warning", &KXRLogLevelWarning, 0},
        {"FATAL", &KXRLogLevelFatal, 0},
        {"Off", &KXRLogLevelOff, 0},
        {"1000", &KXRLogLevelWarning, 0},
        {"0", &KXRLogLevelAll, 0},
        {"0x1267", nullptr, 4711},
        {"3000000000", nullptr, 3000000000u},
        {"4294967295", &KXRLogLevelOff, 0},
        {"", nullptr, 0},
        {"loud", nullptr, 0},
        {"-1", nullptr, 0},
        {"4294967296", nullptr, 0},
        {"12abc", nullptr, 0},
        {" 100", nullptr, 0},
        {"0x", nullptr, 0},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TKXRLogLevel> own;
        // own receives the new level when one is made, and the returned pointer is then own.get().
        TKXRLogLevel* level = LevelFromText(c.Text, own);
        if (c.BuiltIn != nullptr) {
            EXPECT_EQ(level, *c.BuiltIn) << c.Text;
            // Built-in levels are returned as they are and leave own empty.
            EXPECT_EQ(own, nullptr) << c.Text;
        } else if (c.Value != 0) {
            ASSERT_NE(level, nullptr) << c.Text;
            EXPECT_EQ(level, own.get()) << c.Text;
            EXPECT_EQ(level->Value(), c.Value) << c.Text;
        } else {
            EXPECT_EQ(level, nullptr) << c.Text;
        }
    }
}

} // namespace
} // namespace vantrel
