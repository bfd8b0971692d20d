#pragma once
// The console endpoint's wire format made by hand, byte by byte, for tests that send what a
// well-behaved sender never would.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace vantrel::test {

/// A connection to a window's socket made by hand, for senders that break the rules; -1 when
/// it cannot be made.
inline int ConnectTo(const std::string& endpoint) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, endpoint.c_str(), sizeof a.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
    ::close(fd);
    return -1;
}

inline void Put32(std::string& s, std::uint32_t v) {
    s.append(reinterpret_cast<const char*>(&v), 4);
}

/// The greeting that opens a connection to the window of this class and name.
inline std::string Hello(const std::string& cls, const std::string& name) {
    std::string h = "KXRH";
    Put32(h, 0);
    Put32(h, static_cast<std::uint32_t>(cls.size()));
    Put32(h, static_cast<std::uint32_t>(name.size()));
    return h + cls + name;
}

/// The head of a WM_COPYDATA frame announcing size bytes, then body.
inline std::string Frame(const std::string& body, std::uint32_t size, const char* magic = "KXRW") {
    std::string f = magic;
    Put32(f, 0x4A);
    Put32(f, 0);
    Put32(f, 0);
    Put32(f, size);
    return f + body;
}

} // namespace vantrel::test
