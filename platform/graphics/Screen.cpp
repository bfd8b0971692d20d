#include "platform/graphics/Screen.h"

#if VANTREL_HAVE_X11

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <bit>
#include <memory>
#include <mutex>
#include <vector>

namespace vantrel {

namespace {

// Xlib sends every protocol error to one process-wide handler, and the default one ends the
// process. While a trap is set, errors on the trapped connection are dropped (the calls used
// here wait for their replies and report failure themselves); those of other connections go
// to the handler that was there before.
std::mutex gTrapMutex;
Display* gTrapDisplay = nullptr;
XErrorHandler gPreviousHandler = nullptr;

int TrapErrors(Display* ADisplay, XErrorEvent* AEvent) {
    if (ADisplay == gTrapDisplay) return 0;
    return gPreviousHandler ? gPreviousHandler(ADisplay, AEvent) : 0;
}

class TErrorTrap {
public:
    explicit TErrorTrap(Display* ADisplay) : FLock(gTrapMutex), FDisplay(ADisplay) {
        gTrapDisplay = ADisplay;
        gPreviousHandler = XSetErrorHandler(TrapErrors);
    }
    ~TErrorTrap() {
        XSync(FDisplay, False);
        XSetErrorHandler(gPreviousHandler);
        gTrapDisplay = nullptr;
    }
    TErrorTrap(const TErrorTrap&) = delete;
    TErrorTrap& operator=(const TErrorTrap&) = delete;

private:
    std::lock_guard<std::mutex> FLock;
    Display* FDisplay;
};

struct TDisplayCloser {
    void operator()(Display* ADisplay) const { XCloseDisplay(ADisplay); }
};
using TDisplayPtr = std::unique_ptr<Display, TDisplayCloser>;

// A connection of our own for each operation: nothing is shared with the application's.
TDisplayPtr OpenDisplay() { return TDisplayPtr(XOpenDisplay(nullptr)); }

TRect ScreenRect(Display* ADisplay) {
    const int screen = DefaultScreen(ADisplay);
    return TRect{0, 0, DisplayWidth(ADisplay, screen), DisplayHeight(ADisplay, screen)};
}

TRect Intersect(const TRect& A, const TRect& B) {
    TRect r{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right), std::min(A.Bottom, B.Bottom)};
    if (r.Right < r.Left) r.Right = r.Left;
    if (r.Bottom < r.Top) r.Bottom = r.Top;
    return r;
}

// The 32-bit items of a property (Xlib hands them over as longs); empty when it is missing.
std::vector<long> CardinalProperty(Display* ADisplay, Window AWindow, const char* AName) {
    std::vector<long> values;
    const Atom name = XInternAtom(ADisplay, AName, True);
    if (name == None) return values;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(ADisplay, AWindow, name, 0, 1024, False, AnyPropertyType, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        if (format == 32) values.assign(reinterpret_cast<long*>(data), reinterpret_cast<long*>(data) + count);
        XFree(data);
    }
    return values;
}

bool HasProperty(Display* ADisplay, Window AWindow, const char* AName) {
    const Atom name = XInternAtom(ADisplay, AName, True);
    if (name == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const bool ok = XGetWindowProperty(ADisplay, AWindow, name, 0, 0, False, AnyPropertyType, &type, &format, &count,
                                       &after, &data) == Success;
    if (data != nullptr) XFree(data);
    return ok && type != None;
}

// A window manager marks the top-level windows it manages with WM_STATE and puts each into a
// frame window of its own; the frame is the managed window's ancestor just below the root.
Window FrameOf(Display* ADisplay, Window AWindow) {
    if (!HasProperty(ADisplay, AWindow, "WM_STATE")) return AWindow;
    Window current = AWindow;
    for (;;) {
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(ADisplay, current, &root, &parent, &children, &count)) return AWindow;
        if (children != nullptr) XFree(children);
        if (parent == root || parent == None) return current;
        current = parent;
    }
}

// The window's rectangle in root coordinates, its border included (AOuter) or not.
bool WindowArea(Display* ADisplay, Window AWindow, bool AOuter, TRect& AArea, bool& AViewable) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(ADisplay, AWindow, &attributes)) return false;
    int x = 0;
    int y = 0;
    Window child = None;
    if (!XTranslateCoordinates(ADisplay, AWindow, attributes.root, 0, 0, &x, &y, &child)) return false;
    const int border = AOuter ? attributes.border_width : 0;
    AArea = TRect{x - border, y - border, x + attributes.width + border, y + attributes.height + border};
    AViewable = attributes.map_state == IsViewable;
    return true;
}

// 0..255 from the bits of APixel under AMask.
std::uint32_t Channel(unsigned long APixel, unsigned long AMask) {
    const int shift = std::countr_zero(AMask);
    const unsigned long maximum = AMask >> shift;
    return static_cast<std::uint32_t>(((APixel & AMask) >> shift) * 255 / maximum);
}

// Reads a rectangle of the screen. A DC of a window keeps the window's rectangle as it was
// when the DC was made, as the Win32 one keeps its origin.
class TScreenDC final : public TDeviceContext {
public:
    TScreenDC(TDisplayPtr ADisplay, const TRect& AArea, bool AReadable)
        : FDisplay(std::move(ADisplay)), FArea(AArea), FReadable(AReadable) {}

    TBitmap* Target() override { return nullptr; }

    void ReadBlock(int AX, int AY, int AWidth, int AHeight, std::uint32_t* ABlock) override {
        if (!FReadable || AWidth <= 0 || AHeight <= 0) return;
        Display* display = FDisplay.get();
        const TRect wanted{FArea.Left + AX, FArea.Top + AY, FArea.Left + AX + AWidth, FArea.Top + AY + AHeight};
        const TRect part = Intersect(Intersect(wanted, FArea), ScreenRect(display));
        if (part.Width() == 0 || part.Height() == 0) return;
        TErrorTrap trap(display);
        XImage* image = XGetImage(display, DefaultRootWindow(display), part.Left, part.Top,
                                  static_cast<unsigned>(part.Width()), static_cast<unsigned>(part.Height()), AllPlanes,
                                  ZPixmap);
        if (image == nullptr) return;
        if (image->red_mask != 0 && image->green_mask != 0 && image->blue_mask != 0) {
            const bool direct = image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 &&
                                image->green_mask == 0xFF00 && image->blue_mask == 0xFF &&
                                (image->byte_order == LSBFirst) == (std::endian::native == std::endian::little);
            for (int y = 0; y < part.Height(); ++y) {
                std::uint32_t* out = ABlock + static_cast<std::ptrdiff_t>(part.Top - wanted.Top + y) * AWidth +
                                     (part.Left - wanted.Left);
                const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
                for (int x = 0; x < part.Width(); ++x) {
                    if (direct) {
                        out[x] = row[x] & 0x00FFFFFF;
                    } else {
                        const unsigned long pixel = XGetPixel(image, x, y);
                        out[x] = (Channel(pixel, image->red_mask) << 16) | (Channel(pixel, image->green_mask) << 8) |
                                 Channel(pixel, image->blue_mask);
                    }
                }
            }
        }
        XDestroyImage(image);
    }

private:
    TDisplayPtr FDisplay;
    TRect FArea;
    bool FReadable;
};

HDC MakeDC(HWND AWindow, bool AWithFrame) {
    TDisplayPtr display = OpenDisplay();
    if (!display) return nullptr;
    TRect area = ScreenRect(display.get());
    bool viewable = true;
    if (AWindow != 0) {
        TErrorTrap trap(display.get());
        const Window window = AWithFrame ? FrameOf(display.get(), AWindow) : AWindow;
        if (!WindowArea(display.get(), window, AWithFrame, area, viewable)) return nullptr;
    }
    return new TScreenDC(std::move(display), area, viewable);
}

} // namespace

bool GetWindowRect(HWND AWindow, TRect& ARect) {
    ARect = TRect{};
    TDisplayPtr display = OpenDisplay();
    if (!display || AWindow == 0) return false;
    TErrorTrap trap(display.get());
    bool viewable = false;
    TRect area;
    if (!WindowArea(display.get(), FrameOf(display.get(), AWindow), true, area, viewable)) return false;
    ARect = area;
    return true;
}

bool GetWorkArea(TRect& ARect) {
    ARect = TRect{};
    TDisplayPtr display = OpenDisplay();
    if (!display) return false;
    TErrorTrap trap(display.get());
    const TRect screen = ScreenRect(display.get());
    const Window root = DefaultRootWindow(display.get());
    const std::vector<long> current = CardinalProperty(display.get(), root, "_NET_CURRENT_DESKTOP");
    const std::vector<long> areas = CardinalProperty(display.get(), root, "_NET_WORKAREA");
    // Four items (x, y, width, height) per desktop.
    std::size_t desktop = current.empty() ? 0 : static_cast<std::size_t>(current[0]);
    if (areas.size() < 4 * (desktop + 1)) desktop = 0;
    if (areas.size() < 4) {
        ARect = screen;
    } else {
        const long* a = &areas[4 * desktop];
        const TRect published{static_cast<std::int32_t>(a[0]), static_cast<std::int32_t>(a[1]),
                              static_cast<std::int32_t>(a[0] + a[2]), static_cast<std::int32_t>(a[1] + a[3])};
        ARect = Intersect(published, screen);
    }
    return true;
}

HDC GetDC(HWND AWindow) { return MakeDC(AWindow, false); }

HDC GetWindowDC(HWND AWindow) { return MakeDC(AWindow, true); }

int ReleaseDC(HWND, HDC ADC) {
    auto* dc = dynamic_cast<TScreenDC*>(ADC);
    if (dc == nullptr) return 0;
    delete dc;
    return 1;
}

} // namespace vantrel

#else // without X11 there is no display: every call fails

namespace vantrel {

bool GetWindowRect(HWND, TRect& ARect) {
    ARect = TRect{};
    return false;
}

bool GetWorkArea(TRect& ARect) {
    ARect = TRect{};
    return false;
}

HDC GetDC(HWND) { return nullptr; }

HDC GetWindowDC(HWND) { return nullptr; }

int ReleaseDC(HWND, HDC) { return 0; }

} // namespace vantrel

#endif
