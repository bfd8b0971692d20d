/*
 * Tests the screen functions GetWindowRect, GetWindowDC, GetDC, ReleaseDC and GetWorkArea against
 * real X11 windows made with TXTestWindow. Each test places windows at fixed positions, fills them
 * with known colours, copies a device context into a bitmap through Capture and checks pixels at
 * chosen points. Rectangles are left, top, right, bottom, with right and bottom one past the last
 * pixel. The fixture skips when DISPLAY is unset, while the last test unsets DISPLAY itself and
 * sets it back afterwards.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

#include <vantrel/platform/graphics/Bitmap.h>
#include <vantrel/platform/graphics/Canvas.h>
#include "platform/graphics/Screen.h"
#include "platform/XTestWindow.h"

using namespace vantrel;
using vantrel::test::TXTestDisplay;
using vantrel::test::TXTestWindow;

namespace {

// Copies the whole of ADC (AWidth × AHeight) into a new bitmap.
std::unique_ptr<TBitmap> Capture(HDC ADC, int AWidth, int AHeight) {
    auto bitmap = std::make_unique<TBitmap>(AWidth, AHeight);
    // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
    // void; the bitmap is returned even when the copy fails.
    EXPECT_TRUE(BitBlt(bitmap->Canvas().Handle(), 0, 0, AWidth, AHeight, ADC, 0, 0, SRCCOPY));
    return bitmap;
}

class ScreenCapture : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP in SetUp skips the test body as well, so no test touches FDisplay unopened.
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X11 display";
        ASSERT_TRUE(FDisplay.Open()) << "DISPLAY is set but cannot be opened";
    }
    TXTestDisplay FDisplay;
};

} // namespace

// Tests of several processes may share one X server: each test keeps to its own part of the
// screen, and windows that only need to exist are not shown.

TEST_F(ScreenCapture, WindowIsCapturedWithItsPixels) {
    TXTestWindow window(FDisplay, 20, 40, 64, 48);
    window.PaintQuadrants();

    TRect rect;
    ASSERT_TRUE(GetWindowRect(window.Id(), rect));
    // 20 + 64 = 84 and 40 + 48 = 88: right and bottom are exclusive.
    EXPECT_EQ(rect, (TRect{20, 40, 84, 88}));

    HDC dc = GetWindowDC(window.Id());
    ASSERT_NE(dc, nullptr);
    auto bitmap = Capture(dc, 64, 48);
    EXPECT_EQ(ReleaseDC(window.Id(), dc), 1);
    TCanvas& c = bitmap->Canvas();
    // Each quadrant of the 64×48 window is checked at two opposite corners; the top left one spans
    // x 0 to 31 and y 0 to 23.
    for (auto [x, y] : {std::pair{0, 0}, {31, 23}})
        EXPECT_EQ(c.Pixels(x, y), TXTestWindow::kTopLeft);
    for (auto [x, y] : {std::pair{32, 0}, {63, 23}})
        EXPECT_EQ(c.Pixels(x, y), TXTestWindow::kTopRight);
    for (auto [x, y] : {std::pair{0, 24}, {31, 47}})
        EXPECT_EQ(c.Pixels(x, y), TXTestWindow::kBottomLeft);
    for (auto [x, y] : {std::pair{32, 24}, {63, 47}})
        EXPECT_EQ(c.Pixels(x, y), TXTestWindow::kBottomRight);
}

TEST_F(ScreenCapture, BorderBelongsToTheWindowRectangleButNotToItsInside) {
    TXTestWindow window(FDisplay, 100, 40, 20, 10, /*ABorder=*/3);
    window.Fill(TXTestWindow::kTopLeft);

    TRect rect;
    ASSERT_TRUE(GetWindowRect(window.Id(), rect));
    // The 3-pixel border adds 3 on each side: 100 + 20 + 6 = 126 and 40 + 10 + 6 = 56.
    EXPECT_EQ(rect, (TRect{100, 40, 126, 56}));

    HDC outer = GetWindowDC(window.Id());
    auto withBorder = Capture(outer, 26, 16);
    ReleaseDC(window.Id(), outer);
    EXPECT_EQ(withBorder->Canvas().Pixels(0, 0), TXTestWindow::kBorder);
    // Outer (0,0) lies on the border; (3,3) is the first pixel past it.
    EXPECT_EQ(withBorder->Canvas().Pixels(3, 3), TXTestWindow::kTopLeft);

    HDC inner = GetDC(window.Id());
    // GetDC covers only the inside, so its (0,0) is already the fill colour.
    auto inside = Capture(inner, 20, 10);
    ReleaseDC(window.Id(), inner);
    EXPECT_EQ(inside->Canvas().Pixels(0, 0), TXTestWindow::kTopLeft);
    EXPECT_EQ(inside->Canvas().Pixels(19, 9), TXTestWindow::kTopLeft);
}

TEST_F(ScreenCapture, ManagedWindowIsMeasuredAndCapturedWithItsFrame) {
    // What a window manager does: a frame below the root, the window inside it, WM_STATE on it.
    TXTestWindow frame(FDisplay, 100, 100, 80, 60);
    frame.Fill(TXTestWindow::kBorder);
    TXTestWindow client(FDisplay, 5, 15, 70, 40, 0, frame.Id());
    client.Fill(TXTestWindow::kBottomRight);
    TXTestWindow child(FDisplay, 10, 10, 5, 5, 0, client.Id());
    child.Fill(TXTestWindow::kTopRight);
    client.SetWMState();

    TRect rect;
    ASSERT_TRUE(GetWindowRect(client.Id(), rect));
    // A window carrying WM_STATE is measured by its frame, 100,100 to 180,160, not by its own
    // place at 105,115.
    EXPECT_EQ(rect, (TRect{100, 100, 180, 160}));
    ASSERT_TRUE(GetWindowRect(child.Id(), rect)); // not managed: its own rectangle
    // 100 + 5 + 10 = 115 and 100 + 15 + 10 = 125; adding the 5-pixel size gives 120 and 130.
    EXPECT_EQ(rect, (TRect{115, 125, 120, 130}));

    HDC dc = GetWindowDC(client.Id());
    auto bitmap = Capture(dc, 80, 60);
    ReleaseDC(client.Id(), dc);
    EXPECT_EQ(bitmap->Canvas().Pixels(0, 0), TXTestWindow::kBorder);
    EXPECT_EQ(bitmap->Canvas().Pixels(5, 15), TXTestWindow::kBottomRight);
    // The client sits at (5,15) in the frame's capture and the child 10 further on each axis, at
    // (15,25).
    EXPECT_EQ(bitmap->Canvas().Pixels(15, 25), TXTestWindow::kTopRight);

    HDC inner = GetDC(client.Id());
    // GetDC on the managed client starts at the client's own origin, not the frame's.
    EXPECT_EQ(Capture(inner, 1, 1)->Canvas().Pixels(0, 0), TXTestWindow::kBottomRight);
    ReleaseDC(client.Id(), inner);
}

TEST_F(ScreenCapture, HiddenWindowReadsNothing) {
    TXTestWindow window(FDisplay, 200, 40, 8, 8, 0, 0, /*AMap=*/false);
    TRect rect;
    ASSERT_TRUE(GetWindowRect(window.Id(), rect));
    HDC dc = GetWindowDC(window.Id());
    ASSERT_NE(dc, nullptr);
    // An unmapped window has no pixels to read; the capture is expected to come back white.
    EXPECT_EQ(Capture(dc, 8, 8)->Canvas().Pixels(3, 3), clWhite);
    ReleaseDC(window.Id(), dc);
}

TEST_F(ScreenCapture, WindowThatDoesNotExistFailsQuietly) {
    HWND gone = 0;
    {
        TXTestWindow window(FDisplay, 0, 0, 4, 4, 0, 0, /*AMap=*/false);
        // The window is destroyed when the block ends, so this id names no window any more.
        gone = window.Id();
    }
    TRect rect{1, 2, 3, 4};
    EXPECT_FALSE(GetWindowRect(gone, rect));
    // A failed call also resets the rectangle to empty.
    EXPECT_EQ(rect, TRect{});
    EXPECT_EQ(GetWindowDC(gone), nullptr);
    EXPECT_EQ(GetDC(gone), nullptr);
}

TEST_F(ScreenCapture, DesktopDeviceContextReadsTheScreenFromItsOrigin) {
    TXTestWindow window(FDisplay, 0, 8, 6, 4);
    window.Fill(TXTestWindow::kTopRight);
    HDC dc = GetDC(0);
    ASSERT_NE(dc, nullptr);
    auto bitmap = Capture(dc, 16, 16);
    // The window covers x 0 to 5 and y 8 to 11, so (5,11) is its last pixel in screen coordinates.
    EXPECT_EQ(bitmap->Canvas().Pixels(5, 11), TXTestWindow::kTopRight);
    EXPECT_EQ(ReleaseDC(0, dc), 1);
    TBitmap other(1, 1);
    EXPECT_EQ(ReleaseDC(0, other.Canvas().Handle()), 0); // not a screen context: left alone
}

TEST_F(ScreenCapture, WorkAreaIsTheOnePublishedElseTheScreen) {
    const TRect screen = FDisplay.ScreenRect();
    TRect area;
    std::vector<long> published = FDisplay.WorkArea();
    // With no published work area the whole screen is the work area.
    if (published.empty()) {
        ASSERT_TRUE(GetWorkArea(area));
        EXPECT_EQ(area, screen);
        // Publish one as a window manager would, for one desktop.
        FDisplay.SetWorkArea({0, 24, screen.Right - 10, screen.Bottom - 24});
        ASSERT_TRUE(GetWorkArea(area));
        // Cleared before the comparison so that the display is left unpublished whatever the
        // comparison gives.
        FDisplay.SetWorkArea({});
        EXPECT_EQ(area, (TRect{0, 24, screen.Right - 10, screen.Bottom}));
    } else {
        // One published by a running window manager is unknown here, so only its bounds are
        // checked.
        ASSERT_TRUE(GetWorkArea(area));
        EXPECT_GT(area.Width(), 0);
        EXPECT_LE(area.Right, screen.Right);
        EXPECT_LE(area.Bottom, screen.Bottom);
    }
}

TEST(ScreenCaptureWithoutDisplay, EveryCallFails) {
    const char* saved = std::getenv("DISPLAY");
    const std::string display = saved ? saved : "";
    unsetenv("DISPLAY");
    TRect rect{1, 2, 3, 4};
    EXPECT_FALSE(GetWindowRect(1, rect));
    EXPECT_EQ(rect, TRect{});
    rect = TRect{1, 2, 3, 4};
    EXPECT_FALSE(GetWorkArea(rect));
    EXPECT_EQ(rect, TRect{});
    EXPECT_EQ(GetDC(0), nullptr);
    EXPECT_EQ(GetWindowDC(0), nullptr);
    // DISPLAY is only set back when it was set before.
    if (saved) setenv("DISPLAY", display.c_str(), 1);
}
