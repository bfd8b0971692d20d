#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

#include <vantrel/platform/graphics/Bitmap.h>
#include <vantrel/platform/graphics/Canvas.h>
#include "platform/graphics/Screen.h"
#include "platform/system/WindowInfo.h"

// Xlib's macros last, after every header they could clash with.
#include "platform/XTestWindow.h"

namespace vantrel {
namespace {

using test::TXTestDisplay;
using test::TXTestWindow;

// Captures and window queries each open a connection of their own and close it again; when
// that leaves the server without clients, it must not reset and turn away the next one (a
// server started without -noreset does, for a moment).
TEST(X11Threads, ConnectionsOpenedAndClosedOneAfterAnotherAreAllTaken) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X11 display";
    constexpr int kThreads = 4, kRounds = 200;
    std::atomic<int> refused{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kRounds; ++i) {
                TXTestDisplay display;
                if (!display.Open()) ++refused;
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(refused, 0) << "connections refused out of " << kThreads * kRounds;
}

// Screenshots and window details share Xlib's one process-wide error handler. Run both from
// several threads at once, half of the calls naming a window that is gone (each such call
// raises X errors): the process must live through it and every answer must still be right.
TEST(X11Threads, CapturesAndWindowQueriesRunSideBySide) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X11 display";
    TXTestDisplay display;
    ASSERT_TRUE(display.Open()) << "DISPLAY is set but cannot be opened";
    TXTestWindow window(display, 820, 200, 40, 30);
    window.PaintQuadrants();
    XStoreName(display.Get(), window.Id(), "side by side");
    XSync(display.Get(), False);
    HWND gone = 0;
    {
        TXTestWindow closed(display, 0, 0, 4, 4, 0, 0, /*AMap=*/false);
        gone = closed.Id();
    }
    const TRect expected{820, 200, 860, 230};

    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    std::atomic<int> wrong{0};
    std::atomic<int> capturing{0};
    const auto check = [&wrong](bool AOk) {
        if (!AOk) ++wrong;
    };
    const auto capture = [&] {
        ++capturing;
        for (int i = 0; i < kRounds; ++i) {
            TRect rect;
            check(GetWindowRect(window.Id(), rect) && rect == expected);
            check(!GetWindowRect(gone, rect) && rect == TRect{});
            check(GetWindowDC(gone) == nullptr);
            HDC dc = GetWindowDC(window.Id());
            check(dc != nullptr);
            if (dc == nullptr) continue;
            TBitmap bitmap(40, 30);
            check(BitBlt(bitmap.Canvas().Handle(), 0, 0, 40, 30, dc, 0, 0, SRCCOPY));
            ReleaseDC(window.Id(), dc);
            check(bitmap.Canvas().Pixels(0, 0) == TXTestWindow::kTopLeft);
            check(bitmap.Canvas().Pixels(39, 29) == TXTestWindow::kBottomRight);
        }
    };
    const auto query = [&] {
        for (int i = 0; i < kRounds; ++i) {
            TWindowQuery windows;
            TWindowInfo info;
            check(!windows.GetWindowInfo(gone, info) && info.rcWindow == TRect{});
            check(windows.GetWindowText(gone, 256).IsEmpty());
            check(windows.RealGetWindowClass(gone, 256).IsEmpty());
            check(windows.GetChildWindows(gone).empty());
            check(windows.GetWindowInfo(window.Id(), info) && info.rcWindow == expected);
            check(windows.GetWindowText(window.Id(), 256) == "side by side");
        }
    };
    // The queries start while captures run, so that the first of them meets a capture's trap.
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) threads.emplace_back(capture);
    while (capturing < kThreads) std::this_thread::yield();
    for (int i = 0; i < kThreads; ++i) threads.emplace_back(query);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
} // namespace vantrel
