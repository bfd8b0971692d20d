#pragma once
// Reading the state of windows: rectangles, style, texts and children. On Linux the windows
// are those of the X11 display named by DISPLAY, a handle being an X11 window id. Without a
// display, or for a handle that is no window, every query fails the way a failed Win32 call
// does: a zero record, empty texts, no children.
#include <cstdint>
#include <memory>
#include <vector>

#include <vantrel/platform/rtl/Types.h>
#include <vantrel/platform/rtl/UnicodeString.h>

namespace vantrel {

/// What GetWindowInfo reports of a window.
///
/// On X11 the rectangles are in root-window coordinates; the window rectangle is the frame a
/// window manager put around a managed top-level window (else the window itself), its border
/// included; the client rectangle is the window's inside. The border widths are the distances
/// between the two at the left and at the bottom. The creator version is the X protocol's
/// (major << 8 | minor, 0x0B00 for X11.0). The style words are built from the X11 state:
///   WS_VISIBLE       the window is mapped (even when an ancestor is not);
///   WS_CHILD         its parent is not the root and it is no managed top-level window;
///   WS_POPUP         a top-level window with override-redirect (menus, tooltips);
///   WS_DISABLED      it never takes the keyboard focus (WM_HINTS input False, no WM_TAKE_FOCUS);
///   WS_CLIPSIBLINGS, WS_CLIPCHILDREN  an InputOutput window, whose drawing X11 always clips;
///   WS_BORDER        an X11 border wider than 0;
///   WS_MINIMIZE      WM_STATE iconic;  WS_MAXIMIZE  _NET_WM_STATE maximized both ways;
///   WS_EX_TOPMOST    _NET_WM_STATE_ABOVE;  WS_EX_TOOLWINDOW  _NET_WM_STATE_SKIP_TASKBAR;
///   WS_EX_TRANSPARENT an InputOnly window, which is never drawn.
/// The window status is 1 when the window is _NET_ACTIVE_WINDOW or has the input focus.
struct TWindowInfo {
    TRect rcWindow;
    TRect rcClient;
    std::uint32_t dwStyle = 0;
    std::uint32_t dwExStyle = 0;
    std::uint32_t dwWindowStatus = 0;
    std::uint32_t cxWindowBorders = 0;
    std::uint32_t cyWindowBorders = 0;
    std::uint16_t wCreatorVersion = 0;
};

/// A connection for reading windows; one per operation, used by one thread.
class TWindowQuery {
public:
    /// Connects to the display; without one every query fails.
    TWindowQuery();
    ~TWindowQuery();
    TWindowQuery(const TWindowQuery&) = delete;
    TWindowQuery& operator=(const TWindowQuery&) = delete;

    /// Fills AInfo; false, with AInfo all zero, when AWindow is no window.
    bool GetWindowInfo(HWND AWindow, TWindowInfo& AInfo);
    /// The window's title (_NET_WM_NAME, else WM_NAME), cut to AMaxCount - 1 UTF-16 units as a
    /// buffer of AMaxCount characters with its terminator holds it.
    UnicodeString GetWindowText(HWND AWindow, int AMaxCount);
    /// The class part of the window's WM_CLASS, cut like GetWindowText.
    UnicodeString RealGetWindowClass(HWND AWindow, int AMaxCount);
    /// The direct children in stacking order, topmost first.
    std::vector<HWND> GetChildWindows(HWND AWindow);

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace vantrel
