#pragma once
// Test fixture: windows made and painted with plain Xlib in known colours, for capture tests.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <thread>
#include <vector>

#include <vantrel/platform/graphics/Graphics.h>

namespace vantrel::test {

/// A connection of the test's own.
class TXTestDisplay {
public:
    ~TXTestDisplay() {
        if (FDisplay) XCloseDisplay(FDisplay);
    }
    bool Open() { return (FDisplay = XOpenDisplay(nullptr)) != nullptr; }
    Display* Get() const { return FDisplay; }
    Window Root() const { return DefaultRootWindow(FDisplay); }
    TRect ScreenRect() const {
        const int screen = DefaultScreen(FDisplay);
        return TRect{0, 0, DisplayWidth(FDisplay, screen), DisplayHeight(FDisplay, screen)};
    }
    /// The root's _NET_WORKAREA items; empty when no window manager publishes one.
    std::vector<long> WorkArea() const {
        std::vector<long> values;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(FDisplay, Root(), XInternAtom(FDisplay, "_NET_WORKAREA", False), 0,
                               1024, False, XA_CARDINAL, &type, &format, &count, &after,
                               &data) == Success &&
            data) {
            values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
            XFree(data);
        }
        return values;
    }
    /// Publishes (x, y, width, height) items as _NET_WORKAREA; empty removes the property.
    void SetWorkArea(const std::vector<long>& AValues) {
        const Atom name = XInternAtom(FDisplay, "_NET_WORKAREA", False);
        if (AValues.empty()) {
            XDeleteProperty(FDisplay, Root(), name);
        } else {
            XChangeProperty(FDisplay, Root(), name, XA_CARDINAL, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(AValues.data()),
                            static_cast<int>(AValues.size()));
        }
        XSync(FDisplay, False);
    }

private:
    Display* FDisplay = nullptr;
};

/// An override-redirect window (no window manager moves it), white until painted.
class TXTestWindow {
public:
    static constexpr TColor kTopLeft = 0x0000FF;    // red
    static constexpr TColor kTopRight = 0x00FF00;   // green
    static constexpr TColor kBottomLeft = 0xFF0000; // blue
    static constexpr TColor kBottomRight = 0x563412;
    static constexpr TColor kBorder = 0x00FFFF; // yellow

    /// Made at (AX, AY) of AParent (0: the root) and, with AMap, shown before it returns.
    TXTestWindow(TXTestDisplay& ADisplay, int AX, int AY, int AWidth, int AHeight, int ABorder = 0,
                 Window AParent = 0, bool AMap = true)
        : FDisplay(ADisplay.Get()), FWidth(AWidth), FHeight(AHeight) {
        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.background_pixel = Pixel(clWhite);
        attributes.border_pixel = Pixel(kBorder);
        attributes.event_mask = ExposureMask;
        FWindow = XCreateWindow(
            FDisplay, AParent ? AParent : ADisplay.Root(), AX, AY, static_cast<unsigned>(AWidth),
            static_cast<unsigned>(AHeight), static_cast<unsigned>(ABorder), CopyFromParent,
            InputOutput, CopyFromParent,
            CWOverrideRedirect | CWBackPixel | CWBorderPixel | CWEventMask, &attributes);
        FGC = XCreateGC(FDisplay, FWindow, 0, nullptr);
        if (AMap) {
            XMapWindow(FDisplay, FWindow);
            XSync(FDisplay, False);
            WaitForExpose();
        }
        XSync(FDisplay, False);
    }
    ~TXTestWindow() {
        XFreeGC(FDisplay, FGC);
        XDestroyWindow(FDisplay, FWindow);
        XSync(FDisplay, False);
    }
    TXTestWindow(const TXTestWindow&) = delete;
    TXTestWindow& operator=(const TXTestWindow&) = delete;

    /// The window id as the library takes it.
    std::uint32_t Id() const { return static_cast<std::uint32_t>(FWindow); }

    void Fill(TColor AColor) { Paint(AColor, 0, 0, FWidth, FHeight); }
    /// Four quadrants: kTopLeft, kTopRight, kBottomLeft, kBottomRight.
    void PaintQuadrants() {
        const int w = FWidth / 2, h = FHeight / 2;
        Paint(kTopLeft, 0, 0, w, h);
        Paint(kTopRight, w, 0, FWidth - w, h);
        Paint(kBottomLeft, 0, h, w, FHeight - h);
        Paint(kBottomRight, w, h, FWidth - w, FHeight - h);
    }
    /// Marks the window as one a window manager manages.
    void SetWMState() {
        const Atom state = XInternAtom(FDisplay, "WM_STATE", False);
        const long data[2] = {1, 0}; // normal state, no icon window
        XChangeProperty(FDisplay, FWindow, state, state, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data), 2);
        XSync(FDisplay, False);
    }

private:
    unsigned long Pixel(TColor AColor) {
        XColor color{};
        color.red = static_cast<unsigned short>((AColor & 0xFF) * 257);
        color.green = static_cast<unsigned short>(((AColor >> 8) & 0xFF) * 257);
        color.blue = static_cast<unsigned short>(((AColor >> 16) & 0xFF) * 257);
        XAllocColor(FDisplay, DefaultColormap(FDisplay, DefaultScreen(FDisplay)), &color);
        return color.pixel;
    }
    void Paint(TColor AColor, int AX, int AY, int AWidth, int AHeight) {
        XSetForeground(FDisplay, FGC, Pixel(AColor));
        XFillRectangle(FDisplay, FWindow, FGC, AX, AY, static_cast<unsigned>(AWidth),
                       static_cast<unsigned>(AHeight));
        XSync(FDisplay, False);
    }
    // The server shows a new window only after it has been exposed; wait for that (5 s at most).
    void WaitForExpose() {
        XEvent event;
        for (int i = 0; i < 1000; ++i) {
            if (XCheckTypedWindowEvent(FDisplay, FWindow, Expose, &event)) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    Display* FDisplay;
    Window FWindow = 0;
    GC FGC = nullptr;
    int FWidth;
    int FHeight;
};

} // namespace vantrel::test
