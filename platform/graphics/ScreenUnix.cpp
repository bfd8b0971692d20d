/*
 * Answers screen and window geometry from the X display and hands out device contexts that read
 * screen pixels, each call opening a connection of its own. MakeDC fixes a rectangle in root
 * coordinates and moves the connection into a TScreenDC. Each ReadBlock clips its request to that
 * rectangle and to the screen, fetches the root window's pixels with XGetImage and converts them
 * to 0x00RRGGBB. Without X11 every call fails.
 */
#include "platform/graphics/Screen.h"

#if VANTREL_HAVE_X11

#include <algorithm>
#include <bit>
#include <utility>
#include <vector>

#include "platform/x11/X11.h"
#include <X11/Xutil.h>

namespace vantrel {

namespace {

using x11::TDisplayPtr;
using x11::TErrorTrap;

TRect ScreenRect(Display* ADisplay) {
    const int screen = DefaultScreen(ADisplay);
    return TRect{0, 0, DisplayWidth(ADisplay, screen), DisplayHeight(ADisplay, screen)};
}

// An empty overlap gets zero width or height, never a negative one: {0,0,10,10} and {20,0,30,10}
// give {20,0,20,10}.
TRect Intersect(const TRect& A, const TRect& B) {
    TRect r{std::max(A.Left, B.Left), std::max(A.Top, B.Top), std::min(A.Right, B.Right),
            std::min(A.Bottom, B.Bottom)};
    if (r.Right < r.Left) r.Right = r.Left;
    if (r.Bottom < r.Top) r.Bottom = r.Top;
    return r;
}

// 0..255 from the bits of APixel under AMask.
std::uint32_t Channel(unsigned long APixel, unsigned long AMask) {
    // AMask must be nonzero, and ReadBlock checks all three masks before calling. For mask 0xF800,
    // shift is 11 and maximum is 31, so a field of 16 gives 16*255/31 = 131 and a field of 31
    // gives 255.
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
        // The request in root coordinates. ABlock pixels outside the clipped part keep their
        // values. With FArea.Left 100 and AX -10, wanted.Left is 90 and part.Left is 100, so each
        // row is written from column 10.
        const TRect wanted{FArea.Left + AX, FArea.Top + AY, FArea.Left + AX + AWidth,
                           FArea.Top + AY + AHeight};
        const TRect part = Intersect(Intersect(wanted, FArea), ScreenRect(display));
        if (part.Width() == 0 || part.Height() == 0) return;
        TErrorTrap trap(display);
        XImage* image = XGetImage(display, DefaultRootWindow(display), part.Left, part.Top,
                                  static_cast<unsigned>(part.Width()),
                                  static_cast<unsigned>(part.Height()), AllPlanes, ZPixmap);
        if (image == nullptr) return;
        if (image->red_mask != 0 && image->green_mask != 0 && image->blue_mask != 0) {
            const bool direct =
                image->bits_per_pixel == 32 && image->red_mask == 0xFF0000 &&
                image->green_mask == 0xFF00 && image->blue_mask == 0xFF &&
                (image->byte_order == LSBFirst) == (std::endian::native == std::endian::little);
            for (int y = 0; y < part.Height(); ++y) {
                std::uint32_t* out =
                    ABlock + static_cast<std::ptrdiff_t>(part.Top - wanted.Top + y) * AWidth +
                    (part.Left - wanted.Left);
                const auto* row =
                    reinterpret_cast<const std::uint32_t*>(image->data + y * image->bytes_per_line);
                for (int x = 0; x < part.Width(); ++x) {
                    if (direct) {
                        out[x] = row[x] & 0x00FFFFFF;
                    } else {
                        const unsigned long pixel = XGetPixel(image, x, y);
                        out[x] = (Channel(pixel, image->red_mask) << 16) |
                                 (Channel(pixel, image->green_mask) << 8) |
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

// The area is the whole screen for AWindow 0. Otherwise it is what RootArea reports for the
// window, or for FrameOf's window when AWithFrame is set. A window that is not viewable still gets
// a DC, but its reads change nothing; a failed lookup gives null.
HDC MakeDC(HWND AWindow, bool AWithFrame) {
    TDisplayPtr display = x11::OpenDisplay();
    if (!display) return nullptr;
    TRect area = ScreenRect(display.get());
    bool viewable = true;
    if (AWindow != 0) {
        TErrorTrap trap(display.get());
        const Window window = AWithFrame ? x11::FrameOf(display.get(), AWindow) : AWindow;
        XWindowAttributes attributes;
        if (!x11::RootArea(display.get(), window, AWithFrame, area, attributes)) return nullptr;
        viewable = attributes.map_state == IsViewable;
    }
    return new TScreenDC(std::move(display), area, viewable);
}

} // namespace

bool GetWindowRect(HWND AWindow, TRect& ARect) {
    ARect = TRect{};
    TDisplayPtr display = x11::OpenDisplay();
    // ARect stays all zero on failure, and window 0 is refused rather than read as the screen.
    if (!display || AWindow == 0) return false;
    TErrorTrap trap(display.get());
    TRect area;
    XWindowAttributes attributes;
    if (!x11::RootArea(display.get(), x11::FrameOf(display.get(), AWindow), true, area, attributes))
        return false;
    ARect = area;
    return true;
}

bool GetWorkArea(TRect& ARect) {
    ARect = TRect{};
    TDisplayPtr display = x11::OpenDisplay();
    if (!display) return false;
    TErrorTrap trap(display.get());
    const TRect screen = ScreenRect(display.get());
    const Window root = DefaultRootWindow(display.get());
    const std::vector<long> current =
        x11::LongProperty(display.get(), root, "_NET_CURRENT_DESKTOP");
    const std::vector<long> areas = x11::LongProperty(display.get(), root, "_NET_WORKAREA");
    // Four items (x, y, width, height) per desktop.
    std::size_t desktop = current.empty() ? 0 : static_cast<std::size_t>(current[0]);
    // An index past the published list falls back to desktop 0: with two desktops (eight items)
    // and current desktop 3, 16 > 8 picks desktop 0. Fewer than four items means there is no work
    // area, so the whole screen is used.
    if (areas.size() < 4 * (desktop + 1)) desktop = 0;
    if (areas.size() < 4) {
        ARect = screen;
    } else {
        const long* a = &areas[4 * desktop];
        // Width and height become right and bottom: x 0, y 30, width 1920 and height 1050 give
        // {0,30,1920,1080}, which is then clipped to the screen.
        const TRect published{static_cast<std::int32_t>(a[0]), static_cast<std::int32_t>(a[1]),
                              static_cast<std::int32_t>(a[0] + a[2]),
                              static_cast<std::int32_t>(a[1] + a[3])};
        ARect = Intersect(published, screen);
    }
    return true;
}

HDC GetDC(HWND AWindow) { return MakeDC(AWindow, false); }

HDC GetWindowDC(HWND AWindow) { return MakeDC(AWindow, true); }

int ReleaseDC(HWND, HDC ADC) {
    // Null and handles not made by MakeDC return 0 and are left alone; the HWND is ignored.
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
