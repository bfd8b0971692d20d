/*
 * Answers who and where the process is from the passwd database, gethostname, /proc/self/exe and
 * gettid, and keeps caches that survive fork correctly: the child's handler clears the cached pid
 * and bumps ForkCount, and each thread refreshes its cached id when ForkGeneration changes.
 */
#include "platform/system/Identity.h"

#include <limits.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <vector>

namespace vantrel {

std::atomic<std::uint32_t> detail::ForkCount{0};

namespace {

std::atomic<std::uint32_t> CachedPid{0};

// Runs in the child of fork() before fork returns there: two stores, nothing else.
void OnForkChild() {
    CachedPid.store(0, std::memory_order_relaxed);
    detail::ForkCount.fetch_add(1, std::memory_order_release);
}

// Registered while this file's statics are initialised, so the handler is in place for forks made
// after that.
[[maybe_unused]] const int ForkHandlerInstalled = ::pthread_atfork(nullptr, nullptr, &OnForkChild);

} // namespace

UnicodeString GetUserName() {
    // Start with a typical buffer and grow it when the C library asks for more, as the
    // system call behind the Windows version does.
    std::vector<char> buf(256);
    passwd pw{};
    passwd* result = nullptr;
    for (;;) {
        // Looks up the effective user, so a set-uid program reports the user it runs as.
        const int rc = ::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result);
        // ERANGE means the buffer is too small: it doubles, 256, 512 and on, up to 1 MiB, after
        // which ERANGE falls through to "(Unknown)".
        if (rc == ERANGE && buf.size() < (1u << 20)) {
            buf.resize(buf.size() * 2);
            continue;
        }
        if (rc != 0 || result == nullptr) return "(Unknown)";
        return pw.pw_name;
    }
}

UnicodeString GetComputerName() {
    char buf[HOST_NAME_MAX + 1] = {};
    // One byte less than the buffer is passed, so the zero-filled last byte always ends the name.
    if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == 0) return "(Unknown)";
    return buf;
}

UnicodeString GetExeFileName() {
    std::vector<char> buf(PATH_MAX);
    // readlink writes no terminator, so the string is built from the n bytes it reports.
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    return std::string_view(buf.data(), static_cast<std::size_t>(n));
}

UnicodeString ExtractFileName(const UnicodeString& path) {
    const auto p = path.u16().rfind(u'/');
    return p == std::u16string::npos ? path : path.SubString(static_cast<int>(p) + 1);
}

std::uint32_t GetCurrentProcessId() {
    std::uint32_t pid = CachedPid.load(std::memory_order_relaxed);
    // 0 means not yet asked in this process; the fork handler resets it so that a child calls
    // getpid once.
    if (pid == 0) {
        pid = static_cast<std::uint32_t>(::getpid());
        CachedPid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

std::uint32_t GetCurrentThreadId() {
    thread_local std::uint32_t tid = 0;
    thread_local std::uint32_t generation = 0;
    const std::uint32_t current = ForkGeneration();
    // The forking thread goes on in the child with a new kernel id, so a changed generation forces
    // a fresh gettid.
    if (tid == 0 || generation != current) {
        tid = static_cast<std::uint32_t>(::syscall(SYS_gettid));
        generation = current;
    }
    return tid;
}

void SetCurrentThreadName(const char* AName) {
    char name[16] = {};
    // Copies at most 15 bytes and leaves the 16th zero, as Linux refuses longer thread names.
    for (std::size_t i = 0; i + 1 < sizeof name && AName[i] != '\0'; ++i) name[i] = AName[i];
    ::pthread_setname_np(::pthread_self(), name);
}

} // namespace vantrel
