/*
 * Answers window queries through Win32: each method turns the layer's 32-bit handle into a Win32
 * handle, makes the Win32 call and converts the result into the layer's types. A zero handle or a
 * failed call gives an empty or default result. Window text and class names share Buffered, which
 * bounds the characters read and trims the count the call reports. The connection type is empty,
 * so the queries share no state.
 */
#include "platform/win32/Win32.h"

#include "platform/system/WindowInfo.h"

#include <vector>

namespace vantrel {
namespace {

TRect RectOf(const RECT& ARect) { return TRect{ARect.left, ARect.top, ARect.right, ARect.bottom}; }

// A window's text or class through a Win32 call that fills a buffer of AMaxCount characters.
template <typename TCall> UnicodeString Buffered(int AMaxCount, TCall ACall) {
    // A non-positive size makes no call at all.
    if (AMaxCount <= 0) return {};
    // One element more than the call is told of, all zeroed, so the buffer stays terminated
    // whatever the call writes.
    std::vector<wchar_t> buf(static_cast<std::size_t>(AMaxCount) + 1, L'\0');
    const int n = static_cast<int>(ACall(buf.data(), AMaxCount));
    // A reported count is capped at AMaxCount - 1; for example, with AMaxCount 5 at most 4
    // characters are kept.
    return n <= 0
               ? UnicodeString()
               : win32::FromWide(buf.data(), static_cast<std::size_t>(std::min(n, AMaxCount - 1)));
}

} // namespace

// Win32 needs no connection: each query is one call.
struct TWindowQuery::TImpl {};

TWindowQuery::TWindowQuery() = default;
TWindowQuery::~TWindowQuery() = default;

bool TWindowQuery::GetWindowInfo(HWND AWindow, TWindowInfo& AInfo) {
    // Reset first, so that a false return leaves AInfo at its defaults.
    AInfo = TWindowInfo{};
    WINDOWINFO info{};
    info.cbSize = sizeof info;
    // cbSize must be set before the call; a zero handle is refused without calling Win32.
    if (AWindow == 0 || !::GetWindowInfo(win32::ToHwnd(AWindow), &info)) return false;
    AInfo.rcWindow = RectOf(info.rcWindow);
    AInfo.rcClient = RectOf(info.rcClient);
    AInfo.dwStyle = info.dwStyle;
    AInfo.dwExStyle = info.dwExStyle;
    AInfo.dwWindowStatus = info.dwWindowStatus;
    AInfo.cxWindowBorders = info.cxWindowBorders;
    AInfo.cyWindowBorders = info.cyWindowBorders;
    AInfo.wCreatorVersion = info.wCreatorVersion;
    return true;
}

UnicodeString TWindowQuery::GetWindowText(HWND AWindow, int AMaxCount) {
    if (AWindow == 0) return {};
    return Buffered(AMaxCount, [&](wchar_t* ABuf, int ASize) {
        return ::GetWindowTextW(win32::ToHwnd(AWindow), ABuf, ASize);
    });
}

UnicodeString TWindowQuery::RealGetWindowClass(HWND AWindow, int AMaxCount) {
    if (AWindow == 0) return {};
    return Buffered(AMaxCount, [&](wchar_t* ABuf, int ASize) {
        return ::RealGetWindowClassW(win32::ToHwnd(AWindow), ABuf, static_cast<UINT>(ASize));
    });
}

// Only direct children, in z-order from the top, each narrowed to the layer's 32-bit handle.
std::vector<HWND> TWindowQuery::GetChildWindows(HWND AWindow) {
    std::vector<HWND> result;
    if (AWindow == 0) return result;
    // GW_CHILD gives the topmost child, GW_HWNDNEXT the one below.
    for (::HWND child = ::GetWindow(win32::ToHwnd(AWindow), GW_CHILD); child;
         child = ::GetWindow(child, GW_HWNDNEXT))
        result.push_back(win32::FromHwnd(child));
    return result;
}

} // namespace vantrel
