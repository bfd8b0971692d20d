// SendIf, SendIfThen and SendAssigned of the general session.
#include <gtest/gtest.h>

#include "SessionTest.h"
#include "platform/SettingsFixture.h"
#include <vantrel/platform/rtl/PropInfo.h>
#include "support/TempDir.h"

namespace vantrel {
namespace {

// A published object whose one property, Count, starts at 3, so an object payload reads Count=3.
class TCounter : public TObject {
    VANTREL_CLASS(TCounter, TObject)
    static void Publish(TPublished<TCounter>& P) {
        P.Property("Count", &TCounter::FCount, &TCounter::FCount);
    }
    int FCount = 3;
};

class SessionConditionalTest : public test::BasicSessionTest<test::PointDecimalsTest> {
protected:
    test::TempWindowsDir FWindows; // no default INI file in the object payloads
};

using test::Payload;

// One row per conditional call: the same call with an explicit level and in its short form, plus
// the title and subtype expected.
struct Case {
    const char* Operation;
    test::LeveledCall WithLevel;
    test::ShortCall Short;
    const char* Title; ///< null: nothing is sent
    TGUID Subtype;
};

// Only its address is passed, so this one instance serves every row that sends an object.
const TCounter Counter;

// clang-format off
const Case Cases[] = {
    {"SendIf string true", [](auto& s, auto l) { s.SendIf(l, "S", true, "text"); }, [](auto& s) { s.SendIf("S", true, "text"); }, "S=text", stString},
    {"SendIf string false", [](auto& s, auto l) { s.SendIf(l, "S", false, "text"); }, [](auto& s) { s.SendIf("S", false, "text"); }, nullptr, {}},
    {"SendIf integer true", [](auto& s, auto l) { s.SendIf(l, "Count", true, 3); }, [](auto& s) { s.SendIf("Count", true, 3); }, "Count=3", stNumber},
    {"SendIf integer false", [](auto& s, auto l) { s.SendIf(l, "Count", false, 3); }, [](auto& s) { s.SendIf("Count", false, 3); }, nullptr, {}},
    {"SendIf real true", [](auto& s, auto l) { s.SendIf(l, "R", true, 1.5); }, [](auto& s) { s.SendIf("R", true, 1.5); }, "R=1.5", stNumber},
    {"SendIf real false", [](auto& s, auto l) { s.SendIf(l, "R", false, 1.5); }, [](auto& s) { s.SendIf("R", false, 1.5); }, nullptr, {}},
    {"SendIf object true", [](auto& s, auto l) { s.SendIf(l, "O", true, &Counter); }, [](auto& s) { s.SendIf("O", true, &Counter); }, "Object=O", stIniProperties},
    {"SendIf object false", [](auto& s, auto l) { s.SendIf(l, "O", false, &Counter); }, [](auto& s) { s.SendIf("O", false, &Counter); }, nullptr, {}},
    {"SendIf absent object", [](auto& s, auto l) { s.SendIf(l, "O", true, nullptr); }, [](auto& s) { s.SendIf("O", true, nullptr); }, "Object=O", stIniProperties},
    {"SendIf boolean true", [](auto& s, auto l) { s.SendIf(l, "B", true, false); }, [](auto& s) { s.SendIf("B", true, false); }, "B=False", stBoolean},
    {"SendIf boolean false", [](auto& s, auto l) { s.SendIf(l, "B", false, true); }, [](auto& s) { s.SendIf("B", false, true); }, nullptr, {}},
    {"SendIfThen string true", [](auto& s, auto l) { s.SendIfThen(l, "S", true, "yes", "no"); }, [](auto& s) { s.SendIfThen("S", true, "yes", "no"); }, "S=yes", stString},
    {"SendIfThen string false", [](auto& s, auto l) { s.SendIfThen(l, "S", false, "yes", "no"); }, [](auto& s) { s.SendIfThen("S", false, "yes", "no"); }, "S=no", stString},
    {"SendIfThen integer true", [](auto& s, auto l) { s.SendIfThen(l, "I", true, 1, -2); }, [](auto& s) { s.SendIfThen("I", true, 1, -2); }, "I=1", stNumber},
    {"SendIfThen integer false", [](auto& s, auto l) { s.SendIfThen(l, "I", false, 1, -2); }, [](auto& s) { s.SendIfThen("I", false, 1, -2); }, "I=-2", stNumber},
    {"SendIfThen real true", [](auto& s, auto l) { s.SendIfThen(l, "R", true, 1.5, 2.5); }, [](auto& s) { s.SendIfThen("R", true, 1.5, 2.5); }, "R=1.5", stNumber},
    {"SendIfThen real false", [](auto& s, auto l) { s.SendIfThen(l, "R", false, 1.5, 2.5); }, [](auto& s) { s.SendIfThen("R", false, 1.5, 2.5); }, "R=2.5", stNumber},
    {"SendIfThen object true", [](auto& s, auto l) { s.SendIfThen(l, "O", true, &Counter, nullptr); }, [](auto& s) { s.SendIfThen("O", true, &Counter, nullptr); }, "Object=O", stIniProperties},
    {"SendIfThen object false", [](auto& s, auto l) { s.SendIfThen(l, "O", false, &Counter, nullptr); }, [](auto& s) { s.SendIfThen("O", false, &Counter, nullptr); }, "Object=O", stIniProperties},
    {"SendIfThen boolean true", [](auto& s, auto l) { s.SendIfThen(l, "Flag", true, true, false); }, [](auto& s) { s.SendIfThen("Flag", true, true, false); }, "Flag=True", stBoolean},
    {"SendIfThen boolean false", [](auto& s, auto l) { s.SendIfThen(l, "Flag", false, true, false); }, [](auto& s) { s.SendIfThen("Flag", false, true, false); }, "Flag=False", stBoolean},
    {"SendAssigned null", [](auto& s, auto l) { s.SendAssigned(l, "FList", nullptr); }, [](auto& s) { s.SendAssigned("FList", nullptr); }, "Assined(FList)=False", stBoolean},
    {"SendAssigned address", [](auto& s, auto l) { s.SendAssigned(l, "FList", &Counter); }, [](auto& s) { s.SendAssigned("FList", &Counter); }, "Assined(FList)=True", stBoolean},
    {"SendAssigned empty name", [](auto& s, auto l) { s.SendAssigned(l, "", nullptr); }, [](auto& s) { s.SendAssigned("", nullptr); }, "Assined()=False", stBoolean},
};
// clang-format on

TEST_F(SessionConditionalTest, BothFormsSendTheChosenValueOrNothing) {
    // Each row encodes one rule. SendIf with a false condition sends nothing. SendIfThen always
    // sends, taking the second value when the condition is false. Object values send an
    // Object=name title with the INI subtype even when the chosen object is null. SendAssigned
    // reports only whether the pointer is null. The boolean sent is the value argument, not the
    // condition.
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.Operation);
        // Each row runs twice, and Clear() before each run keeps one run's message out of the next
        // run's check.
        for (bool withLevel : {false, true}) {
            Clear();
            if (withLevel)
                c.WithLevel(Session(), KXRLogLevelWarning);
            else
                c.Short(Session());
            // A null Title marks rows whose false condition must send nothing at all.
            if (!c.Title) {
                EXPECT_TRUE(Messages().empty());
                continue;
            }
            TKXRLogMessage& message = Single();
            EXPECT_EQ(message.Title(), c.Title);
            EXPECT_EQ(message.MessageType(), mtDataMessage);
            EXPECT_TRUE(message.MessageSubType().Equal(c.Subtype));
            // The short form sends at KXRLogLevelDebug; the level form at the level passed.
            EXPECT_EQ(message.LogLevel(),
                      (withLevel ? KXRLogLevelWarning : KXRLogLevelDebug)->Value());
        }
    }
}

TEST_F(SessionConditionalTest, ObjectsGoThroughSendObject) {
    // With a false condition the else value, Counter, is chosen; its payload is an INI section
    // named after the message name, with one line per published property.
    Session().SendIfThen("O", false, nullptr, &Counter);
    EXPECT_EQ(Payload(Single()), "[O]\r\nCount=3\r\n\r\n");
    Clear();
    Session().SendIf("O", true, nullptr);
    // A null object still sends a message, but its payload is empty.
    EXPECT_EQ(Payload(Single()), "");
}

TEST_F(SessionConditionalTest, TheLevelFilterAppliesToTheChosenValue) {
    // Error is above both the Warning of the level forms and the Debug of the short forms, so no
    // row gets through.
    Session().SetAllowLogLevel(KXRLogLevelError);
    for (const Case& c : Cases) {
        c.WithLevel(Session(), KXRLogLevelWarning);
        c.Short(Session());
    }
    EXPECT_TRUE(Messages().empty());
    // A call at the allowed level itself still goes out.
    Session().SendIf(KXRLogLevelError, "Count", true, 3);
    EXPECT_EQ(Single().LogLevel(), KXRLogLevelError->Value());
}

} // namespace
} // namespace vantrel
