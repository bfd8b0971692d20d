// Window details and window messages sent by the general session.
#include <cstdlib>
#include <functional>
#include <stdexcept>

#include <gtest/gtest.h>

#include "SessionTest.h"
#include <vantrel/platform/rtl/Encoding.h>
#include "support/TempDir.h"

// Xlib's macros last, after every header they could clash with.
#include "platform/XTestWindow.h"
#include <X11/Xutil.h>

namespace vantrel {
namespace {

using test::Payload;

/// The payload's lines, decoded from the ANSI code page.
std::vector<std::u16string> Lines(const TKXRLogMessage& m) {
    const std::u16string text = TEncoding::ANSI()->GetString(Payload(m));
    std::vector<std::u16string> lines;
    std::size_t at = 0;
    for (std::size_t end; (end = text.find(u"\r\n", at)) != std::u16string::npos; at = end + 2)
        lines.push_back(text.substr(at, end - at));
    if (at != text.size()) throw std::runtime_error("payload does not end with CR LF");
    return lines;
}

std::vector<std::u16string> SectionNames(const std::vector<std::u16string>& ALines) {
    std::vector<std::u16string> names;
    for (const auto& l : ALines)
        if (!l.empty() && l.front() == u'[') names.push_back(l.substr(1, l.size() - 2));
    return names;
}

/// The value of the key within the section, or "<missing>".
std::u16string Value(const std::vector<std::u16string>& ALines, const std::u16string& ASection,
                     const std::u16string& AKey) {
    bool in = false;
    for (const auto& l : ALines) {
        if (!l.empty() && l.front() == u'[')
            in = l == u"[" + ASection + u"]";
        else if (in && l.starts_with(AKey + u"="))
            return l.substr(AKey.size() + 1);
    }
    return u"<missing>";
}

const char KZeroPayload[] = "[Window text]\r\nText=\r\n\r\n"
                            "[Window Rect]\r\nTop=0\r\nLeft=0\r\nBottom=0\r\nRight=0\r\n\r\n"
                            "[Window Client Rect]\r\nTop=0\r\nLeft=0\r\nBottom=0\r\nRight=0\r\n\r\n"
                            "[Style]\r\nStyle=\r\nExtended Style=\r\nOther Stuff=0\r\n\r\n"
                            "[Borders]\r\nx=0\r\ny=0\r\n\r\n"
                            "[Creator]\r\nCreator Version=0\r\n\r\n";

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
    for (const Case& c : cases) c.Call(Session());
    const auto& messages = Messages();
    ASSERT_EQ(messages.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(messages[i]->Title(), cases[i].Title);
        EXPECT_EQ(messages[i]->LogLevel(), cases[i].Level);
        EXPECT_EQ(messages[i]->MessageType(), mtDataMessage);
        EXPECT_TRUE(messages[i]->MessageSubType().Equal(stWindowMessage));
        EXPECT_EQ(Payload(*messages[i]), "");
    }
}

TEST_F(SessionWindowsTest, FilteredLevelsSendNothing) {
    Session().SetAllowLogLevel(KXRLogLevelWarning);
    Session().SendWindowMessage(15);
    Session().SendWindowMessage(KXRLogLevelInformation, 15, 1, 2);
    Session().SendWindowInfo("w", 0);
    Session().SendWindowInfo(KXRLogLevelTrace, "w", 0);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SessionWindowsTest, NoSuchWindowGivesTheZeroPayload) {
    Session().SendWindowInfo("w", 0);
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
    EXPECT_EQ(Payload(Single()), std::string("[Extra]\r\nkey=value\r\n\r\n") + KZeroPayload);
}

TEST_F(SessionWindowsTest, UnreadableDefaultIniFileRaisesAndSendsNothing) {
    const std::string path = FWindows.WriteDefaultIni("[S]\r\n");
    TFileStream writer(UnicodeString(path), fmOpenWrite);
    EXPECT_THROW(Session().SendWindowInfo("w", 0), EFOpenError);
    EXPECT_TRUE(Messages().empty());
}

class SessionWindowInfoX11Test : public SessionWindowsTest {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X11 display";
        ASSERT_TRUE(FDisplay.Open()) << "DISPLAY is set but cannot be opened";
    }
    Display* D() { return FDisplay.Get(); }
    void SetClass(std::uint32_t AWindow, const char* AClass) {
        char name[] = "instance";
        std::string cls(AClass);
        XClassHint hint{name, cls.data()};
        XSetClassHint(D(), AWindow, &hint);
        XSync(D(), False);
    }
    void SetUtf8Name(std::uint32_t AWindow, const std::string& AName) {
        XChangeProperty(D(), AWindow, XInternAtom(D(), "_NET_WM_NAME", False),
                        XInternAtom(D(), "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(AName.data()),
                        static_cast<int>(AName.size()));
        XSync(D(), False);
    }

    test::TXTestDisplay FDisplay;
};

TEST_F(SessionWindowInfoX11Test, WindowWithThreeChildren) {
    test::TXTestWindow window(FDisplay, 500, 60, 200, 100, /*ABorder=*/1);
    std::string title = " ";
    for (int i = 0; i < 299; ++i) title += static_cast<char>('a' + i % 26);
    XStoreName(D(), window.Id(), title.c_str());
    test::TXTestWindow first(FDisplay, 0, 0, 10, 10, 0, window.Id());
    test::TXTestWindow second(FDisplay, 20, 0, 10, 10, 0, window.Id());
    test::TXTestWindow third(FDisplay, 40, 0, 10, 10, 0, window.Id());
    test::TXTestWindow grandchild(FDisplay, 0, 0, 2, 2, 0, first.Id());
    SetClass(first.Id(), "TButton");
    XStoreName(D(), first.Id(), "  OK  ");
    SetClass(second.Id(), " \tTEdit  ");
    SetUtf8Name(second.Id(), "caf\xC3\xA9");
    SetUtf8Name(third.Id(), std::string(300, 'x'));

    Session().SendWindowInfo("Form1", window.Id());
    const TKXRLogMessage& m = Single();
    EXPECT_EQ(m.Title(), "Window Details=Form1");
    EXPECT_TRUE(m.MessageSubType().Equal(stIniProperties));
    const auto lines = Lines(m);
    EXPECT_EQ(SectionNames(lines),
              (std::vector<std::u16string>{u"Window text", u"Window Rect", u"Window Client Rect",
                                           u"Style", u"Borders", u"Creator", u"Child Window 1",
                                           u"Child Window 2", u"Child Window 3"}));
    EXPECT_EQ(Value(lines, u"Window text", u"Text"), UnicodeString(title.substr(0, 255)).u16())
        << "cut, not trimmed";
    EXPECT_EQ(Value(lines, u"Window Rect", u"Top"), u"60");
    EXPECT_EQ(Value(lines, u"Window Rect", u"Left"), u"500");
    EXPECT_EQ(Value(lines, u"Window Rect", u"Bottom"), u"162");
    EXPECT_EQ(Value(lines, u"Window Rect", u"Right"), u"702");
    EXPECT_EQ(Value(lines, u"Window Client Rect", u"Top"), u"61");
    EXPECT_EQ(Value(lines, u"Window Client Rect", u"Left"), u"501");
    EXPECT_EQ(Value(lines, u"Window Client Rect", u"Bottom"), u"161");
    EXPECT_EQ(Value(lines, u"Window Client Rect", u"Right"), u"701");
    // WS_BORDER shares a bit with WS_CAPTION, so both are named.
    EXPECT_EQ(Value(lines, u"Style", u"Style"),
              u"WS_POPUP, WS_VISIBLE, WS_CLIPSIBLINGS, WS_CLIPCHILDREN, WS_CAPTION, WS_BORDER");
    EXPECT_EQ(Value(lines, u"Style", u"Extended Style"), u"");
    EXPECT_EQ(Value(lines, u"Style", u"Other Stuff"), u"0");
    EXPECT_EQ(Value(lines, u"Borders", u"x"), u"1");
    EXPECT_EQ(Value(lines, u"Borders", u"y"), u"1");
    EXPECT_EQ(Value(lines, u"Creator", u"Creator Version"), u"2816");
    // Topmost first: the last one made is on top.
    EXPECT_EQ(Value(lines, u"Child Window 1", u"Class"), u"");
    EXPECT_EQ(Value(lines, u"Child Window 1", u"Content"), std::u16string(254, u'x'));
    EXPECT_EQ(Value(lines, u"Child Window 2", u"Class"), u"TEdit");
    EXPECT_EQ(Value(lines, u"Child Window 2", u"Content"),
              TEncoding::ANSI()->GetString(TEncoding::ANSI()->GetBytes(u"caf\u00E9")));
    EXPECT_EQ(Value(lines, u"Child Window 3", u"Class"), u"TButton");
    EXPECT_EQ(Value(lines, u"Child Window 3", u"Content"), u"OK");
}

TEST_F(SessionWindowInfoX11Test, ChildWindowWithoutChildrenHasSixSections) {
    test::TXTestWindow window(FDisplay, 720, 60, 50, 50);
    test::TXTestWindow child(FDisplay, 3, 4, 10, 10, 0, window.Id());
    Session().SendWindowInfo("child", child.Id());
    const auto lines = Lines(Single());
    EXPECT_EQ(SectionNames(lines).size(), 6u);
    EXPECT_EQ(Value(lines, u"Style", u"Style"),
              u"WS_CHILD, WS_VISIBLE, WS_CLIPSIBLINGS, WS_CLIPCHILDREN");
    EXPECT_EQ(Value(lines, u"Window Client Rect", u"Top"), u"64");
    EXPECT_EQ(Value(lines, u"Window Client Rect", u"Left"), u"723");
}

} // namespace
} // namespace vantrel
