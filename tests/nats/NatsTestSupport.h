#pragma once
// What the NATS tests share: a manager with a session on the NATS transport, the send time
// limit for one test, and the frames of a console's raw copy.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <vantrel/log/KXRLog.h>
#include "log/transports/NatsClient.h"
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>

namespace vantrel::test {

/// A manager of its own with one general session; both transports are registered.
struct LogSession {
    explicit LogSession(const std::string& connectString) {
        Manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
        Manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
        Manager.RegisterTransportClass(TransportClassOf<TKXRNatsTransport>());
        Session = static_cast<TKXRLogSession*>(Manager.AddSession(connectString));
    }
    /// The session's transport when it is the NATS one.
    TKXRNatsTransport* Nats() const {
        return dynamic_cast<TKXRNatsTransport*>(Session->Transport());
    }

    TKXRLogManager Manager;
    TKXRLogSession* Session = nullptr;
};

/// The connect string of a session named `session` on the NATS transport.
inline std::string NatsConnect(const std::string& parameters, const std::string& session = "E2E") {
    return session + "|kxr_general_session|kxr_nats_log|" + parameters;
}

/// Sets the send time limit (VANTREL_SEND_TIMEOUT_MS) while it lives; transports read it when
/// their delivery thread starts.
class SendTimeLimit {
public:
    explicit SendTimeLimit(int ms) {
        ::setenv("VANTREL_SEND_TIMEOUT_MS", std::to_string(ms).c_str(), 1);
    }
    ~SendTimeLimit() { ::unsetenv("VANTREL_SEND_TIMEOUT_MS"); }
    SendTimeLimit(const SendTimeLimit&) = delete;
    SendTimeLimit& operator=(const SendTimeLimit&) = delete;
};

/// A server on a free loopback port that takes every connection and never says a word (a NATS
/// server would greet at once).
class SilentServer {
public:
    SilentServer() {
        FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(FListener, 64) != 0 ||
            ::getsockname(FListener, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            throw std::runtime_error("cannot listen on loopback");
        FPort = ntohs(a.sin_port);
        FThread = std::thread([this] {
            while (!FStop) {
                pollfd p{FListener, POLLIN, 0};
                if (::poll(&p, 1, 20) == 1)
                    if (const int fd = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
                        fd >= 0)
                        FAccepted.push_back(fd);
            }
        });
    }
    ~SilentServer() {
        FStop = true;
        FThread.join();
        for (int fd : FAccepted) ::close(fd);
        ::close(FListener);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::string Url() const { return "nats://127.0.0.1:" + std::to_string(FPort); }

private:
    int FListener = -1;
    int FPort = 0;
    std::atomic<bool> FStop{false};
    std::vector<int> FAccepted; // only the thread touches it until the join
    std::thread FThread;
};

/// The frames of a console's --raw file, each as received.
inline std::vector<std::string> RawFrames(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> frames;
    for (std::size_t at = 0; at + 4 <= bytes.size();) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
        const std::uint32_t size =
            p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        frames.push_back(bytes.substr(at + 4, size));
        at += 4 + size;
    }
    return frames;
}

} // namespace vantrel::test
