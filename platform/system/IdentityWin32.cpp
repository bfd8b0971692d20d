/*
 * Answers the same identity questions through Win32 calls, turning wide results into UnicodeString
 * with win32::FromWide; process and thread ids come straight from the system with no cache, as no
 * fork can make them stale.
 */
#include "platform/win32/Win32.h"

#include "platform/system/Identity.h"

#include <lmcons.h>

#include <vector>

namespace vantrel {

UnicodeString GetUserName() {
    wchar_t buf[UNLEN + 1];
    DWORD size = UNLEN + 1;
    // A size of 1 is only the terminator, an empty name, reported as "(Unknown)".
    if (!::GetUserNameW(buf, &size) || size <= 1) return "(Unknown)";
    return win32::FromWide(buf, size - 1); // the size counts the terminator
}

UnicodeString GetComputerName() {
    wchar_t buf[MAX_COMPUTERNAME_LENGTH + 1];
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!::GetComputerNameW(buf, &size) || size == 0) return "(Unknown)";
    // GetComputerNameW reports the length without the terminator, unlike GetUserNameW.
    return win32::FromWide(buf, size);
}

UnicodeString GetExeFileName() {
    // The call cuts the path to the buffer without saying so other than by filling it.
    std::vector<wchar_t> buf(MAX_PATH);
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        // A result equal to the buffer size means the path was cut: the buffer doubles from
        // MAX_PATH (260, 520 and on) and once it holds 32768 characters or more a cut path gives
        // an empty string.
        if (n < buf.size()) return win32::FromWide(buf.data(), n);
        if (buf.size() >= 32768) return {};
        buf.resize(buf.size() * 2);
    }
}

UnicodeString ExtractFileName(const UnicodeString& path) {
    // Splits after a backslash, slash or drive colon: "C:x.exe" gives "x.exe".
    const auto p = path.u16().find_last_of(u"\\/:");
    return p == std::u16string::npos ? path : path.SubString(static_cast<int>(p) + 1);
}

std::uint32_t GetCurrentProcessId() { return ::GetCurrentProcessId(); }

std::uint32_t GetCurrentThreadId() { return ::GetCurrentThreadId(); }

void SetCurrentThreadName(const char* AName) {
    // SetThreadDescription exists from Windows 10 1607 on: looked up, so older systems run too.
    using TSetThreadDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    // Looked up on the first call only; the static keeps the pointer, or null, for every later
    // call.
    static const auto setDescription =
        reinterpret_cast<TSetThreadDescription>(reinterpret_cast<void*>(
            ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
    if (setDescription == nullptr) return;
    const std::wstring name = win32::Wide(UnicodeString(AName));
    setDescription(::GetCurrentThread(), name.c_str());
}

} // namespace vantrel
