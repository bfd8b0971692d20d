#pragma once
// The console endpoint's wire format sent by hand, through the library's own writers, for tests
// that send what a well-behaved sender never would.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/winmsg/FrameReader.h"
#include "platform/winmsg/WinMsg.h"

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

/// The greeting that opens a connection to the window of this class and name.
inline std::string Hello(const std::string& cls, const std::string& name) {
    std::string h;
    wire::AppendHello(h, cls, name, false);
    return h;
}

/// The head of a WM_COPYDATA frame announcing size bytes, then body; with another magic (four
/// characters) in place of the right one when given.
inline std::string Frame(const std::string& body, std::uint32_t size, const char* magic = nullptr) {
    std::uint8_t head[wire::DataHead];
    wire::StoreDataHead(head, WM_COPYDATA, 0, size);
    if (magic) std::memcpy(head, magic, 4);
    return std::string(reinterpret_cast<const char*>(head), wire::DataHead) + body;
}

} // namespace vantrel::test
