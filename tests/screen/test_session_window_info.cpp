// Window details sent by the general session, of real X11 windows.
#include <cstdlib>
#include <stdexcept>

#include <gtest/gtest.h>

#include "log/SessionTest.h"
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
    // The payload bytes are decoded as ANSI into UTF-16 before the text is split.
    const std::u16string text = TEncoding::ANSI()->GetString(Payload(m));
    std::vector<std::u16string> lines;
    std::size_t at = 0;
    // Splits at each CR LF and drops the separator. For example "a\r\nb\r\n" gives {"a", "b"} and
    // ends with at = 6, which equals the size; "a\r\nb" leaves at = 3 against a size of 4 and
    // throws.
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
    // True while the lines read so far are inside the wanted section; each header line sets it
    // again.
    bool in = false;
    for (const auto& l : ALines) {
        if (!l.empty() && l.front() == u'[')
            in = l == u"[" + ASection + u"]";
        else if (in && l.starts_with(AKey + u"="))
            return l.substr(AKey.size() + 1);
    }
    // A sentinel, so an absent key differs from a key that is present with an empty value.
    return u"<missing>";
}

class SessionWindowInfoX11Test : public test::SessionTest {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X11 display";
        ASSERT_TRUE(FDisplay.Open()) << "DISPLAY is set but cannot be opened";
    }
    Display* D() { return FDisplay.Get(); }
    // Sets WM_CLASS with the fixed instance "instance". The class is copied into a std::string
    // because XClassHint takes non-const char pointers.
    void SetClass(std::uint32_t AWindow, const char* AClass) {
        char name[] = "instance";
        std::string cls(AClass);
        XClassHint hint{name, cls.data()};
        XSetClassHint(D(), AWindow, &hint);
        XSync(D(), False);
    }
    void SetUtf8Name(std::uint32_t AWindow, const std::string& AName) {
        // Writes raw UTF-8 bytes as an 8-bit UTF8_STRING, replacing any earlier value.
        XChangeProperty(D(), AWindow, XInternAtom(D(), "_NET_WM_NAME", False),
                        XInternAtom(D(), "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(AName.data()),
                        static_cast<int>(AName.size()));
        XSync(D(), False);
    }

    test::TXTestDisplay FDisplay;
    test::TempWindowsDir FWindows; // no default INI file unless a test writes one
};

TEST_F(SessionWindowInfoX11Test, WindowWithThreeChildren) {
    // Border 1, so the outer rectangle spans 200 + 2 by 100 + 2 pixels.
    test::TXTestWindow window(FDisplay, 500, 60, 200, 100, /*ABorder=*/1);
    std::string title = " ";
    // One leading blank plus 299 letters cycling from 'a' to 'z', 300 characters in all, longer
    // than the 255 that are kept.
    for (int i = 0; i < 299; ++i) title += static_cast<char>('a' + i % 26);
    XStoreName(D(), window.Id(), title.c_str());
    test::TXTestWindow first(FDisplay, 0, 0, 10, 10, 0, window.Id());
    test::TXTestWindow second(FDisplay, 20, 0, 10, 10, 0, window.Id());
    test::TXTestWindow third(FDisplay, 40, 0, 10, 10, 0, window.Id());
    // A grandchild, which should not add a section: only the three direct children are listed.
    test::TXTestWindow grandchild(FDisplay, 0, 0, 2, 2, 0, first.Id());
    SetClass(first.Id(), "TButton");
    XStoreName(D(), first.Id(), "  OK  ");
    SetClass(second.Id(), " \tTEdit  ");
    // UTF-8 for "café", which the payload carries through the ANSI code page.
    SetUtf8Name(second.Id(), "caf\xC3\xA9");
    SetUtf8Name(third.Id(), std::string(300, 'x'));

    Session().SendWindowInfo("Form1", window.Id());
    const TKXRLogMessage& m = Single();
    EXPECT_EQ(m.Title(), "Window Details=Form1");
    EXPECT_TRUE(m.MessageSubType().Equal(stIniProperties));
    const auto lines = Lines(m);
    // Six fixed sections come first, then one section per direct child.
    EXPECT_EQ(SectionNames(lines),
              (std::vector<std::u16string>{u"Window text", u"Window Rect", u"Window Client Rect",
                                           u"Style", u"Borders", u"Creator", u"Child Window 1",
                                           u"Child Window 2", u"Child Window 3"}));
    // Only the first 255 characters are kept, leading blank included.
    EXPECT_EQ(Value(lines, u"Window text", u"Text"), UnicodeString(title.substr(0, 255)).u16())
        << "cut, not trimmed";
    EXPECT_EQ(Value(lines, u"Window Rect", u"Top"), u"60");
    EXPECT_EQ(Value(lines, u"Window Rect", u"Left"), u"500");
    // Bottom is 60 + 100 + 2 × 1 border = 162; Right is 500 + 200 + 2 = 702.
    EXPECT_EQ(Value(lines, u"Window Rect", u"Bottom"), u"162");
    EXPECT_EQ(Value(lines, u"Window Rect", u"Right"), u"702");
    // The client area starts inside the 1-pixel border: 61 and 501, and ends at 161 and 701.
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
    // 2816 is 0x0B00, the same creator version that WindowInfoTest checks.
    EXPECT_EQ(Value(lines, u"Creator", u"Creator Version"), u"2816");
    // Topmost first: the last one made is on top.
    EXPECT_EQ(Value(lines, u"Child Window 1", u"Class"), u"");
    // The 300-character _NET_WM_NAME is cut to 254 characters here.
    EXPECT_EQ(Value(lines, u"Child Window 1", u"Content"), std::u16string(254, u'x'));
    // The class " \tTEdit  " is trimmed of its blanks and tab.
    EXPECT_EQ(Value(lines, u"Child Window 2", u"Class"), u"TEdit");
    EXPECT_EQ(Value(lines, u"Child Window 2", u"Content"),
              TEncoding::ANSI()->GetString(TEncoding::ANSI()->GetBytes(u"caf\u00E9")));
    EXPECT_EQ(Value(lines, u"Child Window 3", u"Class"), u"TButton");
    // "  OK  " is trimmed to "OK".
    EXPECT_EQ(Value(lines, u"Child Window 3", u"Content"), u"OK");
}

TEST_F(SessionWindowInfoX11Test, ChildWindowWithoutChildrenHasSixSections) {
    test::TXTestWindow window(FDisplay, 720, 60, 50, 50);
    test::TXTestWindow child(FDisplay, 3, 4, 10, 10, 0, window.Id());
    Session().SendWindowInfo("child", child.Id());
    const auto lines = Lines(Single());
    // A window with no children has only the six fixed sections.
    EXPECT_EQ(SectionNames(lines).size(), 6u);
    EXPECT_EQ(Value(lines, u"Style", u"Style"),
              u"WS_CHILD, WS_VISIBLE, WS_CLIPSIBLINGS, WS_CLIPCHILDREN");
    // Screen coordinates: the parent's 60 + 4 and 720 + 3, since the parent has no border.
    EXPECT_EQ(Value(lines, u"Window Client Rect", u"Top"), u"64");
    EXPECT_EQ(Value(lines, u"Window Client Rect", u"Left"), u"723");
}

} // namespace
} // namespace vantrel
