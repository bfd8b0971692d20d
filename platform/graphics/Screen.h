#pragma once
// The screen and its windows as drawing surfaces: rectangles and device contexts to read from.
// On Windows these are the Win32 device contexts of the screen and its windows. On Linux this
// is the X11 display named by DISPLAY. Without a display every call fails the way
// a failed Win32 call does: no rectangle, no device context. Pixels are read from TrueColor
// and DirectColor displays; other visuals read nothing (the destination keeps its pixels).
#include <vantrel/platform/graphics/DeviceContext.h>
#include <vantrel/platform/graphics/Graphics.h>

namespace vantrel {

/// The window's bounding rectangle in screen coordinates, including its border and the frame
/// a window manager put around it. False, with ARect all 0, when there is no such window.
bool GetWindowRect(HWND AWindow, TRect& ARect);
/// The work area of the primary (default) screen: the current desktop's _NET_WORKAREA when a
/// window manager publishes it, else the whole screen; clipped to the screen. False, all 0,
/// without a display.
bool GetWorkArea(TRect& ARect);
/// A device context reading the window's inside (border and frame excluded), or the whole
/// screen for AWindow 0; (0, 0) is its top-left corner. Null when there is no such window.
/// A window that is not shown reads nothing. Free it with ReleaseDC.
HDC GetDC(HWND AWindow);
/// Like GetDC, but (0, 0) is the top-left corner of the window's frame (GetWindowRect).
HDC GetWindowDC(HWND AWindow);
/// Frees a device context of GetDC or GetWindowDC: 1; any other handle is left alone: 0.
int ReleaseDC(HWND AWindow, HDC ADC);

} // namespace vantrel
