#include "platform/system/Identity.h"

#include <limits.h>
#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

namespace vantrel {

UnicodeString GetUserName() {
    // Start with a typical buffer and grow it when the C library asks for more, as the
    // system call behind the Windows version does.
    std::vector<char> buf(256);
    passwd pw{};
    passwd* result = nullptr;
    for (;;) {
        const int rc = ::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &result);
        if (rc == ERANGE && buf.size() < (1u << 20)) { buf.resize(buf.size() * 2); continue; }
        if (rc != 0 || result == nullptr) return "(Unknown)";
        return pw.pw_name;
    }
}

UnicodeString GetComputerName() {
    char buf[HOST_NAME_MAX + 1] = {};
    if (::gethostname(buf, sizeof buf - 1) != 0 || buf[0] == 0) return "(Unknown)";
    return buf;
}

UnicodeString GetExeFileName() {
    std::vector<char> buf(PATH_MAX);
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return {};
    return std::string_view(buf.data(), static_cast<std::size_t>(n));
}

UnicodeString ExtractFileName(const UnicodeString& path) {
    const auto p = path.u16().rfind(u'/');
    return p == std::u16string::npos ? path : path.SubString(static_cast<int>(p) + 1);
}

std::uint32_t GetCurrentProcessId() { return static_cast<std::uint32_t>(::getpid()); }

std::uint32_t GetCurrentThreadId() {
    thread_local const auto tid = static_cast<std::uint32_t>(::syscall(SYS_gettid));
    return tid;
}

} // namespace vantrel
