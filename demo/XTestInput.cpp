#include "demo/XTestInput.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace vantrel {

TXTestInput::TXTestInput() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return;
    int eventBase, errorBase, major, minor;
    if (!XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor)) {
        XCloseDisplay(display);
        return;
    }
    FDisplay = display;
}

TXTestInput::~TXTestInput() {
    if (FDisplay != nullptr) XCloseDisplay(FDisplay);
}

void TXTestInput::MoveTo(int AX, int AY) {
    if (FDisplay == nullptr) return;
    XTestFakeMotionEvent(FDisplay, -1, AX, AY, CurrentTime);
    XSync(FDisplay, False);
}

void TXTestInput::Click(unsigned AButton) {
    if (FDisplay == nullptr) return;
    XTestFakeButtonEvent(FDisplay, AButton, True, CurrentTime);
    XTestFakeButtonEvent(FDisplay, AButton, False, CurrentTime);
    XSync(FDisplay, False);
}

void TXTestInput::Type(unsigned long AKeySym) {
    if (FDisplay == nullptr) return;
    const KeyCode code = XKeysymToKeycode(FDisplay, AKeySym);
    if (code == 0) return;
    XTestFakeKeyEvent(FDisplay, code, True, CurrentTime);
    XTestFakeKeyEvent(FDisplay, code, False, CurrentTime);
    XSync(FDisplay, False);
}

} // namespace vantrel
