#pragma once
// Who and where the process is: user, computer, executable, process and thread ids.
#include <atomic>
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
/// Names the calling thread in process lists and debuggers (up to 15 bytes are kept).
void SetCurrentThreadName(const char* AName);
namespace detail {
extern std::atomic<std::uint32_t> ForkCount; // of the process's ancestors and itself
}
/// Changes in the child of every fork(), so that state a process inherited from its parent
/// (threads that do not exist in it, the parent's connections) can be recognised and made
/// anew. The fork handler only changes this counter: exec after fork stays cheap. Inline: every
/// message reads it.
inline std::uint32_t ForkGeneration() {
#ifdef _WIN32
    return 0; // Windows has no fork: every process starts its state afresh.
#else
    return detail::ForkCount.load(std::memory_order_acquire);
#endif
}

} // namespace vantrel
