/*
 * Gives the Linux places for the settings directories from environment variables with fixed
 * fallbacks, each made to end in "/" by WithSlash, and splits paths at "/" only.
 */
#include "platform/system/Directories.h"

#include <cstdlib>

namespace vantrel {
namespace {

// Adds "/" only when the last character is not one, so "/etc" becomes "/etc/" and an empty value
// becomes "/".
UnicodeString WithSlash(UnicodeString dir) {
    if (dir.IsEmpty() || dir.u16().back() != u'/') dir += u'/';
    return dir;
}

// The variable's value when it is set and not empty, else the fallback.
UnicodeString EnvOr(const char* name, const UnicodeString& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? UnicodeString(v) : fallback;
}

// HOME, or "/" when it is unset or empty, then "/" and sub: HOME "/home/u" with ".config" gives
// "/home/u/.config".
UnicodeString HomeSubdir(const char* sub) { return EnvOr("HOME", "/") + u"/" + UnicodeString(sub); }

} // namespace

UnicodeString GetWindowsDirectory() { return WithSlash(EnvOr("VANTREL_WINDOWS_DIR", "/etc")); }

UnicodeString GetSystemDirectory() { return "/usr/lib/"; }

UnicodeString GetAppDataDirectory() {
    return WithSlash(EnvOr("XDG_CONFIG_HOME", HomeSubdir(".config")));
}

UnicodeString GetLocalAppDataDirectory() {
    return WithSlash(EnvOr("XDG_DATA_HOME", HomeSubdir(".local/share")));
}

UnicodeString ExtractFilePath(const UnicodeString& APath) {
    // Only "/" splits a path here, so "a\b" has no folder part and gives an empty string.
    const auto p = APath.u16().rfind(u'/');
    return p == std::u16string::npos ? UnicodeString()
                                     : APath.SubString(0, static_cast<int>(p) + 1);
}

UnicodeString ChangeFileExt(const UnicodeString& APath, const UnicodeString& AExtension) {
    const std::u16string& s = APath.u16();
    const auto slash = s.rfind(u'/');
    const auto dot = s.rfind(u'.');
    // A dot before the last slash belongs to a folder name: in "a.d/f" the dot is at 1 and the
    // slash at 3, so hasExt is false.
    const bool hasExt =
        dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash);
    return APath.SubString(0, hasExt ? static_cast<int>(dot) : -1) + AExtension;
}

} // namespace vantrel
