#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/system/WindowInfo.h"

// Xlib's macros last, after every header they could clash with.
#include "platform/XTestWindow.h"
#include <X11/Xutil.h>

namespace vantrel {
namespace {

using test::TXTestDisplay;
using test::TXTestWindow;

// Windows style bit values, used here only to build the expected results.
constexpr std::uint32_t WS_POPUP = 0x80000000, WS_CHILD = 0x40000000, WS_MINIMIZE = 0x20000000,
                        WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000,
                        WS_CLIPSIBLINGS = 0x04000000, WS_CLIPCHILDREN = 0x02000000,
                        WS_MAXIMIZE = 0x01000000, WS_BORDER = 0x00800000;
constexpr std::uint32_t WS_EX_TOPMOST = 0x08, WS_EX_TRANSPARENT = 0x20, WS_EX_TOOLWINDOW = 0x80;

class WindowInfoTest : public testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X11 display";
        ASSERT_TRUE(FDisplay.Open()) << "DISPLAY is set but cannot be opened";
    }
    Display* D() { return FDisplay.Get(); }
    // Checks TWindowQuery against live X11 windows. It turns X geometry, map state, WM_STATE,
    // _NET_WM_STATE, WM hints and protocols, and the input-only class into Windows-style
    // rectangles and style bits. It reads window texts and class names within a length limit that
    // counts a terminator, and lists direct children topmost first. For windows that are gone, and
    // with no display at all, it fails and leaves zeroed results. Each helper that writes a
    // property calls XSync afterwards, so the server holds the change before the query that
    // follows reads it.
    Atom AtomOf(const char* AName) { return XInternAtom(D(), AName, False); }
    // Replaces the property with a 32-bit XA_ATOM list. Xlib takes format-32 data as an array of
    // long, hence the vector of long.
    void SetAtoms(std::uint32_t AWindow, const char* AProperty,
                  std::initializer_list<const char*> AAtoms) {
        std::vector<long> atoms;
        for (const char* a : AAtoms) atoms.push_back(static_cast<long>(AtomOf(a)));
        XChangeProperty(D(), AWindow, AtomOf(AProperty), XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()),
                        static_cast<int>(atoms.size()));
        XSync(D(), False);
    }
    // A fresh TWindowQuery for each call. EXPECT rather than ASSERT lets the caller go on
    // comparing whatever field the call filled.
    std::uint32_t Style(std::uint32_t AWindow) {
        TWindowInfo info;
        EXPECT_TRUE(TWindowQuery().GetWindowInfo(AWindow, info));
        return info.dwStyle;
    }
    std::uint32_t ExStyle(std::uint32_t AWindow) {
        TWindowInfo info;
        EXPECT_TRUE(TWindowQuery().GetWindowInfo(AWindow, info));
        return info.dwExStyle;
    }

    TXTestDisplay FDisplay;
};

TEST_F(WindowInfoTest, RectanglesBordersAndCreatorVersion) {
    TXTestWindow window(FDisplay, 30, 40, 200, 100, /*ABorder=*/2);
    TWindowInfo info;
    ASSERT_TRUE(TWindowQuery().GetWindowInfo(window.Id(), info));
    // X11 places a window by the outer corner of its border.
    EXPECT_EQ(info.rcWindow, (TRect{30, 40, 234, 144}));
    // The client area lies inside the 2-pixel border: 30 + 2, 40 + 2, 232, 142.
    EXPECT_EQ(info.rcClient, (TRect{32, 42, 232, 142}));
    EXPECT_EQ(info.cxWindowBorders, 2u);
    EXPECT_EQ(info.cyWindowBorders, 2u);
    EXPECT_EQ(info.wCreatorVersion, 0x0B00);
    EXPECT_EQ(info.dwStyle, WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER);
    EXPECT_EQ(info.dwExStyle, 0u);

    TXTestWindow child(FDisplay, 5, 6, 10, 10, 0, window.Id());
    ASSERT_TRUE(TWindowQuery().GetWindowInfo(child.Id(), info));
    // The parent's client origin (32, 42) plus the child's offset (5, 6) gives (37, 48); adding
    // the 10×10 size gives (47, 58).
    EXPECT_EQ(info.rcClient, (TRect{37, 48, 47, 58}))
        << "screen coordinates, inside the parent's border";
    EXPECT_EQ(info.dwStyle, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
}

TEST_F(WindowInfoTest, StyleFromTheX11State) {
    TXTestWindow top(FDisplay, 300, 10, 20, 20);
    TXTestWindow hidden(FDisplay, 1, 1, 5, 5, 0, top.Id(), /*AMap=*/false);
    // Unmapped, so WS_VISIBLE is absent.
    EXPECT_EQ(Style(hidden.Id()), WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);

    // A window manager's client sits in a frame; it is a top-level window, not a child, and its
    // window rectangle is the frame's.
    const Window client = XCreateSimpleWindow(D(), top.Id(), 3, 4, 10, 10, 0, 0, 0);
    XMapWindow(D(), client);
    XSync(D(), False);
    const auto clientId = static_cast<std::uint32_t>(client);
    // Without WM_STATE, a window inside another window is a child.
    EXPECT_EQ(Style(clientId), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    const long normal[2] = {NormalState, 0};
    XChangeProperty(D(), client, AtomOf("WM_STATE"), AtomOf("WM_STATE"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(normal), 2);
    XSync(D(), False);
    // Once WM_STATE is set, WS_CHILD is dropped and the window is treated as top-level.
    EXPECT_EQ(Style(clientId), WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    TWindowInfo info;
    ASSERT_TRUE(TWindowQuery().GetWindowInfo(clientId, info));
    // The window rectangle is the parent's (the frame's), not the client's own.
    EXPECT_EQ(info.rcWindow, (TRect{300, 10, 320, 30}));
    EXPECT_EQ(info.rcClient, (TRect{303, 14, 313, 24}));
    EXPECT_EQ(info.cxWindowBorders, 3u);
    EXPECT_EQ(info.cyWindowBorders, 6u);
    XDestroyWindow(D(), client);
    XSync(D(), False);

    top.SetWMState();
    const long iconic[2] = {IconicState, 0};
    XChangeProperty(D(), top.Id(), AtomOf("WM_STATE"), AtomOf("WM_STATE"), 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(iconic), 2);
    XSync(D(), False);
    // IconicState in WM_STATE maps to WS_MINIMIZE.
    EXPECT_EQ(Style(top.Id()) & WS_MINIMIZE, WS_MINIMIZE);

    SetAtoms(top.Id(), "_NET_WM_STATE", {"_NET_WM_STATE_MAXIMIZED_VERT"});
    // Maximized vertically alone does not set WS_MAXIMIZE; both directions are needed.
    EXPECT_EQ(Style(top.Id()) & WS_MAXIMIZE, 0u) << "one way only";
    SetAtoms(top.Id(), "_NET_WM_STATE",
             {"_NET_WM_STATE_MAXIMIZED_HORZ", "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_ABOVE",
              "_NET_WM_STATE_SKIP_TASKBAR"});
    EXPECT_EQ(Style(top.Id()) & WS_MAXIMIZE, WS_MAXIMIZE);
    // _NET_WM_STATE_ABOVE maps to WS_EX_TOPMOST and SKIP_TASKBAR to WS_EX_TOOLWINDOW; the maximize
    // atoms add no extended bits.
    EXPECT_EQ(ExStyle(top.Id()), WS_EX_TOPMOST | WS_EX_TOOLWINDOW);

    XWMHints hints{};
    // An input hint of False makes the window WS_DISABLED, until WM_TAKE_FOCUS is listed among its
    // protocols.
    hints.flags = InputHint;
    hints.input = False;
    XSetWMHints(D(), top.Id(), &hints);
    XSync(D(), False);
    EXPECT_EQ(Style(top.Id()) & WS_DISABLED, WS_DISABLED);
    Atom takeFocus = AtomOf("WM_TAKE_FOCUS");
    XSetWMProtocols(D(), top.Id(), &takeFocus, 1);
    XSync(D(), False);
    EXPECT_EQ(Style(top.Id()) & WS_DISABLED, 0u) << "a window that takes the focus itself";
}

TEST_F(WindowInfoTest, InputOnlyWindowIsTransparent) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    // An unmapped InputOnly window on the root: no WS_VISIBLE, only WS_POPUP and
    // WS_EX_TRANSPARENT.
    const Window w = XCreateWindow(D(), FDisplay.Root(), 0, 0, 10, 10, 0, 0, InputOnly,
                                   CopyFromParent, CWOverrideRedirect, &attributes);
    XSync(D(), False);
    TWindowInfo info;
    ASSERT_TRUE(TWindowQuery().GetWindowInfo(static_cast<std::uint32_t>(w), info));
    EXPECT_EQ(info.dwStyle, WS_POPUP);
    EXPECT_EQ(info.dwExStyle, WS_EX_TRANSPARENT);
    XDestroyWindow(D(), w);
    XSync(D(), False);
}

TEST_F(WindowInfoTest, ActiveWhenItHasTheFocus) {
    TXTestWindow window(FDisplay, 330, 10, 20, 20);
    Window focus = None;
    int revert = 0;
    // The current focus is saved so it can be restored and later tests are not affected.
    XGetInputFocus(D(), &focus, &revert);
    XSetInputFocus(D(), window.Id(), RevertToPointerRoot, CurrentTime);
    XSync(D(), False);
    TWindowInfo info;
    ASSERT_TRUE(TWindowQuery().GetWindowInfo(window.Id(), info));
    // Status 1 means the window holds the input focus.
    EXPECT_EQ(info.dwWindowStatus, 1u);
    XSetInputFocus(D(), focus, revert, CurrentTime);
    XSync(D(), False);
}

TEST_F(WindowInfoTest, TextsAndClass) {
    TXTestWindow window(FDisplay, 360, 10, 20, 20);
    TWindowQuery query;
    EXPECT_EQ(query.GetWindowText(window.Id(), 256), "");
    EXPECT_EQ(query.RealGetWindowClass(window.Id(), 255), "");
    // WM_NAME is read as Latin-1, so byte 0xE9 becomes U+00E9.
    XStoreName(D(), window.Id(), "caf\xE9"); // WM_NAME in Latin-1
    XSync(D(), False);
    EXPECT_EQ(query.GetWindowText(window.Id(), 256), u"caf\u00E9");
    const std::string utf8 = "\xE2\x82\xAC uro";
    XChangeProperty(D(), window.Id(), AtomOf("_NET_WM_NAME"), AtomOf("UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.data()),
                    static_cast<int>(utf8.size()));
    XSync(D(), False);
    EXPECT_EQ(query.GetWindowText(window.Id(), 256), u"\u20AC uro") << "_NET_WM_NAME comes first";
    // The limit counts a terminator: 3 leaves room for 2 characters, "€ ", and 0 gives an empty
    // string.
    EXPECT_EQ(query.GetWindowText(window.Id(), 3), u"\u20AC ") << "room for the terminator";
    EXPECT_EQ(query.GetWindowText(window.Id(), 0), "");
    char name[] = "instance", cls[] = "TMyClass";
    XClassHint hint{name, cls};
    XSetClassHint(D(), window.Id(), &hint);
    XSync(D(), False);
    EXPECT_EQ(query.RealGetWindowClass(window.Id(), 255), "TMyClass");
    // A limit of 4 keeps 3 characters plus the terminator.
    EXPECT_EQ(query.RealGetWindowClass(window.Id(), 4), "TMy");
}

TEST_F(WindowInfoTest, ChildrenTopmostFirst) {
    TXTestWindow parent(FDisplay, 390, 10, 40, 40);
    TXTestWindow first(FDisplay, 0, 0, 5, 5, 0, parent.Id());
    TXTestWindow second(FDisplay, 5, 0, 5, 5, 0, parent.Id());
    // The unmapped third child is still listed; the grandchild is not, because only direct
    // children are returned.
    TXTestWindow third(FDisplay, 10, 0, 5, 5, 0, parent.Id(), /*AMap=*/false);
    TXTestWindow grandchild(FDisplay, 0, 0, 2, 2, 0, first.Id());
    TWindowQuery query;
    EXPECT_EQ(query.GetChildWindows(parent.Id()),
              (std::vector<HWND>{third.Id(), second.Id(), first.Id()}));
    // Raising first moves it to the top, so it leads; the others keep their order.
    XRaiseWindow(D(), first.Id());
    XSync(D(), False);
    EXPECT_EQ(query.GetChildWindows(parent.Id()),
              (std::vector<HWND>{first.Id(), third.Id(), second.Id()}));
    EXPECT_TRUE(query.GetChildWindows(second.Id()).empty());
}

TEST_F(WindowInfoTest, NoSuchWindowGivesZeros) {
    TXTestWindow window(FDisplay, 440, 10, 5, 5);
    // Ids near this client's own windows fall inside its resource range, but this one names no
    // window.
    const HWND gone = window.Id() + 1000; // an id of our client's range that names no window
    TWindowQuery query;
    TWindowInfo info;
    // Set beforehand so the test shows that a failing query clears the fields.
    info.dwStyle = 7;
    EXPECT_FALSE(query.GetWindowInfo(gone, info));
    EXPECT_EQ(info.rcWindow, TRect{});
    EXPECT_EQ(info.dwStyle, 0u);
    EXPECT_EQ(info.wCreatorVersion, 0);
    EXPECT_EQ(query.GetWindowText(gone, 256), "");
    EXPECT_EQ(query.RealGetWindowClass(gone, 255), "");
    EXPECT_TRUE(query.GetChildWindows(gone).empty());
    // Id 0 fails as well, without stopping later calls on the same query.
    EXPECT_FALSE(query.GetWindowInfo(0, info));
    // The same query goes on working after the errors.
    EXPECT_TRUE(query.GetWindowInfo(window.Id(), info));
}

TEST(WindowInfoWithoutDisplayTest, EveryQueryFails) {
    const char* display = std::getenv("DISPLAY");
    // DISPLAY is saved so it can be restored. EXPECT failures do not return early, so the restore
    // at the end always runs.
    const std::string saved = display ? display : "";
    ::unsetenv("DISPLAY");
    TWindowQuery query;
    TWindowInfo info;
    EXPECT_FALSE(query.GetWindowInfo(1, info));
    EXPECT_EQ(info.rcClient, TRect{});
    EXPECT_EQ(query.GetWindowText(1, 256), "");
    EXPECT_EQ(query.RealGetWindowClass(1, 255), "");
    EXPECT_TRUE(query.GetChildWindows(1).empty());
    if (display) ::setenv("DISPLAY", saved.c_str(), 1);
}

} // namespace
} // namespace vantrel
