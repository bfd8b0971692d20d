// The Win32 side of window messaging, window details and capture, with real windows.
#include "platform/win32/Win32.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>

#include <vantrel/platform/graphics/Bitmap.h>
#include <vantrel/platform/graphics/Canvas.h>
#include "platform/graphics/Screen.h"
#include "platform/system/WindowInfo.h"
#include "platform/winmsg/WinMsg.h"
#include "platform/win32/Win32TestWindow.h"

namespace vantrel {
namespace {

// The colour the test windows are painted in, as COLORREF and as a bitmap pixel.
constexpr COLORREF Painted = RGB(0x12, 0x9A, 0x56);
// The same colour as Painted but with red in the high byte, the order in which ScanLine pixels are
// compared below; the COLORREF form keeps red in the low byte.
constexpr std::uint32_t PaintedPixel = 0x129A56;

// lpData points into ABytes, which must stay alive until the send using data returns.
COPYDATASTRUCT Data(std::uintptr_t AKind, const std::string& ABytes) {
    COPYDATASTRUCT data;
    data.dwData = AKind;
    data.cbData = static_cast<std::uint32_t>(ABytes.size());
    data.lpData = ABytes.data();
    return data;
}

TEST(Win32WinMsg, DeliversCopyDataToTheWindowOfThatClassAndName) {
    std::string received;
    std::uintptr_t kind = 0;
    // The checks right after each Send read received directly, so with default options Send
    // returns only after this handler has run.
    TReceiveWindow window("VantrelTestReceiver", "Receiver A", [&](const COPYDATASTRUCT& d) {
        received.assign(static_cast<const char*>(d.lpData), d.cbData);
        kind = d.dwData;
        return std::uint32_t{1};
    });
    // The receiving window is a real one, with the real class name.
    const ::HWND found = ::FindWindowW(L"VantrelTestReceiver", L"Receiver A");
    ASSERT_NE(found, nullptr);
    TWindowQuery query;
    // With room for 256 characters, RealGetWindowClass gives back the class name the receiver
    // registered.
    EXPECT_EQ(query.RealGetWindowClass(win32::FromHwnd(found), 256), "VantrelTestReceiver");

    TCopyDataSender sender("VantrelTestReceiver", "Receiver A");
    EXPECT_TRUE(sender.WindowExists());
    // The payload is built with an explicit length of 19 so that its inner zero byte is kept, and
    // all 19 bytes must arrive.
    EXPECT_TRUE(sender.Send(Data(7, std::string("payload\0with a zero", 19))));
    EXPECT_EQ(received, std::string("payload\0with a zero", 19));
    EXPECT_EQ(kind, 7u);
    // An empty payload is still delivered and answered.
    EXPECT_TRUE(sender.Send(Data(0, "")));
    EXPECT_EQ(received, "");
    // A notice by name reaches the same window because its class is not matched.
    EXPECT_TRUE(SendCopyDataToWindowName("Receiver A", Data(3, "by name"), 1000));
    EXPECT_EQ(received, "by name");
    EXPECT_TRUE(sender.Commit());

    // Names match exactly: another name or class is another window, and there is none.
    for (const auto& [cls, name] :
         {std::pair{"VantrelTestReceiver", "Receiver B"}, std::pair{"Other", "Receiver A"},
          std::pair{"VantrelTestReceiver", ""}}) {
        // Each pair differs from the receiver in class or name, the empty name included, so no
        // window is found and the send counts as NoWindow.
        TCopyDataSender elsewhere(cls, name);
        EXPECT_FALSE(elsewhere.WindowExists());
        EXPECT_FALSE(elsewhere.Send(Data(0, "lost")));
        EXPECT_EQ(elsewhere.Stats().LastFailure.load(), TSendFailure::NoWindow);
    }
    // A second receiver with the same class and name raises while window is alive.
    EXPECT_THROW(TReceiveWindow("VantrelTestReceiver", "Receiver A",
                                [](const COPYDATASTRUCT&) { return 1u; }),
                 Exception);
}

TEST(Win32WinMsg, ResultsRefusalsAndARestartedReceiver) {
    TWinMsgOptions options;
    // Window 1 makes each Send return the receiver's answer, and MaxFrame 8 limits both sides to
    // eight bytes.
    options.Window = 1;
    options.MaxFrame = 8;
    std::string errors;
    std::uint32_t answer = 0;
    auto receiver = std::make_unique<TReceiveWindow>(
        "VantrelTestReceiver", "Restarting", [&](const COPYDATASTRUCT&) { return answer; },
        [&](const std::string& what) { errors += what; }, options);
    TCopyDataSender sender("VantrelTestReceiver", "Restarting", options);
    // With one message at a time the result is the receiver's answer.
    EXPECT_FALSE(sender.Send(Data(0, "no")));
    answer = 1;
    EXPECT_TRUE(sender.Send(Data(0, "yes")));
    // LastFailure still records the refusal of no; the later success does not clear it.
    EXPECT_EQ(sender.Stats().LastFailure.load(), TSendFailure::Refused);
    // The sender refuses what is over the limit itself; a receiver with a lower limit refuses it
    // too.
    EXPECT_FALSE(sender.Send(Data(0, "nine byte")));
    EXPECT_EQ(sender.Stats().LastFailure.load(), TSendFailure::TooLarge);
    TWinMsgOptions larger = options;
    larger.MaxFrame = 16;
    // This sender allows 16 bytes, so the nine bytes reach the receiver, which refuses them; that
    // gives one bad frame and an error text naming 9 bytes.
    TCopyDataSender unlimited("VantrelTestReceiver", "Restarting", larger);
    EXPECT_FALSE(unlimited.Send(Data(0, "nine byte")));
    EXPECT_EQ(unlimited.Stats().LastFailure.load(), TSendFailure::Refused);
    EXPECT_EQ(receiver->BadFrames(), 1);
    EXPECT_NE(errors.find("9 bytes"), std::string::npos);
    // For sender, yes was delivered while no and nine byte were dropped; unlimited keeps its own
    // counts.
    EXPECT_EQ(sender.Stats().Delivered.load(), 1);
    EXPECT_EQ(sender.Stats().Dropped.load(), 2);

    // With the receiver destroyed the next send fails with NoWindow, and the same sender then
    // finds a new receiver of the same class and name.
    receiver.reset();
    EXPECT_FALSE(sender.Send(Data(0, "gone")));
    EXPECT_EQ(sender.Stats().LastFailure.load(), TSendFailure::NoWindow);
    std::string received;
    receiver = std::make_unique<TReceiveWindow>(
        "VantrelTestReceiver", "Restarting", [&](const COPYDATASTRUCT& d) {
            received.assign(static_cast<const char*>(d.lpData), d.cbData);
            return 1u;
        });
    EXPECT_TRUE(sender.Send(Data(0, "again")));
    EXPECT_EQ(received, "again");
}

TEST(Win32WinMsg, AHungReceiverIsGivenUpThenProbedUntilItAnswers) {
    std::atomic<bool> release{false};
    TReceiveWindow hung("VantrelTestReceiver", "Hung", [&](const COPYDATASTRUCT&) {
        // Blocks for up to 500 times 10 ms, five seconds, unless release is set first.
        for (int i = 0; i < 500 && !release; ++i) ::Sleep(10);
        return 1u;
    });
    TWinMsgOptions options;
    options.Window = 1;
    // Time limit of 200 ms; after a time-out the receiver counts as hung and is probed every 300
    // ms, each probe allowed 100 ms.
    options.TimeoutMs = 200;
    options.ProbeIntervalMs = 300;
    options.ProbeTimeoutMs = 100;
    TCopyDataSender sender("VantrelTestReceiver", "Hung", options);
    // The receiver would answer 1 after five seconds: false means the sender gave up first.
    EXPECT_FALSE(sender.Send(Data(0, "waits")));
    EXPECT_EQ(sender.Stats().LastFailure.load(), TSendFailure::Hung);
    // Counted hung, it holds up no further send until the next probe is due.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(sender.Send(Data(0, "dropped")));
    // The dropped send is not waited for, so it must return well within the 200 ms limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    release = true;
    ::Sleep(400);
    // The 400 ms sleep passes the 300 ms probe interval, so a probe can find the released receiver
    // answering before this send.
    EXPECT_TRUE(sender.Send(Data(0, "answered")));
    EXPECT_EQ(sender.Stats().Delivered.load(), 1);
    // Only answered was delivered, while waits and dropped both count as dropped.
    EXPECT_EQ(sender.Stats().Dropped.load(), 2);
}

TEST(Win32WinMsg, MessageFilterIsChangedThroughUser32) {
    // Adding WM_COPYDATA to the message filter and then removing it must both succeed.
    EXPECT_TRUE(ChangeWindowMessageFilter(WM_COPYDATA, MSGFLT_ADD));
    EXPECT_TRUE(ChangeWindowMessageFilter(WM_COPYDATA, MSGFLT_REMOVE));
}

TEST(Win32WindowInfo, DetailsOfARealWindowAndItsChild) {
    // 64 by 48 at (40, 30) gives the rectangle (40, 30, 104, 78), and the child sits inside it at
    // (4, 4).
    test::Win32TestWindow window(L"VantrelTestPainted", L"Painted window", 40, 30, 64, 48, Painted);
    ASSERT_NE(window.Handle(), nullptr);
    test::Win32TestWindow child(L"VantrelTestChild", L"Child", 4, 4, 10, 10, Painted,
                                window.Handle());
    ASSERT_NE(child.Handle(), nullptr);
    TWindowQuery query;
    TWindowInfo info;
    ASSERT_TRUE(query.GetWindowInfo(window.Id(), info));
    EXPECT_EQ(info.rcWindow, (TRect{40, 30, 104, 78}));
    // The client area equals the window rectangle because the popup has no frame.
    EXPECT_EQ(info.rcClient, (TRect{40, 30, 104, 78}));
    EXPECT_NE(info.dwStyle & WS_VISIBLE, 0u);
    EXPECT_NE(info.dwStyle & WS_POPUP, 0u);
    EXPECT_NE(info.dwExStyle & WS_EX_TOPMOST, 0u);
    EXPECT_EQ(query.GetWindowText(window.Id(), 256), "Painted window");
    // A limit of 5 returns 4 characters, so the limit counts the terminating zero.
    EXPECT_EQ(query.GetWindowText(window.Id(), 5), "Pain");
    EXPECT_EQ(query.RealGetWindowClass(window.Id(), 256), "VantrelTestPainted");
    // The only child is the one created above.
    EXPECT_EQ(query.GetChildWindows(window.Id()), std::vector<HWND>{child.Id()});
    ASSERT_TRUE(query.GetWindowInfo(child.Id(), info));
    EXPECT_NE(info.dwStyle & WS_CHILD, 0u);

    TRect rect;
    EXPECT_TRUE(GetWindowRect(window.Id(), rect));
    EXPECT_EQ(rect, (TRect{40, 30, 104, 78}));
    EXPECT_TRUE(GetWorkArea(rect));
    EXPECT_GT(rect.Width(), 0);
}

TEST(Win32WindowInfo, NoWindowGivesNothing) {
    TWindowQuery query;
    TWindowInfo info;
    info.dwStyle = 1;
    // A failed query must also reset info, which is why dwStyle is set to 1 beforehand.
    EXPECT_FALSE(query.GetWindowInfo(0x7FFF0000u, info));
    EXPECT_EQ(info.dwStyle, 0u);
    EXPECT_EQ(query.GetWindowText(0x7FFF0000u, 256), "");
    EXPECT_TRUE(query.GetChildWindows(0).empty());
    // The rectangle is preset so that the check below shows GetWindowRect clears it on failure.
    TRect rect{1, 2, 3, 4};
    EXPECT_FALSE(GetWindowRect(0x7FFF0000u, rect));
    EXPECT_EQ(rect, TRect{});
    EXPECT_EQ(GetDC(0x7FFF0000u), nullptr);
}

// Copies the surface of ADC into a new bitmap of the given size, as the screenshot
// operations do.
std::unique_ptr<TBitmap> Capture(HDC ADC, int AWidth, int AHeight, int AX = 0, int AY = 0) {
    // The bitmap's own pixels remain wherever BitBlt has no source to copy from.
    auto bitmap = std::make_unique<TBitmap>(AWidth, AHeight);
    EXPECT_TRUE(BitBlt(bitmap->Canvas().Handle(), 0, 0, AWidth, AHeight, ADC, AX, AY, SRCCOPY));
    return bitmap;
}

TEST(Win32Capture, WindowAndDesktopShowThePaintedColour) {
    test::Win32TestWindow window(L"VantrelTestPainted", L"Captured", 120, 90, 32, 24, Painted);
    ASSERT_NE(window.Handle(), nullptr);

    // The window's GetDC covers its inside only.
    HDC inner = GetDC(window.Id());
    ASSERT_NE(inner, nullptr);
    // Reading past the window's edge leaves the bitmap's own pixels.
    const auto bitmap = Capture(inner, 40, 24);
    EXPECT_EQ(ReleaseDC(window.Id(), inner), 1);
    EXPECT_EQ(bitmap->ScanLine(0)[0], PaintedPixel);
    EXPECT_EQ(bitmap->ScanLine(23)[31], PaintedPixel);
    EXPECT_EQ(bitmap->ScanLine(10)[35], bitmap->ScanLine(10)[39]);
    EXPECT_NE(bitmap->ScanLine(10)[35], PaintedPixel);

    HDC frame = GetWindowDC(window.Id());
    ASSERT_NE(frame, nullptr);
    // The frameless window's whole-window DC shows the same colour at its centre.
    EXPECT_EQ(Capture(frame, 32, 24)->ScanLine(12)[16], PaintedPixel);
    EXPECT_EQ(ReleaseDC(window.Id(), frame), 1);

    HDC desktop = GetDC(0);
    ASSERT_NE(desktop, nullptr);
    // Reads the screen at the window's position, where the window's topmost style keeps it above
    // other windows.
    const auto screen = Capture(desktop, 32, 24, 120, 90);
    EXPECT_EQ(ReleaseDC(0, desktop), 1);
    EXPECT_EQ(screen->ScanLine(0)[0], PaintedPixel);
    EXPECT_EQ(screen->ScanLine(23)[31], PaintedPixel);
    // Releasing a null DC does nothing and returns 0.
    EXPECT_EQ(ReleaseDC(0, nullptr), 0);
}

} // namespace
} // namespace vantrel
