// The scalar, watch, severity, flow and exception operations of the general session.
#include <cerrno>
#include <fcntl.h>
#include <barrier>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "SessionTest.h"
#include "platform/SettingsFixture.h"

namespace vantrel {
namespace {

// A three-value enum given type info, so that SendEnum and SendSet can turn ordinals and bit sets
// into value names.
enum class TSample { saOne, saTwo, saThree };
VANTREL_ENUM_TYPEINFO(TSample, saOne, saTwo, saThree)

using SessionOperationsTest = test::BasicSessionTest<test::GermanSettingsTest>;

// One row of the table below. The loop sends the row's short form and, when it has one, its
// leveled form.
struct OperationCase {
    const char* Operation;
    test::LeveledCall WithLevel;     ///< the form with ALogLevel; empty for single-form operations
    test::ShortCall Short;           ///< the form without
    // This points to the level global rather than holding its value. It is dereferenced only when
    // the level check runs, and a null pointer here means the short form uses the default level.
    TKXRLogLevel* const* FixedLevel; ///< the level the short form sends at; null: DefaultLogLevel
    // Every message the row sends must carry this title, message type and subtype.
    const char* Title;
    TKXRLogMessageType Type;
    TGUID Subtype;
};

// Both forms of every operation with one value each: title, message type, subtype and level, and
// the level filter of the form without ALogLevel.
TEST_F(SessionOperationsTest, SendTitlesTypesSubtypesAndLevels) {
    // 5 March 2024 at 14:07:09, shared by the date, time and date-time rows. Under the German
    // settings it reads "05.03.2024" and "14:07:09".
    const TDateTime when = EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0);
    // With this type info, ordinal 1 reads "saTwo". Set value 5, which has bits 0 and 2, reads
    // "[saOne, saThree]".
    const auto* typeInfo = TypeInfo<TSample>();
    // clang-format off
    const OperationCase cases[] = {
        {"SendString", [](auto& s, auto l) { s.SendString(l, "S", "text"); }, [](auto& s) { s.SendString("S", "text"); }, nullptr, "S=text", mtDataMessage, stString},
        {"SendFormatString", [](auto& s, auto l) { s.SendFormatString(l, "IP", "%d.%d.%d.%d", {192, 168, 0, 1}); }, [](auto& s) { s.SendFormatString("IP", "%d.%d.%d.%d", {192, 168, 0, 1}); }, nullptr, "IP=192.168.0.1", mtDataMessage, stString},
        {"SendInteger", [](auto& s, auto l) { s.SendInteger(l, "I", -2147483647 - 1); }, [](auto& s) { s.SendInteger("I", -2147483647 - 1); }, nullptr, "I=-2147483648", mtDataMessage, stNumber},
        {"SendFloat", [](auto& s, auto l) { s.SendFloat(l, "F", 2.0 / 3.0); }, [](auto& s) { s.SendFloat("F", 2.0 / 3.0); }, nullptr, "F=0,666666666666667", mtDataMessage, stNumber},
        {"SendCurrency", [](auto& s, auto l) { s.SendCurrency(l, "C", Currency{12345000}); }, [](auto& s) { s.SendCurrency("C", Currency{12345000}); }, nullptr, "C=1.234,50 €", mtDataMessage, stCurrency},
        {"SendBoolean", [](auto& s, auto l) { s.SendBoolean(l, "B", true); }, [](auto& s) { s.SendBoolean("B", true); }, nullptr, "B=True", mtDataMessage, stBoolean},
        {"SendDate", [&](auto& s, auto l) { s.SendDate(l, "D", when); }, [&](auto& s) { s.SendDate("D", when); }, nullptr, "D=05.03.2024", mtDataMessage, stDateTime},
        {"SendTime", [&](auto& s, auto l) { s.SendTime(l, "T", when); }, [&](auto& s) { s.SendTime("T", when); }, nullptr, "T=14:07:09", mtDataMessage, stDateTime},
        {"SendDateTime", [&](auto& s, auto l) { s.SendDateTime(l, "DT", when); }, [&](auto& s) { s.SendDateTime("DT", when); }, nullptr, "DT=05.03.2024 14:07:09", mtDataMessage, stDateTime},
        {"SendEnum", [&](auto& s, auto l) { s.SendEnum(l, "E", typeInfo, 1); }, [&](auto& s) { s.SendEnum("E", typeInfo, 1); }, nullptr, "E=saTwo", mtDataMessage, stEnum},
        {"SendSet", [&](auto& s, auto l) { s.SendSet(l, "Set", typeInfo, 5); }, [&](auto& s) { s.SendSet("Set", typeInfo, 5); }, nullptr, "Set=[saOne, saThree]", mtDataMessage, stSet},
        {"SendPointer", [](auto& s, auto l) { s.SendPointer(l, "P", reinterpret_cast<const void*>(0x12AB)); }, [](auto& s) { s.SendPointer("P", reinterpret_cast<const void*>(0x12AB)); }, nullptr, "P=$000012AB", mtDataMessage, stPointer},
        {"SendPoint", [](auto& s, auto l) { s.SendPoint(l, "Pt", TPoint{-1, 2}); }, [](auto& s) { s.SendPoint("Pt", TPoint{-1, 2}); }, nullptr, "Pt=(X: -1, Y: 2)", mtDataMessage, stPoint},
        {"SendRect", [](auto& s, auto l) { s.SendRect(l, "R", TRect{1, 2, 3, 4}); }, [](auto& s) { s.SendRect("R", TRect{1, 2, 3, 4}); }, nullptr, "R=(Left: 1, Top: 2, Right: 3, Bottom: 4)", mtDataMessage, stRect},
        {"WatchString", [](auto& s, auto l) { s.WatchString(l, "S", "text"); }, [](auto& s) { s.WatchString("S", "text"); }, nullptr, "S=text", mtWatchMessage, stString},
        {"WatchFormatString", [](auto& s, auto l) { s.WatchFormatString(l, "N", "%s-%d", {"a", 1}); }, [](auto& s) { s.WatchFormatString("N", "%s-%d", {"a", 1}); }, nullptr, "N=a-1", mtWatchMessage, stString},
        {"WatchInteger", [](auto& s, auto l) { s.WatchInteger(l, "I", 42); }, [](auto& s) { s.WatchInteger("I", 42); }, nullptr, "I=42", mtWatchMessage, stNumber},
        {"WatchFloat", [](auto& s, auto l) { s.WatchFloat(l, "F", 1e15); }, [](auto& s) { s.WatchFloat("F", 1e15); }, nullptr, "F=1E15", mtWatchMessage, stNumber},
        {"WatchCurrency", [](auto& s, auto l) { s.WatchCurrency(l, "C", Currency{12345000}); }, [](auto& s) { s.WatchCurrency("C", Currency{12345000}); }, nullptr, "C=1.234,50 €", mtWatchMessage, stNumber},
        {"WatchBoolean", [](auto& s, auto l) { s.WatchBoolean(l, "B", false); }, [](auto& s) { s.WatchBoolean("B", false); }, nullptr, "B=False", mtWatchMessage, stBoolean},
        {"WatchDate", [&](auto& s, auto l) { s.WatchDate(l, "D", when); }, [&](auto& s) { s.WatchDate("D", when); }, nullptr, "D=05.03.2024", mtWatchMessage, stDateTime},
        {"WatchTime", [&](auto& s, auto l) { s.WatchTime(l, "T", when); }, [&](auto& s) { s.WatchTime("T", when); }, nullptr, "T=14:07:09", mtWatchMessage, stDateTime},
        {"WatchDateTime", [&](auto& s, auto l) { s.WatchDateTime(l, "DT", when); }, [&](auto& s) { s.WatchDateTime("DT", when); }, nullptr, "DT=05.03.2024 14:07:09", mtWatchMessage, stDateTime},

        {"SendWarning", {}, [](auto& s) { s.SendWarning("careful"); }, &KXRLogLevelWarning, "Warning=careful", mtDataMessage, stWarning},
        {"SendError", {}, [](auto& s) { s.SendError("broken"); }, &KXRLogLevelError, "Error=broken", mtDataMessage, stError},
        {"SendFatal", {}, [](auto& s) { s.SendFatal("broken"); }, &KXRLogLevelFatal, "Fatal=broken", mtDataMessage, stFatal},
        {"SendComment", [](auto& s, auto l) { s.SendComment(l, "note"); }, [](auto& s) { s.SendComment("note"); }, nullptr, "Comment=note", mtDataMessage, stComment},
        {"SendSeparator", {}, [](auto& s) { s.SendSeparator(); }, nullptr, "-=-", mtControlMessage, stCommand},
        {"ClearLog", {}, [](auto& s) { s.ClearLog(); }, nullptr, "Command=ClearLog", mtControlMessage, stCommand},
        {"ClearWatch", {}, [](auto& s) { s.ClearWatch(); }, nullptr, "Command=ClearWatch", mtControlMessage, stCommand},
        {"ClearCallStack", {}, [](auto& s) { s.ClearCallStack(); }, nullptr, "Command=ClearCallStack", mtControlMessage, stCommand},

        {"EnterMethod", [](auto& s, auto l) { s.EnterMethod(l, "TCustomClass.Create"); }, [](auto& s) { s.EnterMethod("TCustomClass.Create"); }, nullptr, "EnterMethod=TCustomClass.Create", mtFlowMessage, stFlow},
        {"LeaveMethod", [](auto& s, auto l) { s.LeaveMethod(l, "M"); }, [](auto& s) { s.LeaveMethod("M"); }, nullptr, "LeaveMethod=M", mtFlowMessage, stFlow},
        {"EnterProcess", [](auto& s, auto l) { s.EnterProcess(l, "P"); }, [](auto& s) { s.EnterProcess("P"); }, nullptr, "EnterProcess=P", mtFlowMessage, stFlow},
        {"LeaveProcess", [](auto& s, auto l) { s.LeaveProcess(l, "P"); }, [](auto& s) { s.LeaveProcess("P"); }, nullptr, "LeaveProcess=P", mtFlowMessage, stFlow},
        {"EnterThread", [](auto& s, auto l) { s.EnterThread(l, "T"); }, [](auto& s) { s.EnterThread("T"); }, nullptr, "EnterThread=T", mtFlowMessage, stFlow},
        {"LeaveThread", [](auto& s, auto l) { s.LeaveThread(l, "T"); }, [](auto& s) { s.LeaveThread("T"); }, nullptr, "LeaveThread=T", mtFlowMessage, stFlow},
        {"TimeMark", [](auto& s, auto l) { s.TimeMark(l, "Mark"); }, [](auto& s) { s.TimeMark("Mark"); }, nullptr, "TimeMark=Mark", mtFlowMessage, stTimeMark},
        {"CreateCounter", [](auto& s, auto l) { s.CreateCounter(l, "Items"); }, [](auto& s) { s.CreateCounter("Items"); }, nullptr, "CreateCounter=Items", mtFlowMessage, stCounter},
        {"DeleteCounter", [](auto& s, auto l) { s.DeleteCounter(l, "Items"); }, [](auto& s) { s.DeleteCounter("Items"); }, nullptr, "DeleteCounter=Items", mtFlowMessage, stCounter},
        {"IncCounter", [](auto& s, auto l) { s.IncCounter(l, "Items", 5); }, [](auto& s) { s.IncCounter("Items", 5); }, nullptr, "Items=5", mtFlowMessage, stIncCounter},
        {"DecCounter", [](auto& s, auto l) { s.DecCounter(l, "Items", 5); }, [](auto& s) { s.DecCounter("Items", 5); }, nullptr, "Items=5", mtFlowMessage, stDecCounter},
        {"TouchCounter", {}, [](auto& s) { s.TouchCounter("Items"); }, nullptr, "TouchCounter=Items", mtFlowMessage, stFlow},
        {"ReleaseCounter", {}, [](auto& s) { s.ReleaseCounter("Items"); }, nullptr, "ReleaseCounter=Items", mtFlowMessage, stFlow},

        {"SendException", {}, [](auto& s) { s.SendException(EKXRLogException("This method must be overriden")); }, &KXRLogLevelError, "EKXRLogException=This method must be overriden", mtDataMessage, stException},
        {"SendLastOSError", [](auto& s, auto l) { s.SendLastOSError(l, "Open", ENOENT); }, [](auto& s) { s.SendLastOSError("Open", ENOENT); }, nullptr, "Open=No such file or directory", mtDataMessage, stError},
        {"SendLastOSError(last)", [](auto& s, auto l) { errno = EACCES; s.SendLastOSError(l, "Open"); }, [](auto& s) { errno = EACCES; s.SendLastOSError("Open"); }, nullptr, "Open=Permission denied", mtDataMessage, stError},
        {"SendHResult", [](auto& s, auto l) { s.SendHResult(l, "H", ENOENT); }, [](auto& s) { s.SendHResult("H", ENOENT); }, nullptr, "H=No such file or directory", mtDataMessage, stError},
    };
    // clang-format on
    Session().SetDefaultLogLevel(KXRLogLevelTrace);
    // Each pass starts with default level Trace and allow level All, which the end of every pass
    // restores. In the table, -2147483647 - 1 spells the int minimum, because 2147483648 on its
    // own would not fit int before negation. Currency{12345000} is 1234.5 with four implied
    // decimals, shown with the German dot and comma. 0x12AB shows as eight hex digits after "$".
    for (const OperationCase& c : cases) {
        // Any failure inside this pass is reported with the operation's name.
        SCOPED_TRACE(c.Operation);
        // Drops the messages of the previous pass, so the count starts from zero.
        Clear();
        // The short form goes first, so messages[0] is always its message and messages[1] is the
        // leveled one, sent at Information.
        c.Short(Session());
        if (c.WithLevel) c.WithLevel(Session(), KXRLogLevelInformation);
        const auto& messages = Messages();
        // Single-form rows have an empty WithLevel, which tests false, so they expect only one
        // message.
        ASSERT_EQ(messages.size(), c.WithLevel ? 2u : 1u);
        for (const auto& message : messages) {
            EXPECT_EQ(message->Title(), c.Title);
            EXPECT_EQ(message->MessageType(), c.Type);
            // Subtypes are compared through their names, so a mismatch prints a name rather than a
            // raw GUID.
            EXPECT_EQ(SubtypeName(message->MessageSubType().AsGUID()), SubtypeName(c.Subtype));
            // None of these operations carries a payload; the title alone holds the value.
            EXPECT_EQ(message->Storage().Size(), 0);
        }
        // The short form sends at the row's fixed level when it has one. That is Warning, Error or
        // Fatal for the severity rows and Error for SendException. Every other row sends at the
        // default level, set to Trace above.
        EXPECT_EQ(messages[0]->LogLevel(),
                  (c.FixedLevel ? *c.FixedLevel : KXRLogLevelTrace)->Value());
        if (c.WithLevel) { EXPECT_EQ(messages[1]->LogLevel(), KXRLogLevelInformation->Value()); }

        // The form without ALogLevel against the filter, after each change of either level.
        const auto sent = [&] {
            Clear();
            c.Short(Session());
            return Messages().size();
        };
        // Fixed-level rows do not follow the default level, so only allow level Off is tried, and
        // it must block even Fatal.
        if (c.FixedLevel) {
            Session().SetAllowLogLevel(KXRLogLevelOff);
            EXPECT_EQ(sent(), 0u);
        } else {
            // Default Trace lies below allow Information, so nothing passes.
            Session().SetAllowLogLevel(KXRLogLevelInformation);
            EXPECT_EQ(sent(), 0u);
            // Raising the default to Warning lets the message through at Warning, which shows the
            // default is read at each call.
            Session().SetDefaultLogLevel(KXRLogLevelWarning);
            ASSERT_EQ(sent(), 1u);
            EXPECT_EQ(Messages()[0]->LogLevel(), KXRLogLevelWarning->Value());
            // Allow Error lies above the default Warning, so the message is blocked again.
            Session().SetAllowLogLevel(KXRLogLevelError);
            EXPECT_EQ(sent(), 0u);
            // A cleared allow level blocks everything.
            Session().SetAllowLogLevel(nullptr);
            EXPECT_EQ(sent(), 0u);
            Session().SetAllowLogLevel(KXRLogLevelAll);
            // Even under allow All, a cleared default level blocks the short form.
            Session().SetDefaultLogLevel(nullptr);
            EXPECT_EQ(sent(), 0u);
            // Restores the default level for the next row; the allow level is restored below for
            // both branches.
            Session().SetDefaultLogLevel(KXRLogLevelTrace);
        }
        Session().SetAllowLogLevel(KXRLogLevelAll);
    }
}

// An empty name drops the whole "name=" part of the title, leaving just "7" and "5". Flow titles
// still keep their fixed prefix and equals sign, giving "EnterMethod=".
TEST_F(SessionOperationsTest, AnEmptyNameLeavesTheValueAlone) {
    Session().SendInteger("", 7);
    Session().IncCounter("", 5);
    Session().EnterMethod("");
    const auto& messages = Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0]->Title(), "7");
    EXPECT_EQ(messages[1]->Title(), "5");
    EXPECT_EQ(messages[2]->Title(), "EnterMethod=");
}

// The equals sign inside the value is kept as it is. MessageName and MessageValue split the title
// at its first "=".
TEST_F(SessionOperationsTest, AValueWithAnEqualsSignIsNotEscaped) {
    Session().SendString("a", "b=c");
    const TKXRLogMessage& message = Single();
    EXPECT_EQ(message.Title(), "a=b=c");
    EXPECT_EQ(message.MessageName(), "a");
    EXPECT_EQ(message.MessageValue(), "b=c");
}

// DecCounter does not negate its delta, and IncCounter accepts a negative one. The titles
// therefore show exactly the numbers given.
TEST_F(SessionOperationsTest, CountersSendTheDeltaAsItIs) {
    Session().DecCounter("Items", 3);
    Session().IncCounter("Items", -3);
    const auto& messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]->Title(), "Items=3");
    EXPECT_EQ(messages[1]->Title(), "Items=-3");
}

// The default level Error would pass allow Warning, yet each explicit Debug level is checked on
// its own and dropped. An explicit nullptr level is dropped as well.
TEST_F(SessionOperationsTest, AnExplicitLevelIsFilteredWhateverTheDefault) {
    Session().SetDefaultLogLevel(KXRLogLevelError);
    Session().SetAllowLogLevel(KXRLogLevelWarning);
    Session().SendBoolean(KXRLogLevelDebug, "B", true);
    Session().WatchBoolean(KXRLogLevelDebug, "B", true);
    Session().TimeMark(KXRLogLevelDebug, "Mark");
    Session().CreateCounter(KXRLogLevelDebug, "Items");
    Session().SendBoolean(nullptr, "B", true);
    EXPECT_TRUE(Messages().empty());
    // An explicit Warning meets the allow level exactly, so it passes with value 1000.
    Session().WatchBoolean(KXRLogLevelWarning, "B", true);
    EXPECT_EQ(Single().LogLevel(), 1000u);
}

// The first message uses the fixture's starting default level, value 200. The second picks up
// Warning, value 1000, which was set between the two calls.
TEST_F(SessionOperationsTest, ShortFormsUseTheDefaultLevelOfTheMoment) {
    Session().SendInteger("I", 1);
    Session().SetDefaultLogLevel(KXRLogLevelWarning);
    Session().SendInteger("I", 2);
    const auto& messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]->LogLevel(), 200u);
    EXPECT_EQ(messages[1]->LogLevel(), 1000u);
}

// Setters racing on two threads leave the one-load check in step with the levels they set.
TEST_F(SessionOperationsTest, LevelsSetAtOnceOnTwoThreadsLeaveTheCheckInStep) {
    // The patterns i % 2 and i % 3 repeat every six rounds and cover all four pairs of levels. For
    // example, i = 0 gives allow Information with default Debug, which fails, and i = 2 gives
    // Information for both, which passes.
    constexpr int Rounds = 20000;
    // Each round uses two arrivals. The first releases both setters together so they race, and the
    // second makes both finish before this thread checks.
    std::barrier round(2);
    std::thread allow([&] {
        for (int i = 0; i < Rounds; ++i) {
            round.arrive_and_wait();
            Session().SetAllowLogLevel(i % 2 ? KXRLogLevelWarning : KXRLogLevelInformation);
            round.arrive_and_wait();
        }
    });
    // Counts the rounds where the cached allowed default disagrees with the two levels read back.
    int stale = 0;
    for (int i = 0; i < Rounds; ++i) {
        round.arrive_and_wait();
        Session().SetDefaultLogLevel(i % 3 ? KXRLogLevelInformation : KXRLogLevelDebug);
        round.arrive_and_wait();
        // The allow thread is now waiting at the next round's first arrival, so neither level can
        // change during this check.
        const TKXRLogLevel* level = Session().DefaultLogLevel();
        const bool passes = level->Value() >= Session().AllowLogLevel()->Value();
        // The expected value is the default level itself when its value reaches the allow level,
        // and nullptr otherwise.
        if (Session().AllowedDefaultLogLevel() != (passes ? level : nullptr)) ++stale;
    }
    allow.join();
    EXPECT_EQ(stale, 0);
}

// Allow points to a level global, or to Cleared for a null level. Titles lists the titles
// expected, in send order.
struct AllowCase {
    TKXRLogLevel* const* Allow;
    std::vector<const char*> Titles;
};

TEST_F(SessionOperationsTest, SeverityLevelsMeetTheAllowedLevel) {
    // A named null level, so the cleared case can be given by address just like the level globals.
    static TKXRLogLevel* const Cleared = nullptr;
    // Warning, Error, Fatal and the exception (sent at Error) meet the allow level by their own
    // severity. The separator, the clear commands and the counter touch and release go at the
    // fixture's default level, so they pass only allow All.
    const AllowCase cases[] = {
        {&KXRLogLevelAll,
         {"Warning=w", "Error=e", "Fatal=f", "EDivByZero=x", "-=-", "Command=ClearLog",
          "Command=ClearWatch", "Command=ClearCallStack", "TouchCounter=c", "ReleaseCounter=c"}},
        {&KXRLogLevelWarning, {"Warning=w", "Error=e", "Fatal=f", "EDivByZero=x"}},
        {&KXRLogLevelError, {"Error=e", "Fatal=f", "EDivByZero=x"}},
        {&KXRLogLevelFatal, {"Fatal=f"}},
        {&KXRLogLevelOff, {}},
        {&Cleared, {}},
    };
    for (const AllowCase& c : cases) {
        // Names the case by its level, or "cleared" when the level is null.
        SCOPED_TRACE(*c.Allow ? (*c.Allow)->Name().ToUtf8() : "cleared");
        Clear();
        Session().SetAllowLogLevel(*c.Allow);
        Session().SendWarning("w");
        Session().SendError("e");
        Session().SendFatal("f");
        Session().SendException(EDivByZero("x"));
        Session().SendSeparator();
        Session().ClearLog();
        Session().ClearWatch();
        Session().ClearCallStack();
        Session().TouchCounter("c");
        Session().ReleaseCounter("c");
        // Titles are collected in arrival order, so the comparison also checks the order of the
        // sends.
        std::vector<UnicodeString> titles;
        for (const auto& message : Messages()) titles.push_back(message->Title());
        EXPECT_EQ(titles, std::vector<UnicodeString>(c.Titles.begin(), c.Titles.end()));
    }
}

// Formatting runs before the level check. A "%d" given a string and a format with too few
// arguments both raise EConvertError even under allow Off, and a failed format sends nothing.
TEST_F(SessionOperationsTest, FormatErrorsReachTheCallerBeforeTheLevelFilter) {
    Session().SetAllowLogLevel(KXRLogLevelOff);
    EXPECT_THROW(Session().SendFormatString("F", "%d", {"text"}), EConvertError);
    EXPECT_THROW(Session().WatchFormatString(KXRLogLevelFatal, "F", "%d %d", {1}), EConvertError);
    Session().SetAllowLogLevel(KXRLogLevelAll);
    EXPECT_THROW(Session().SendFormatString("F", "%d", {"text"}), EConvertError);
    EXPECT_TRUE(Messages().empty());
}

namespace outer::inner {
// Declared inside nested namespaces to check that the title uses only the unqualified class name.
struct EApplicationError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
// Its template argument appears in the title fully qualified, anonymous namespace included.
template <class T> struct ETyped : std::logic_error { using std::logic_error::logic_error; };
} // namespace outer::inner

// Sent through a std::exception reference, the first exception still reports EDivByZero, its
// dynamic type. An empty message leaves "EConvertError=", and the UTF-16 message arrives
// unchanged.
TEST_F(SessionOperationsTest, NamesExceptionsByTheirMostDerivedClass) {
    const EDivByZero divByZero("Division by zero");
    const std::exception& base = divByZero;
    Session().SendException(base);
    Session().SendException(std::runtime_error("plain"));
    Session().SendException(outer::inner::EApplicationError("mine"));
    Session().SendException(outer::inner::ETyped<outer::inner::EApplicationError>("typed"));
    Session().SendException(EConvertError(""));
    Session().SendException(EKXRLogException(u"ünïcode"));
    const auto& messages = Messages();
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_EQ(messages[0]->Title(), "EDivByZero=Division by zero");
    EXPECT_EQ(messages[1]->Title(), "runtime_error=plain");
    EXPECT_EQ(messages[2]->Title(), "EApplicationError=mine");
    EXPECT_EQ(messages[3]->Title(),
              "ETyped<vantrel::(anonymous namespace)::outer::inner::EApplicationError>=typed");
    EXPECT_EQ(messages[4]->Title(), "EConvertError=");
    EXPECT_EQ(messages[5]->Title(), "EKXRLogException=ünïcode");
}

// The open fails on a missing directory and sets errno to ENOENT. SendLastOSError without a code
// reads errno, so it must follow the failing call directly.
TEST_F(SessionOperationsTest, ReportsTheLastErrorOfAFailedCall) {
    ASSERT_EQ(::open("/nonexistent/vantrel", O_RDONLY), -1);
    Session().SendLastOSError("Open");
    EXPECT_EQ(Single().Title(), "Open=No such file or directory");
}

// Codes with no system text give an empty value. When the name is empty too, the title is empty,
// with no equals sign.
TEST_F(SessionOperationsTest, UnknownCodesGiveAnEmptyText) {
    Session().SendLastOSError("Code", 99999);
    Session().SendHResult("HResult", static_cast<HRESULT>(0x80004005));
    Session().SendLastOSError("", -1);
    const auto& messages = Messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0]->Title(), "Code=");
    EXPECT_EQ(messages[1]->Title(), "HResult=");
    EXPECT_EQ(messages[2]->Title(), "");
}

} // namespace
} // namespace vantrel
