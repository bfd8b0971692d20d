/*
 * Gives the platform layer its own X connection, a trap for X protocol errors, and reads of window
 * properties and geometry. A TErrorTrap takes gTrapLock and installs RecordErrors for its
 * lifetime. RecordErrors only sets gFailed for errors on the trapped connection and passes the
 * rest to the handler it replaced. Failed and the destructor both call XSync first, so errors
 * still in flight are counted before the flag is read or the old handler comes back. FrameOf uses
 * IsManaged, which reads WM_STATE through LongProperty, and then climbs XQueryTree parents.
 */
#if VANTREL_HAVE_X11

#include "platform/x11/X11.h"

#include <atomic>
#include <mutex>

namespace vantrel::x11 {
namespace {

std::mutex gTrapLock;
// Read by the handler on whichever thread meets an X error, hence atomic.
std::atomic<Display*> gTrapped{nullptr};
std::atomic<XErrorHandler> gPrevious{nullptr};
// Only the thread holding the trap uses the trapped connection, so only it writes this.
bool gFailed = false;

// Errors on the trapped connection set gFailed and stop there. Errors on any other connection go
// to the handler found when the trap was made, or are dropped when there was none.
int RecordErrors(Display* ADisplay, XErrorEvent* AEvent) {
    if (ADisplay == gTrapped.load()) {
        gFailed = true;
        return 0;
    }
    const XErrorHandler previous = gPrevious.load();
    return previous ? previous(ADisplay, AEvent) : 0;
}

} // namespace

TDisplayPtr OpenDisplay() { return TDisplayPtr(XOpenDisplay(nullptr)); }

TErrorTrap::TErrorTrap(Display* ADisplay) : FDisplay(ADisplay) {
    gTrapLock.lock();
    gFailed = false;
    gTrapped = ADisplay;
    gPrevious = XSetErrorHandler(RecordErrors);
}

TErrorTrap::~TErrorTrap() {
    XSync(FDisplay, False); // errors still on their way arrive while they are recorded
    XSetErrorHandler(gPrevious);
    gTrapped = nullptr;
    gTrapLock.unlock();
}

bool TErrorTrap::Failed() {
    XSync(FDisplay, False);
    return gFailed;
}

Atom ExistingAtom(Display* ADisplay, const char* AName) {
    return XInternAtom(ADisplay, AName, True);
}

std::vector<long> LongProperty(Display* ADisplay, Window AWindow, const char* AName) {
    std::vector<long> values;
    // A name the server has never interned cannot be set on any window, so the property request is
    // skipped and the result is empty.
    const Atom name = ExistingAtom(ADisplay, AName);
    if (name == None) return values;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // This asks for up to 1024 32-bit units of any type. Properties of format 8 or 16 are read and
    // freed but give an empty result.
    if (XGetWindowProperty(ADisplay, AWindow, name, 0, 1024, False, AnyPropertyType, &type, &format,
                           &count, &after, &data) == Success &&
        data) {
        if (format == 32)
            values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        XFree(data);
    }
    return values;
}

bool IsManaged(Display* ADisplay, Window AWindow) {
    return !LongProperty(ADisplay, AWindow, "WM_STATE").empty();
}

Window FrameOf(Display* ADisplay, Window AWindow) {
    if (!IsManaged(ADisplay, AWindow)) return AWindow;
    for (Window current = AWindow;;) {
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(ADisplay, current, &root, &parent, &children, &count)) return AWindow;
        if (children) XFree(children);
        // The climb stops when the parent is the root. For a managed window W in frame F under
        // root R, W's parent F is not R, so current becomes F; F's parent is R, so F is returned.
        if (parent == root || parent == None) return current;
        current = parent;
    }
}

bool RootArea(Display* ADisplay, Window AWindow, bool AOuter, TRect& ARect,
              XWindowAttributes& AAttributes) {
    if (!XGetWindowAttributes(ADisplay, AWindow, &AAttributes)) return false;
    int x = 0, y = 0;
    Window child = None;
    if (!XTranslateCoordinates(ADisplay, AWindow, AAttributes.root, 0, 0, &x, &y, &child))
        return false;
    const int border = AOuter ? AAttributes.border_width : 0;
    // The translated origin (0,0) is the inside corner of the window, so the border is taken off
    // one side and added to the other. For x=10, y=20, width 100, height 50, border 2 and AOuter,
    // the result is {8, 18, 112, 72}.
    ARect = TRect{x - border, y - border, x + AAttributes.width + border,
                  y + AAttributes.height + border};
    return true;
}

} // namespace vantrel::x11

#endif
