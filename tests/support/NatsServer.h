#pragma once
// Real nats-server processes for tests: on 127.0.0.1 only, on free ports, with their store in a
// temporary directory; started, killed and restarted by the test, stopped at its end.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "e2e/ConsoleProcess.h"
#include "support/TempDir.h"

namespace vantrel::test {

/// A TCP port on 127.0.0.1 that nothing listens on now.
inline int FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
        throw std::runtime_error("no free port");
    ::close(fd);
    return ntohs(a.sin_port);
}

/// Whether something accepts TCP connections on 127.0.0.1:port.
inline bool Listening(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

/// One nats-server (the program the build found, VANTREL_NATS_SERVER); JetStream on by default, its
/// store in a directory of its own that outlives restarts.
class NatsServer {
public:
    struct Options {
        bool JetStream = true;
        std::string User; ///< with Password: the only account the server accepts
        std::string Password;
        std::string Name;    ///< server name (needed in a cluster)
        std::string Cluster; ///< cluster name; empty: no cluster
        int ClusterPort = 0;
        std::vector<int> Routes; ///< cluster ports of the other members
        std::string TlsCert;     ///< with TlsKey: clients must use TLS
        std::string TlsKey;
        std::string Config; ///< the text of a configuration file to start with; empty: none
    };

    NatsServer() : NatsServer(Options{}) {}
    explicit NatsServer(Options options) : FOptions(std::move(options)), FPort(FreePort()) {}
    ~NatsServer() { Stop(); }

    int Port() const { return FPort; }
    std::string Url() const { return "nats://127.0.0.1:" + std::to_string(FPort); }

    /// Starts the server and waits until it takes connections; raises when it does not.
    void Start() {
        std::vector<std::string> args{
            "-a", "127.0.0.1", "-p", std::to_string(FPort), "-l", FStore.Path() + "/server.log"};
        if (FOptions.JetStream) args.insert(args.end(), {"-js", "-sd", FStore.Path() + "/js"});
        if (!FOptions.User.empty())
            args.insert(args.end(), {"--user", FOptions.User, "--pass", FOptions.Password});
        if (!FOptions.Name.empty()) args.insert(args.end(), {"-n", FOptions.Name});
        if (!FOptions.Config.empty()) {
            const std::string config = FStore.Path() + "/server.conf";
            std::ofstream(config) << FOptions.Config;
            args.insert(args.end(), {"-c", config});
        }
        if (!FOptions.TlsCert.empty())
            args.insert(args.end(),
                        {"--tls", "--tlscert", FOptions.TlsCert, "--tlskey", FOptions.TlsKey});
        if (!FOptions.Cluster.empty()) {
            args.insert(args.end(), {"--cluster_name", FOptions.Cluster, "--cluster",
                                     "nats://127.0.0.1:" + std::to_string(FOptions.ClusterPort)});
            std::string routes;
            for (int port : FOptions.Routes)
                routes +=
                    (routes.empty() ? "" : ",") + ("nats://127.0.0.1:" + std::to_string(port));
            if (!routes.empty()) args.insert(args.end(), {"--routes", routes});
        }
        FProcess = std::make_unique<ChildProcess>(VANTREL_NATS_SERVER, args);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!Listening(FPort)) {
            if (!FProcess->Running() || std::chrono::steady_clock::now() >= deadline)
                throw std::runtime_error("nats-server did not start: " + Log());
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    /// Kills the server at once (SIGKILL).
    void Kill() {
        if (FProcess) FProcess->Stop(SIGKILL);
        FProcess.reset();
    }
    /// Stops the server in order (SIGTERM).
    void Stop() {
        if (FProcess) FProcess->Stop(SIGTERM);
        FProcess.reset();
    }
    /// What the server logged so far.
    std::string Log() const {
        std::ifstream in(FStore.Path() + "/server.log");
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }

private:
    Options FOptions;
    int FPort;
    TempDir FStore;
    std::unique_ptr<ChildProcess> FProcess;
};

/// A vantrel-console reading from NATS; waits until it has subscribed.
class NatsConsoleProcess : public ChildProcess {
public:
    NatsConsoleProcess(const std::string& url, std::vector<std::string> args)
        : ChildProcess(ConsolePath(), WithUrl(url, std::move(args))) {
        for (;;) {
            const auto line = ReadErrorLine(std::chrono::seconds(20));
            if (!line) throw std::runtime_error("vantrel-console did not subscribe");
            if (line->find("vantrel-console: reading ") == 0) return;
        }
    }

private:
    static std::vector<std::string> WithUrl(const std::string& url, std::vector<std::string> args) {
        args.insert(args.begin(), {"--nats", url});
        return args;
    }
};

} // namespace vantrel::test
