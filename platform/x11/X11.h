#pragma once
// Internal to the platform layer, not part of the public API: how it talks to X11 through Xlib
// (its connections, its error trap) and the window reads that its X11 users share. Include it
// only where VANTREL_HAVE_X11 is set, after the other headers (Xlib's macros clash with names).
#include <memory>
#include <vector>

#include <vantrel/platform/rtl/Types.h>

#include <X11/Xlib.h>

namespace vantrel::x11 {

struct TDisplayCloser {
    void operator()(Display* ADisplay) const { XCloseDisplay(ADisplay); }
};
/// A connection of the platform layer's own, closed when it goes; used by one thread at a time.
using TDisplayPtr = std::unique_ptr<Display, TDisplayCloser>;

/// Connects to the display named by DISPLAY, sharing nothing with the application's
/// connections; null without a display.
TDisplayPtr OpenDisplay();

/// Xlib sends every protocol error to one process-wide handler, and the default one ends the
/// process. Every call of the platform layer that talks to the server runs under a trap: while
/// it lives it holds the one process-wide lock of the traps, the errors of its connection are
/// recorded instead of handled, and those of other connections go on to the handler it found.
/// On leaving it waits for the server's answers, then puts that handler back. Traps do not nest.
class TErrorTrap {
public:
    explicit TErrorTrap(Display* ADisplay);
    ~TErrorTrap();
    TErrorTrap(const TErrorTrap&) = delete;
    TErrorTrap& operator=(const TErrorTrap&) = delete;

    /// Whether a request made under the trap has failed; waits for the server's answers first.
    bool Failed();

private:
    Display* FDisplay;
};

/// The atom of AName, or None when the server knows no such name (without making it one).
Atom ExistingAtom(Display* ADisplay, const char* AName);
/// The items of a 32-bit property (Xlib hands them over as longs); empty when it is missing.
std::vector<long> LongProperty(Display* ADisplay, Window AWindow, const char* AName);
/// Whether a window manager manages the window: it marks its top-level windows with WM_STATE.
bool IsManaged(Display* ADisplay, Window AWindow);
/// The frame a window manager put a managed window into, its ancestor just below the root;
/// any other window is its own frame.
Window FrameOf(Display* ADisplay, Window AWindow);
/// The window's rectangle in root coordinates, its X11 border included (AOuter) or not, and its
/// attributes; false when there is no such window.
bool RootArea(Display* ADisplay, Window AWindow, bool AOuter, TRect& ARect,
              XWindowAttributes& AAttributes);

} // namespace vantrel::x11
