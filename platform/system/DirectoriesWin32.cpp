/*
 * Gives the Windows settings directories from the system and shell folder calls, each made to end
 * in "\" by WithBackslash, and splits paths at "\", "/" or a drive colon. A failed call yields an
 * empty string, not an error.
 */
#include "platform/win32/Win32.h"

#include "platform/system/Directories.h"

#include <shlobj.h>

namespace vantrel {
namespace {

UnicodeString WithBackslash(UnicodeString dir) {
    if (dir.IsEmpty() || dir.u16().back() != u'\\') dir += u'\\';
    return dir;
}

UnicodeString ShellFolder(int AFolder) {
    wchar_t buf[MAX_PATH] = {};
    // Any result but S_OK gives an empty string rather than a lone "\".
    if (::SHGetFolderPathW(nullptr, AFolder, nullptr, SHGFP_TYPE_CURRENT, buf) != S_OK) return {};
    return WithBackslash(win32::FromWide(buf));
}

// Where a file name starts: after the last "\", "/" or drive colon.
constexpr std::u16string_view kDelimiters = u"\\/:";

} // namespace

UnicodeString GetWindowsDirectory() {
    wchar_t buf[MAX_PATH] = {};
    const UINT n = ::GetWindowsDirectoryW(buf, MAX_PATH);
    // On success n is the length without the terminator; n of MAX_PATH or more means the buffer
    // was too small, so that and 0 both give an empty string.
    return n == 0 || n >= MAX_PATH ? UnicodeString() : WithBackslash(win32::FromWide(buf, n));
}

UnicodeString GetSystemDirectory() {
    wchar_t buf[MAX_PATH] = {};
    const UINT n = ::GetSystemDirectoryW(buf, MAX_PATH);
    return n == 0 || n >= MAX_PATH ? UnicodeString() : WithBackslash(win32::FromWide(buf, n));
}

UnicodeString GetAppDataDirectory() { return ShellFolder(CSIDL_APPDATA); }

UnicodeString GetLocalAppDataDirectory() { return ShellFolder(CSIDL_LOCAL_APPDATA); }

UnicodeString ExtractFilePath(const UnicodeString& APath) {
    const auto p = APath.u16().find_last_of(kDelimiters);
    return p == std::u16string::npos ? UnicodeString()
                                     : APath.SubString(0, static_cast<int>(p) + 1);
}

UnicodeString ChangeFileExt(const UnicodeString& APath, const UnicodeString& AExtension) {
    const std::u16string& s = APath.u16();
    const auto delimiter = s.find_last_of(kDelimiters);
    const auto dot = s.rfind(u'.');
    const bool hasExt =
        dot != std::u16string::npos && (delimiter == std::u16string::npos || dot > delimiter);
    return APath.SubString(0, hasExt ? static_cast<int>(dot) : -1) + AExtension;
}

} // namespace vantrel
