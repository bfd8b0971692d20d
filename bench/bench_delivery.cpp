// Messages per second from logging threads to a receiver in another process, counted when the
// receiver has them: a session to a receiving window, a session to a running vantrel-console
// from 1 and 4 threads, spdlog's async logger with its TCP sink, and, as the physical limit,
// frames written back to back on a plain Unix socket.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchConsole.h"
#include "bench/BenchMemory.h"
#include "bench/BenchPeers.h"
#include <vantrel/log/KXRLog.h>
#include <vantrel/log/core/KXRLogWire.h>
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>
#include "platform/winmsg/WinMsg.h"

using namespace vantrel;
using namespace vantrel::bench;

namespace {

constexpr int Batch = 100000;
constexpr std::uint32_t FrameSize = 120; // about the size of a short serialized message

[[noreturn]] void RunWindowReceiver(int done, const char* name) {
    long count = 0;
    TReceiveWindow window(KXRDefaultWindowClass, name, [&](const COPYDATASTRUCT&) {
        Announce(done, count, Batch);
        return 1u;
    });
    const char ready = 0;
    [[maybe_unused]] auto n = ::write(done, &ready, 1);
    ::pause();
    ::_exit(0);
}

void Report(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * Batch); }

void VantrelToWindow(benchmark::State& state) {
    const std::string name = "bench-delivery-" + std::to_string(::getpid());
    Child receiver([&](int done) { RunWindowReceiver(done, name.c_str()); });
    TKXRLogManager manager;
    manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
    manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
    auto* session = static_cast<TKXRLogSession*>(
        manager.AddSession(("Bench|kxr_general_session|kxr_wmcopydata_log|WindowClass="
                            "TKXRLogHelperWindow;WindowName=" +
                            name)
                               .c_str()));
    const UnicodeString key = "Count", value = "42";
    long warm = 0;
    for (auto _ : state) {
        for (int i = 0; i < Batch; ++i) session->SendString(key, value);
        receiver.Wait();
        if (warm == 0) warm = ResidentKiB();
    }
    // Resident memory must not grow with the number of messages once warmed up.
    state.counters["rss_growth_KiB"] = static_cast<double>(ResidentKiB() - warm);
    Report(state);
}
BENCHMARK(VantrelToWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// Batch messages per iteration from state.range(0) threads through one session to the console;
// the session's shut-down returns once the console has every one.
void VantrelToConsole(benchmark::State& state) {
    const Console console;
    const int threads = static_cast<int>(state.range(0));
    const UnicodeString key = "Count", value = "42";
    for (auto _ : state) {
        TKXRLogManager manager;
        manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
        manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
        auto* session =
            static_cast<TKXRLogSession*>(manager.AddSession(ConsoleConnectString("Bench")));
        std::vector<std::thread> senders;
        for (int t = 0; t < threads; ++t)
            senders.emplace_back([&] {
                for (int i = 0; i < Batch / threads; ++i) session->SendString(key, value);
            });
        for (auto& s : senders) s.join();
    }
    Report(state);
}
BENCHMARK(VantrelToConsole)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(4)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(10);

void SpdlogAsyncTcp(benchmark::State& state) { RunSpdlogAsyncTcp(state, Batch); }
BENCHMARK(SpdlogAsyncTcp)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

void PlainUnixSocket(benchmark::State& state) {
    const std::string path = "/tmp/vantrel-bench-" + std::to_string(::getpid());
    ::unlink(path.c_str());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strcpy(addr.sun_path, path.c_str());
    if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(listener, 4) != 0)
        std::abort();
    Child receiver([&](int done) { RunStreamReceiver(done, listener, Batch, FrameSize, 0); });
    ::close(listener);
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) std::abort();
    // Frames gathered into 64 KiB writes: what the socket can carry at best.
    constexpr int PerWrite = 65536 / FrameSize;
    const std::string frames(FrameSize * PerWrite, 'f');
    for (auto _ : state) {
        for (int sent = 0; sent < Batch; sent += PerWrite) {
            const std::size_t bytes =
                FrameSize * static_cast<std::size_t>(std::min(PerWrite, Batch - sent));
            if (::write(s, frames.data(), bytes) != static_cast<ssize_t>(bytes)) std::abort();
        }
        receiver.Wait();
    }
    ::close(s);
    ::unlink(path.c_str());
    Report(state);
}
BENCHMARK(PlainUnixSocket)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

} // namespace

int main(int argc, char** argv) {
    const PrivateEndpoints endpoints;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
