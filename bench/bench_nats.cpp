// Messages per second from one session to a vantrel-console that has them all: through
// nats-server (plain publish, and JetStream with acknowledgements), beside the window transport
// and spdlog's async logger with its TCP sink, in the same run.
//
// nats-server runs on a free loopback port with its store in a temporary directory; the
// console and vantrel-log come from the build tree next to this program.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <vantrel/log/KXRLog.h>
#include <vantrel/log/core/KXRLogWire.h>
#include <vantrel/log/transports/KXRLogNatsTransport.h>
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>
#include "platform/winmsg/WinMsg.h"

#include "bench/BenchConsole.h"
#include "bench/BenchPeers.h"

using namespace vantrel;
using vantrel::bench::Spawn;
using vantrel::bench::ToolPath;
using vantrel::bench::WaitFor;

namespace {

constexpr int Batch = 100000;

int FreePort() {
    int port = 0;
    ::close(vantrel::bench::BindLoopback(port));
    return port;
}

// nats-server with JetStream for the whole run.
class Server {
public:
    Server() : FPort(FreePort()) {
        char dir[] = "/tmp/vantrel-bench-nats-XXXXXX";
        if (!::mkdtemp(dir)) throw std::runtime_error("no temporary directory");
        FStore = dir;
        FPid = Spawn(VANTREL_NATS_SERVER,
                     {"-a", "127.0.0.1", "-p", std::to_string(FPort), "-js", "-sd", FStore});
        for (int i = 0; !Listening(); ++i) {
            if (i == 1000) throw std::runtime_error("nats-server did not start");
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~Server() {
        ::kill(FPid, SIGTERM);
        WaitFor(FPid);
        std::filesystem::remove_all(FStore);
    }
    std::string Url() const { return "nats://127.0.0.1:" + std::to_string(FPort); }

private:
    bool Listening() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(static_cast<std::uint16_t>(FPort));
        const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(fd);
        return ok;
    }

    int FPort;
    std::string FStore;
    pid_t FPid = -1;
};

Server& NatsServer() {
    static Server server;
    return server;
}

// A vantrel-console that exits once it has Batch messages; started before the timing.
class Console {
public:
    explicit Console(std::vector<std::string> args) {
        args.insert(args.end(), {"--count", std::to_string(Batch)});
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        FPid = Spawn(ToolPath("console", "vantrel-console"), std::move(args), fds[1]);
        ::close(fds[1]);
        FErr = fds[0];
    }
    ~Console() {
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            WaitFor(FPid);
        }
        ::close(FErr);
    }
    // A NATS console says on stderr when it has subscribed.
    void AwaitSubscribed() {
        std::string text;
        char buf[256];
        while (text.find("reading ") == std::string::npos) {
            const ssize_t got = ::read(FErr, buf, sizeof buf);
            if (got <= 0) throw std::runtime_error("vantrel-console did not subscribe: " + text);
            text.append(buf, static_cast<std::size_t>(got));
        }
    }
    // A window console is there once its window exists.
    static void AwaitWindow(const char* name) {
        TCopyDataSender probe(KXRDefaultWindowClass, name);
        for (int i = 0; !probe.WindowExists(); ++i) {
            if (i == 2000) throw std::runtime_error("vantrel-console did not come up");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    // Waits until the console has every message and has ended.
    bool Finish() {
        const int status = WaitFor(FPid);
        FPid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

private:
    pid_t FPid = -1;
    int FErr = -1;
};

// Batch messages through a fresh session; returns once the console has them all.
void SendBatch(benchmark::State& state, const std::string& connectString, Console& console) {
    TKXRLogManager manager;
    manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
    manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
    manager.RegisterTransportClass(TransportClassOf<TKXRNatsTransport>());
    auto* session = static_cast<TKXRLogSession*>(manager.AddSession(connectString));
    const UnicodeString key = "Count", value = "42";
    for (int i = 0; i < Batch; ++i) session->SendString(key, value);
    if (!console.Finish()) state.SkipWithError("the console did not get every message");
}

void Report(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * Batch); }

void SessionToConsoleThroughNats(benchmark::State& state) {
    const bool jetStream = state.range(0) != 0;
    const std::string url = NatsServer().Url();
    const std::string subject = jetStream ? "vantrel.bench.js" : "vantrel.bench";
    const std::string connect = "Bench|kxr_general_session|kxr_nats_log|Url=" + url +
                                ";Subject=" + subject + (jetStream ? ";Stream=BENCH" : "");
    for (auto _ : state) {
        state.PauseTiming();
        Console console({"--nats", url, "--subject", subject});
        console.AwaitSubscribed();
        state.ResumeTiming();
        SendBatch(state, connect, console);
    }
    Report(state);
}
BENCHMARK(SessionToConsoleThroughNats)
    ->ArgName("jetstream")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

void SessionToConsoleThroughWindow(benchmark::State& state) {
    const std::string name = "bench-nats-" + std::to_string(::getpid());
    const std::string connect =
        "Bench|kxr_general_session|kxr_wmcopydata_log|WindowClass=TKXRLogHelperWindow;WindowName=" +
        name;
    for (auto _ : state) {
        state.PauseTiming();
        Console console({"--class", KXRDefaultWindowClass, "--name", name});
        Console::AwaitWindow(name.c_str());
        state.ResumeTiming();
        SendBatch(state, connect, console);
    }
    Report(state);
}
BENCHMARK(SessionToConsoleThroughWindow)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// The peer: spdlog's async logger and TCP sink to a process that counts the lines.
void SpdlogAsyncTcp(benchmark::State& state) { bench::RunSpdlogAsyncTcp(state, Batch); }
BENCHMARK(SpdlogAsyncTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    const vantrel::bench::PrivateEndpoints endpoints;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
