#pragma once
// The well-known directories that settings files are looked up in; each ends with the path
// delimiter ("/" on Linux, "\" on Windows, where they are the real Windows folders).
#include <vantrel/platform/rtl/UnicodeString.h>

namespace vantrel {

/// The Windows directory (GetWindowsDirectoryW) on Windows. On Linux, what stands for it:
/// $VANTREL_WINDOWS_DIR when set and not empty, else
/// "/etc". Like the Windows directory, /etc is one machine-wide place that only the
/// administrator writes to, so a settings file found there is the administrator's choice for
/// every user; per-user settings have their own place (GetAppDataDirectory).
UnicodeString GetWindowsDirectory();
/// What stands for the Windows system directory: "/usr/lib", where the system's own
/// libraries live.
UnicodeString GetSystemDirectory();
/// The user's roaming settings: $XDG_CONFIG_HOME, else $HOME/.config.
UnicodeString GetAppDataDirectory();
/// The user's machine-local data: $XDG_DATA_HOME, else $HOME/.local/share.
UnicodeString GetLocalAppDataDirectory();

/// The part of a path up to and including its last delimiter ("/"; on Windows also "\" and
/// a drive's ":"); empty when it has none.
UnicodeString ExtractFilePath(const UnicodeString& APath);
/// The path with the extension of its file name (from its last ".") replaced by AExtension;
/// a file name without "." gets AExtension appended.
UnicodeString ChangeFileExt(const UnicodeString& APath, const UnicodeString& AExtension);

} // namespace vantrel
