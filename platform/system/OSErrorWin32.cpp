/*
 * Reads the thread's last Win32 error and turns a code into the system's message text, trimmed of
 * trailing spaces, line breaks and full stops.
 */
#include "platform/win32/Win32.h"

#include <vantrel/platform/system/OSError.h>

namespace vantrel {

int GetLastOSError() { return static_cast<int>(::GetLastError()); }

UnicodeString SysErrorMessage(std::int32_t ACode) {
    wchar_t* text = nullptr;
    // MAX_WIDTH_MASK puts the message on one line; the system allocates text, which is freed with
    // LocalFree after the copy.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
            FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_MAX_WIDTH_MASK,
        nullptr, static_cast<DWORD>(ACode), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) return {};
    std::size_t n = length;
    while (n > 0 && (text[n - 1] <= L' ' || text[n - 1] == L'.')) --n;
    const UnicodeString result = win32::FromWide(text, n);
    ::LocalFree(text);
    return result;
}

} // namespace vantrel
