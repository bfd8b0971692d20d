#pragma once
// Who and where the process is: user, computer, executable, process and thread ids.
#include <cstdint>

#include <vantrel/platform/rtl/UnicodeString.h>

namespace vantrel {

/// Name of the user the process runs as; "(Unknown)" when it cannot be found.
UnicodeString GetUserName();
/// Host name of the computer; "(Unknown)" when it cannot be found.
UnicodeString GetComputerName();
/// Full path of the running executable.
UnicodeString GetExeFileName();
/// The part of a path after its last "/".
UnicodeString ExtractFileName(const UnicodeString& path);
std::uint32_t GetCurrentProcessId();
/// The kernel's id of the calling thread.
std::uint32_t GetCurrentThreadId();

} // namespace vantrel
