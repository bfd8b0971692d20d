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
/// The id of the current process; a child of fork() gets its own. Cached: no system call.
std::uint32_t GetCurrentProcessId();
/// The kernel's id of the calling thread (the forking thread has a new one in the child).
std::uint32_t GetCurrentThreadId();
/// Changes in the child of every fork(), so that state a process inherited from its parent
/// (threads that do not exist in it, the parent's connections) can be recognised and made
/// anew. The fork handler only changes this counter: exec after fork stays cheap.
std::uint32_t ForkGeneration();

} // namespace vantrel
