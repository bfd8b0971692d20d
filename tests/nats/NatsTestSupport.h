#pragma once
// What the NATS tests share: a manager with a session on the NATS transport, the send time
// limit for one test, and the frames of a console's raw copy.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <vantrel/log/KXRLog.h>
#include "log/transports/KXRLogNatsTransport.h"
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
