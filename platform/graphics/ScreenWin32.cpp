/*
 * Gives the screen and window calls the same interface as the X11 version by wrapping the Win32
 * functions of the same names. MakeDC takes a DC from GetDC or GetWindowDC and records only the
 * size of the client, window or screen rectangle. TScreenDC owns that DC and releases it when
 * deleted. Each ReadBlock blits the clipped request into a 32-bit DIB section and unpacks it into
 * the caller's block.
 */
#include "platform/win32/Win32.h"

#include "platform/graphics/Screen.h"

#include <algorithm>

namespace vantrel {
namespace {

// Reads a window's or the screen's pixels through its Win32 device context, by a BitBlt into
// a 32-bit top-down DIB section whose pixels are laid out as 0x00RRGGBB.
class TScreenDC final : public TDeviceContext {
public:
    TScreenDC(::HWND AWindow, ::HDC ADC, int AWidth, int AHeight, bool AReadable)
        : FWindow(AWindow), FDC(ADC), FWidth(AWidth), FHeight(AHeight), FReadable(AReadable) {}
    // Releases the DC together with the window it came from; copying is deleted so this happens
    // once per DC.
    ~TScreenDC() override { ::ReleaseDC(FWindow, FDC); }
    TScreenDC(const TScreenDC&) = delete;
    TScreenDC& operator=(const TScreenDC&) = delete;

    TBitmap* Target() override { return nullptr; }

    void ReadBlock(int AX, int AY, int AWidth, int AHeight, std::uint32_t* ABlock) override {
        if (!FReadable || AWidth <= 0 || AHeight <= 0) return;
        // Clipping happens in DC coordinates, in 64 bits so that AX + AWidth cannot overflow. With
        // AX -5, AWidth 20 and FWidth 10, left is 0 and right is 10, and each output row starts at
        // column 5.
        const int left = std::max(AX, 0), top = std::max(AY, 0);
        const int right =
            static_cast<int>(std::min<std::int64_t>(std::int64_t{AX} + AWidth, FWidth));
        const int bottom =
            static_cast<int>(std::min<std::int64_t>(std::int64_t{AY} + AHeight, FHeight));
        if (left >= right || top >= bottom) return;
        const int width = right - left, height = bottom - top;
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        const HBITMAP section = ::CreateDIBSection(FDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!section) return;
        const ::HDC memory = ::CreateCompatibleDC(FDC);
        if (memory) {
            // The section is selected out again before the memory DC and the section are deleted.
            const HGDIOBJ old = ::SelectObject(memory, section);
            // GDI may batch the blit, and GdiFlush makes the section's bits current before they
            // are read. If BitBlt fails, ABlock is left as it was.
            if (::BitBlt(memory, 0, 0, width, height, FDC, left, top, SRCCOPY)) {
                ::GdiFlush();
                const auto* pixels = static_cast<const std::uint32_t*>(bits);
                for (int y = 0; y < height; ++y) {
                    std::uint32_t* out =
                        ABlock + static_cast<std::ptrdiff_t>(top - AY + y) * AWidth + (left - AX);
                    // Rows of 32-bit pixels need no padding, so the stride is width units.
                    const std::uint32_t* row = pixels + static_cast<std::ptrdiff_t>(y) * width;
                    for (int x = 0; x < width; ++x) out[x] = row[x] & 0x00FFFFFF;
                }
            }
            ::SelectObject(memory, old);
            ::DeleteDC(memory);
        }
        ::DeleteObject(section);
    }

private:
    ::HWND FWindow;
    ::HDC FDC;
    int FWidth;
    int FHeight;
    bool FReadable;
};

HDC MakeDC(HWND AWindow, bool AWithFrame) {
    const ::HWND window = win32::ToHwnd(AWindow);
    RECT area{};
    if (AWindow == 0) {
        // For AWindow 0, only the screen's size is used. A window's rectangle, from GetWindowRect
        // or GetClientRect, is likewise used only for its size.
        area = RECT{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
    } else if (!(AWithFrame ? ::GetWindowRect(window, &area) : ::GetClientRect(window, &area))) {
        return nullptr;
    }
    const ::HDC dc = AWithFrame ? ::GetWindowDC(window) : ::GetDC(window);
    if (!dc) return nullptr;
    // A hidden window still gets a DC, but its reads leave the block untouched.
    const bool readable = AWindow == 0 || ::IsWindowVisible(window);
    return new TScreenDC(window, dc, area.right - area.left, area.bottom - area.top, readable);
}

} // namespace

bool GetWindowRect(HWND AWindow, TRect& ARect) {
    ARect = TRect{};
    RECT r{};
    if (AWindow == 0 || !::GetWindowRect(win32::ToHwnd(AWindow), &r)) return false;
    ARect = TRect{r.left, r.top, r.right, r.bottom};
    return true;
}

bool GetWorkArea(TRect& ARect) {
    ARect = TRect{};
    RECT r{};
    // The work area of the primary monitor, in screen coordinates.
    if (!::SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0)) return false;
    ARect = TRect{r.left, r.top, r.right, r.bottom};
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
