#pragma once
// A real top-level Win32 window for the Windows build's tests, painted in one colour, with its
// own thread and message loop so that the test thread can query, capture and message it.
#include "platform/win32/Win32.h"

#include <future>
#include <string>
#include <thread>

namespace vantrel::test {

class Win32TestWindow {
public:
    /// A visible, frameless window at (ALeft, ATop) of the given size whose inside is AColor
    /// (0x00BBGGRR, as COLORREF).
    Win32TestWindow(const wchar_t* AClass, const wchar_t* ATitle, int ALeft, int ATop, int AWidth,
                    int AHeight, COLORREF AColor, ::HWND AParent = nullptr) {
        std::promise<::HWND> made;
        FThread = std::thread([&, AClass, ATitle] {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = ::DefWindowProcW;
            windowClass.hInstance = ::GetModuleHandleW(nullptr);
            windowClass.lpszClassName = AClass;
            windowClass.hbrBackground = ::CreateSolidBrush(AColor);
            ::RegisterClassExW(&windowClass);
            const DWORD style = AParent ? WS_CHILD | WS_VISIBLE : WS_POPUP | WS_VISIBLE;
            const ::HWND window = ::CreateWindowExW(AParent ? 0 : WS_EX_TOPMOST, AClass, ATitle,
                                                    style, ALeft, ATop, AWidth, AHeight, AParent,
                                                    nullptr, windowClass.hInstance, nullptr);
            if (window) ::UpdateWindow(window);
            made.set_value(window);
            if (!window) return;
            MSG message;
            while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
                if (message.message == WM_APP) ::DestroyWindow(message.hwnd);
                ::DispatchMessageW(&message);
                if (!::IsWindow(window)) break;
            }
        });
        FWindow = made.get_future().get();
        // Let the window be drawn before anyone reads it.
        for (int i = 0; i < 20 && FWindow; ++i) {
            ::RedrawWindow(FWindow, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
            ::Sleep(10);
        }
    }
    ~Win32TestWindow() {
        if (FWindow) ::PostMessageW(FWindow, WM_APP, 0, 0);
        FThread.join();
    }
    Win32TestWindow(const Win32TestWindow&) = delete;
    Win32TestWindow& operator=(const Win32TestWindow&) = delete;

    ::HWND Handle() const { return FWindow; }
    std::uint32_t Id() const { return win32::FromHwnd(FWindow); }

private:
    ::HWND FWindow = nullptr;
    std::thread FThread;
};

} // namespace vantrel::test
