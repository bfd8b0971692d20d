#pragma once
// Internal to the platform layer, not part of the public API: windows.h for the Win32 side of
// each facility. Include it before the platform layer's headers: the macros that windows.h
// makes of Win32 names the layer uses too (GetUserName, WM_COPYDATA, ...) are taken away, so
// the Win32 functions are called by their W names and the constants with a "::" in front of
// no macro at all (the layer's own constants carry the same values).
#include <windows.h>

#undef GetUserName
#undef GetComputerName
#undef GetWindowText
#undef GetWindowsDirectory
#undef GetSystemDirectory
#undef GetVersionEx
#undef RealGetWindowClass
#undef GetWindowInfo
#undef WM_COPYDATA
#undef MSGFLT_ADD
#undef MSGFLT_REMOVE
#undef SRCCOPY
#undef ERROR
#undef DELETE

#include <string>

#include <vantrel/platform/rtl/UnicodeString.h>

namespace vantrel::win32 {

/// A UnicodeString as the wide, zero-terminated text Win32 takes (wchar_t is 16 bits here).
inline std::wstring Wide(const UnicodeString& AText) {
    return std::wstring(AText.u16().begin(), AText.u16().end());
}

/// Wide text from Win32 as a UnicodeString.
inline UnicodeString FromWide(const wchar_t* AText, std::size_t ALength) {
    return UnicodeString(std::u16string(reinterpret_cast<const char16_t*>(AText), ALength));
}

inline UnicodeString FromWide(const wchar_t* AText) { return FromWide(AText, std::wcslen(AText)); }

/// The layer's 32-bit window handle as a Win32 one: window handles fit in 32 bits, and Win64
/// sign-extends them.
inline ::HWND ToHwnd(std::uint32_t AWindow) {
    return reinterpret_cast<::HWND>(static_cast<std::intptr_t>(static_cast<std::int32_t>(AWindow)));
}

inline std::uint32_t FromHwnd(::HWND AWindow) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(AWindow));
}

} // namespace vantrel::win32
