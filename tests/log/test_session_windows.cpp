// Window details and window messages sent by the general session.
#include <functional>

#include <gtest/gtest.h>

#include "SessionTest.h"
#include "support/TempDir.h"

namespace vantrel {
namespace {

using test::Payload;

// The payload expected for a window that is not found: every INI section present with zero or
// empty values, each line ended by CRLF and each section closed by a blank line.
const char KZeroPayload[] = "[Window text]\r\nText=\r\n\r\n"
                            "[Window Rect]\r\nTop=0\r\nLeft=0\r\nBottom=0\r\nRight=0\r\n\r\n"
                            "[Window Client Rect]\r\nTop=0\r\nLeft=0\r\nBottom=0\r\nRight=0\r\n\r\n"
                            "[Style]\r\nStyle=\r\nExtended Style=\r\nOther Stuff=0\r\n\r\n"
                            "[Borders]\r\nx=0\r\ny=0\r\n\r\n"
                            "[Creator]\r\nCreator Version=0\r\n\r\n";

// Gives each test a session from the base fixture and a temporary windows directory of its own.
class SessionWindowsTest : public test::SessionTest {
protected:
    test::TempWindowsDir FWindows; // no default INI file unless a test writes one
};

TEST_F(SessionWindowsTest, WindowMessageTitlesInEveryForm) {
    struct Case {
        std::function<void(TKXRLogSession&)> Call;
        const char* Title;
        std::uint32_t Level;
    };
    // Each case pairs a call with the title and level it must give. Overloads without a level give
    // 200, and a passed level goes through, e.g. KXRLogLevelWarning gives 1000. 0xC123 has no
    // known name, so it shows as decimal 49443. WPARAM 0xFFFFFFFF shows as -1, so both numbers
    // print signed.
    const Case cases[] = {
        {[](auto& s) { s.SendWindowMessage(15); },
         "Message=Message: WM_PAINT, WPARAM: 0, LPARAM: 0", 200},
        {[](auto& s) { s.SendWindowMessage(0x0100, 65, 1966081); },
         "Message=Message: WM_KEYDOWN, WPARAM: 65, LPARAM: 1966081", 200},
        {[](auto& s) { s.SendWindowMessage(KXRLogLevelWarning, 0xC123); },
         "Message=Message: Unknown or Custom Message (49443), WPARAM: 0, LPARAM: 0", 1000},
        {[](auto& s) { s.SendWindowMessage(KXRLogLevelError, 0x0200, 0xFFFFFFFF, -1); },
         "Message=Message: WM_MOUSEMOVE, WPARAM: -1, LPARAM: -1", 5000},
        {[](auto& s) { s.SendWindowMessage(0xB014, 0x7FFFFFFF, -2147483647 - 1); },
         "Message=Message: CM_MOUSELEAVE, WPARAM: 2147483647, LPARAM: -2147483648", 200},
    };
    // Messages are kept in call order, so message i belongs to case i.
    for (const Case& c : cases) c.Call(Session());
    const auto& messages = Messages();
    ASSERT_EQ(messages.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(messages[i]->Title(), cases[i].Title);
        EXPECT_EQ(messages[i]->LogLevel(), cases[i].Level);
        EXPECT_EQ(messages[i]->MessageType(), mtDataMessage);
        EXPECT_TRUE(messages[i]->MessageSubType().Equal(stWindowMessage));
        // A window message says everything in its title and carries an empty payload.
        EXPECT_EQ(Payload(*messages[i]), "");
    }
}

TEST_F(SessionWindowsTest, FilteredLevelsSendNothing) {
    // Once the allowed level is warning, the default-level, information and trace calls below are
    // all under it, so nothing is queued.
    Session().SetAllowLogLevel(KXRLogLevelWarning);
    Session().SendWindowMessage(15);
    Session().SendWindowMessage(KXRLogLevelInformation, 15, 1, 2);
    Session().SendWindowInfo("w", 0);
    Session().SendWindowInfo(KXRLogLevelTrace, "w", 0);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SessionWindowsTest, NoSuchWindowGivesTheZeroPayload) {
    Session().SendWindowInfo("w", 0);
    // Fatal gives 10000, and an empty name leaves nothing after the equals sign in the title.
    Session().SendWindowInfo(KXRLogLevelFatal, "", 0x1FFFFFFF);
    const auto& messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]->Title(), "Window Details=w");
    EXPECT_EQ(messages[0]->LogLevel(), 200u);
    EXPECT_EQ(messages[0]->MessageType(), mtDataMessage);
    EXPECT_TRUE(messages[0]->MessageSubType().Equal(stIniProperties));
    EXPECT_EQ(messages[1]->Title(), "Window Details=");
    EXPECT_EQ(messages[1]->LogLevel(), 10000u);
    for (const auto& m : messages) EXPECT_EQ(Payload(*m), KZeroPayload);
}

TEST_F(SessionWindowsTest, DefaultIniFileComesFirst) {
    FWindows.WriteDefaultIni("[Extra]\r\nkey=value\r\n");
    Session().SendWindowInfo("w", 0);
    // The default INI text comes first, with one more CRLF closing its section, then the zero
    // payload.
    EXPECT_EQ(Payload(Single()), std::string("[Extra]\r\nkey=value\r\n\r\n") + KZeroPayload);
}

TEST_F(SessionWindowsTest, UnreadableDefaultIniFileRaisesAndSendsNothing) {
    const std::string path = FWindows.WriteDefaultIni("[S]\r\n");
    // The test expects reading the INI to raise EFOpenError while this writer holds it open; the
    // exception reaches the caller and nothing is queued.
    TFileStream writer(UnicodeString(path), fmOpenWrite);
    EXPECT_THROW(Session().SendWindowInfo("w", 0), EFOpenError);
    EXPECT_TRUE(Messages().empty());
}

} // namespace
} // namespace vantrel
