#include "platform/win32/Win32.h"

#include "platform/winmsg/WinMsg.h"

#include <process.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <vantrel/platform/rtl/Exception.h>
#include <vantrel/platform/system/OSError.h>
#include "platform/system/ThreadObject.h"

namespace vantrel {
namespace {

// Stops a receiving window from its owner; WM_CLOSE from elsewhere does not close it.
constexpr UINT kStop = WM_APP + 0x4B;

// The system's sending flags: the sender is held back until the receiver answers, gives up on a
// receiver that is not taking messages, and gives up after the time limit in any case.
constexpr UINT kSendFlags = SMTO_BLOCK | SMTO_ABORTIFHUNG;

// MinGW's run-time registers the clean-up of threads' objects with the C run-time's atexit the
// first time any thread makes one. atexit waits for the lock that exit holds while it runs the
// library's shut-down, and the shut-down waits for the delivery thread: a delivery thread whose
// first such object fell into the shut-down would wait forever. The registration is made here,
// at start-up, on the main thread.
const bool gThreadCleanupRegistered = [] {
    struct TFirst {};
    ThreadObject<TFirst>();
    return true;
}();

bool SendTo(::HWND AWindow, const COPYDATASTRUCT& AData, int ATimeoutMs, DWORD_PTR& AResult) {
    ::COPYDATASTRUCT data{};
    data.dwData = AData.dwData;
    data.cbData = AData.cbData;
    data.lpData = const_cast<void*>(AData.lpData);
    AResult = 0;
    return ::SendMessageTimeoutW(AWindow, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data),
                                 kSendFlags, static_cast<UINT>(ATimeoutMs), &AResult) != 0;
}

} // namespace

TWinMsgOptions DefaultWinMsgOptions() {
    TWinMsgOptions o;
    // Each SendMessageTimeoutW waits for its answer: one message in flight at a time.
    o.Window = 1;
    if (const char* v = std::getenv("VANTREL_SEND_TIMEOUT_MS"); v && *v) {
        int n = 0;
        const auto [end, error] = std::from_chars(v, v + std::strlen(v), n);
        if (error == std::errc() && *end == 0 && n > 0 && n < (1 << 30)) o.TimeoutMs = n;
    }
    return o;
}

bool ChangeWindowMessageFilter(std::uint32_t AMessage, std::uint32_t AFlag) {
    // Windows before Vista has no message filter, and no such function in user32.dll.
    using TChangeFilter = BOOL(WINAPI*)(UINT, DWORD);
    static const auto change = [] {
        const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
        return user32 ? reinterpret_cast<TChangeFilter>(reinterpret_cast<void*>(
                            ::GetProcAddress(user32, "ChangeWindowMessageFilter")))
                      : nullptr;
    }();
    return change == nullptr || change(AMessage, AFlag) != 0;
}

// ---- sender ---------------------------------------------------------------------------

TCopyDataSender::TCopyDataSender(UnicodeString windowClass, UnicodeString windowName,
                                 TWinMsgOptions options, std::shared_ptr<TSendStats> stats)
    : FClass(std::move(windowClass)), FName(std::move(windowName)), FOptions(options),
      FStats(stats ? std::move(stats) : std::make_shared<TSendStats>()) {}

TCopyDataSender::~TCopyDataSender() = default;

bool TCopyDataSender::WindowExists() {
    // The window found last stands until it is gone: a restarted receiver has a new one.
    if (FWindow != 0 && ::IsWindow(reinterpret_cast<::HWND>(FWindow))) return true;
    const ::HWND window = ::FindWindowW(win32::Wide(FClass).c_str(), win32::Wide(FName).c_str());
    FWindow = reinterpret_cast<std::uintptr_t>(window);
    return window != nullptr;
}

// A hung receiver is tried again only now and then, and briefly, so that it holds up no call
// for long; one that answers a WM_NULL in time is no longer hung.
bool TCopyDataSender::Probe() {
    if (std::chrono::steady_clock::now() < FNextProbe) return false;
    DWORD_PTR result = 0;
    if (WindowExists() &&
        ::SendMessageTimeoutW(reinterpret_cast<::HWND>(FWindow), WM_NULL, 0, 0, kSendFlags,
                              static_cast<UINT>(FOptions.ProbeTimeoutMs), &result) != 0) {
        FHung = false;
        return true;
    }
    FNextProbe =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(FOptions.ProbeIntervalMs);
    return false;
}

bool TCopyDataSender::Send(const COPYDATASTRUCT& data) {
    if (data.cbData > FOptions.MaxFrame) {
        Drop(1, TSendFailure::TooLarge);
        return false;
    }
    if (FHung && !Probe()) {
        Drop(1, TSendFailure::Hung);
        return false;
    }
    if (!WindowExists()) {
        Drop(1, TSendFailure::NoWindow);
        return false;
    }
    const auto window = reinterpret_cast<::HWND>(FWindow);
    DWORD_PTR result = 0;
    if (!SendTo(window, data, FOptions.TimeoutMs, result)) {
        // A window that is still there did not answer in time, or is not taking messages: it
        // counts as hung. Either way the next send looks for the window afresh.
        FWindow = 0;
        if (::IsWindow(window)) {
            FHung = true;
            FNextProbe = std::chrono::steady_clock::now() +
                         std::chrono::milliseconds(FOptions.ProbeIntervalMs);
            Drop(1, TSendFailure::Hung);
        } else {
            Drop(1, TSendFailure::Failed);
        }
        return false;
    }
    if (result == 0)
        Drop(1, TSendFailure::Refused);
    else
        FStats->Delivered.fetch_add(1, std::memory_order_relaxed);
    return FOptions.Window > 1 || result != 0;
}

// Every send has been answered when it returns: nothing waits to be written or answered.
bool TCopyDataSender::Commit() { return true; }

void TCopyDataSender::Flush() {}

void TCopyDataSender::Abandon() { FWindow = 0; }

bool SendCopyDataToWindowName(const UnicodeString& windowName, const COPYDATASTRUCT& data,
                              int timeoutMs) {
    const ::HWND window = ::FindWindowW(nullptr, win32::Wide(windowName).c_str());
    DWORD_PTR result = 0;
    return window != nullptr && SendTo(window, data, timeoutMs, result);
}

// ---- receiver -------------------------------------------------------------------------

struct TReceiveWindow::TWindowProc {
    struct TStart {
        TReceiveWindow* Self;
        std::promise<std::string>* Started;
    };
    static unsigned __stdcall Thread(void* AStart) {
        const auto* start = static_cast<const TStart*>(AStart);
        start->Self->Run(*start->Started);
        return 0;
    }

    static LRESULT CALLBACK Proc(::HWND AWindow, UINT AMessage, WPARAM AWParam, LPARAM ALParam) {
        if (AMessage == WM_NCCREATE) {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(ALParam);
            ::SetWindowLongPtrW(AWindow, GWLP_USERDATA,
                                reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        auto* self = reinterpret_cast<TReceiveWindow*>(::GetWindowLongPtrW(AWindow, GWLP_USERDATA));
        switch (AMessage) {
        case WM_COPYDATA:
            if (!self || !ALParam) return 0;
            return self->Receive(*reinterpret_cast<const ::COPYDATASTRUCT*>(ALParam));
        case kStop: ::DestroyWindow(AWindow); return 0;
        case WM_CLOSE: return 0;
        case WM_DESTROY: ::PostQuitMessage(0); return 0;
        default: return ::DefWindowProcW(AWindow, AMessage, AWParam, ALParam);
        }
    }
};

TReceiveWindow::TReceiveWindow(UnicodeString windowClass, UnicodeString windowName,
                               THandler handler, TErrorHandler onError, TWinMsgOptions options)
    : FClass(std::move(windowClass)), FName(std::move(windowName)), FHandler(std::move(handler)),
      FOnError(std::move(onError)), FOptions(options) {
    const std::string title =
        "a window of class \"" + FClass.ToUtf8() + "\" named \"" + FName.ToUtf8() + "\"";
    if (::FindWindowW(win32::Wide(FClass).c_str(), win32::Wide(FName).c_str()))
        throw Exception(UnicodeString(title + " already exists"));
    // A window belongs to the thread that made it: the serving thread makes it and runs its
    // message loop, and says here whether that worked.
    std::promise<std::string> started;
    std::future<std::string> failure = started.get_future();
    // Wine passes the data of a WM_COPYDATA from another process to the window procedure on
    // the receiving thread's stack: with the default stack, a message of a few megabytes (a
    // desktop screenshot) overflows it and takes the window down. The stack is reserved for the
    // largest message taken, which is only address space until used.
    constexpr std::uint64_t stackBesideMessage = 1u << 20;
    const auto stack = static_cast<unsigned>(
        std::min<std::uint64_t>(FOptions.MaxFrame + stackBesideMessage, 0xFFFF0000u));
    TWindowProc::TStart start{this, &started};
    FThread = ::_beginthreadex(nullptr, stack, TWindowProc::Thread, &start,
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (FThread == 0)
        throw Exception(UnicodeString("Cannot create " + title + ": " + std::strerror(errno)));
    const std::string error = failure.get();
    if (!error.empty()) {
        Join();
        throw Exception(UnicodeString("Cannot create " + title + ": " + error));
    }
}

TReceiveWindow::~TReceiveWindow() {
    ::PostMessageW(reinterpret_cast<::HWND>(FWindow), kStop, 0, 0);
    Join();
    ::UnregisterClassW(win32::Wide(FClass).c_str(), ::GetModuleHandleW(nullptr));
}

void TReceiveWindow::Join() {
    const auto thread = reinterpret_cast<HANDLE>(FThread);
    ::WaitForSingleObject(thread, INFINITE);
    ::CloseHandle(thread);
}

void TReceiveWindow::Run(std::promise<std::string>& AStarted) {
    ChangeWindowMessageFilter(WM_COPYDATA, MSGFLT_ADD);
    const std::wstring className = win32::Wide(FClass), windowName = win32::Wide(FName);
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = TWindowProc::Proc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = className.c_str();
    // A second window of the class in this process finds it registered already.
    if (!::RegisterClassExW(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        AStarted.set_value(SysErrorMessage(static_cast<std::int32_t>(::GetLastError())).ToUtf8());
        return;
    }
    // A hidden top-level window: FindWindowW finds no message-only window.
    const ::HWND window = ::CreateWindowExW(0, className.c_str(), windowName.c_str(), WS_OVERLAPPED,
                                            0, 0, 0, 0, nullptr, nullptr, instance, this);
    if (!window) {
        AStarted.set_value(SysErrorMessage(static_cast<std::int32_t>(::GetLastError())).ToUtf8());
        return;
    }
    FWindow = reinterpret_cast<std::uintptr_t>(window);
    AStarted.set_value({});
    MSG message;
    for (;;) {
        const BOOL got = ::GetMessageW(&message, nullptr, 0, 0);
        if (got == 0) break;
        // Wine fails the call, with the fault's status, for a message it could not hand to the
        // window procedure; that message is lost, the window goes on serving the others.
        if (got < 0) {
            char status[16];
            std::snprintf(status, sizeof status, "0x%08lX", static_cast<unsigned long>(got));
            if (FOnError)
                FOnError(std::string("a message could not be received: status ") + status);
            if (!::IsWindow(window)) break;
            continue;
        }
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
}

std::uint32_t TReceiveWindow::Receive(const ::COPYDATASTRUCT& AData) {
    if (AData.cbData > FOptions.MaxFrame) {
        ++FBadFrames;
        if (FOnError) FOnError("refused a message of " + std::to_string(AData.cbData) + " bytes");
        return 0;
    }
    COPYDATASTRUCT data;
    data.dwData = AData.dwData;
    data.cbData = AData.cbData;
    data.lpData = AData.cbData ? AData.lpData : nullptr;
    try {
        return FHandler(data);
    } catch (...) { return 0; }
}

} // namespace vantrel
