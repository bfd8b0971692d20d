// The screenshot operations of the general session against a real X server.
#include <gtest/gtest.h>

#include <cstdlib>

#include "log/SessionTest.h"
#include "platform/XTestWindow.h"
#include "platform/graphics/Screen.h"
#include "support/Bmp.h"

namespace vantrel {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::TBmp;

class SessionScreenshotTest : public test::SessionTest {
protected:
    void SetUp() override {
        // Without DISPLAY the test is skipped; a DISPLAY that is set but cannot be opened counts
        // as a failure, not a skip.
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X11 display";
        ASSERT_TRUE(FDisplay.Open()) << "DISPLAY is set but cannot be opened";
    }
    test::TXTestDisplay FDisplay;
};

TEST_F(SessionScreenshotTest, WindowScreenshotIsA24BitBmpOfTheWindow) {
    // In the screen's bottom-right corner, away from the other capture tests.
    const TRect screen = FDisplay.ScreenRect();
    // Placed so that the window's right and bottom edges meet the screen's edges.
    test::TXTestWindow window(FDisplay, screen.Right - 800, screen.Bottom - 600, 800, 600);
    window.PaintQuadrants();
    Session().SendScreenShot("Form1", window.Id());
    TKXRLogMessage& message = Single();
    EXPECT_EQ(message.Title(), "Bitmap=Form1");
    EXPECT_EQ(message.LogLevel(), 200u);
    const Bytes& payload = message.Storage().Bytes();
    // 54 header bytes plus 800 × 600 pixels at 3 bytes each (1,440,000), with no row padding
    // because 2400 is already a multiple of 4.
    ASSERT_EQ(payload.size(), 1440054u);
    const TBmp bmp(payload);
    EXPECT_EQ(bmp.Width(), 800);
    EXPECT_EQ(bmp.Height(), 600);
    EXPECT_EQ(bmp.Bits(), 24);
    EXPECT_EQ(bmp.RowSize(), 2400u);
    // The pixel-data offset at byte 10 of a BMP file: 14 bytes of file header plus 40 bytes of
    // info header.
    EXPECT_EQ(bmp.U32(10), 54u);
    EXPECT_EQ(bmp.Pixel(0, 0), test::TXTestWindow::kTopLeft);
    EXPECT_EQ(bmp.Pixel(799, 0), test::TXTestWindow::kTopRight);
    EXPECT_EQ(bmp.Pixel(0, 599), test::TXTestWindow::kBottomLeft);
    EXPECT_EQ(bmp.Pixel(799, 599), test::TXTestWindow::kBottomRight);
}

TEST_F(SessionScreenshotTest, DesktopScreenshotHasTheWorkAreasSize) {
    TRect area;
    ASSERT_TRUE(GetWorkArea(area));
    // The 3×3 window at the origin covers pixels 0 to 2 on both axes, so (2, 2) is its last pixel.
    test::TXTestWindow corner(FDisplay, 0, 0, 3, 3);
    corner.Fill(test::TXTestWindow::kBottomRight);
    Session().SendDesktopScreenshot();
    const Bytes& payload = Single().Storage().Bytes();
    EXPECT_EQ(Single().Title(), "Bitmap=Current desktop");
    EXPECT_EQ(Single().LogLevel(), 200u);
    const TBmp bmp(payload);
    EXPECT_EQ(bmp.Width(), area.Width());
    EXPECT_EQ(bmp.Height(), area.Height());
    EXPECT_EQ(bmp.Bits(), 24);
    // Rows are padded to RowSize, so the expected size is the header plus the padded rows, not
    // width × 3 × height.
    EXPECT_EQ(payload.size(), 54 + bmp.RowSize() * area.Height());
    EXPECT_EQ(bmp.Pixel(2, 2), test::TXTestWindow::kBottomRight); // from the screen's origin
}

TEST_F(SessionScreenshotTest, FilteredScreenshotSendsNothing) {
    // Left unmapped: this test expects no message to be sent at all.
    test::TXTestWindow window(FDisplay, 0, 0, 10, 10, 0, 0, /*AMap=*/false);
    Session().SetAllowLogLevel(KXRLogLevelFatal);
    Session().SendScreenShot("W", window.Id());
    Session().SendDesktopScreenshot(KXRLogLevelError);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SessionScreenshotTest, WindowThatDoesNotExistSendsAnEmptyPayload) {
    // The window is destroyed when the inner scope closes, so this id afterwards names no window.
    HWND gone = 0;
    {
        test::TXTestWindow window(FDisplay, 0, 0, 4, 4, 0, 0, /*AMap=*/false);
        gone = window.Id();
    }
    Session().SendScreenShot("Gone", gone);
    // A message is still sent for the missing window, but its storage holds zero bytes.
    EXPECT_EQ(Single().Storage().Size(), 0);
}

} // namespace
} // namespace vantrel
