// Threads that log and end, as a thread pool that recycles its threads does all day: 16 at a
// time, each logs 100 messages and ends, for a while. Measures, per interval, the messages that
// reached the receiver each second and the resident memory, for a session to vantrel-console
// (its output read at full speed, and read at a set rate, slower than the senders) and for the
// peer, spdlog's async logger with its TCP sink to a line counter. Flat is the goal: the
// figures compare the first interval with the lowest and the last; each interval goes to stderr.
//
//   bench_churn [--seconds N] [--interval N] [--slow-read MBPS] [Google Benchmark's options]
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchConsole.h"
#include "bench/BenchMemory.h"
#include "bench/BenchPeers.h"
#include <vantrel/log/KXRLogManager.h>
#include <vantrel/log/session/KXRLogSession.h>
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>

using namespace vantrel;
using namespace vantrel::bench;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int AtATime = 16, Each = 100;

struct TOptions {
    int Seconds = 60;
    int Interval = 5;
    double SlowReadMBps = 3.0;
};
TOptions Options;

// Runs the churn loop with ALog as each thread's call, reading ADelivered (what reached the
// receiver so far) at each interval; then stops the loop and times AFlush. The figures go to
// AState's counters.
void Churn(benchmark::State& AState, const char* AName, const std::function<void(int)>& ALog,
           const std::function<long()>& ADelivered, const std::function<bool()>& AFlush) {
    std::atomic<bool> stop{false};
    std::atomic<long> threads{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < AtATime; ++w)
        workers.emplace_back([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                std::thread([&] {
                    for (int i = 0; i < Each; ++i) ALog(i);
                }).join();
                threads.fetch_add(1, std::memory_order_relaxed);
            }
        });
    const auto start = Clock::now();
    long lastDelivered = ADelivered();
    std::vector<double> rates;
    std::vector<long> resident;
    for (int t = Options.Interval; t <= Options.Seconds; t += Options.Interval) {
        std::this_thread::sleep_until(start + std::chrono::seconds(t));
        const long delivered = ADelivered();
        rates.push_back(static_cast<double>(delivered - lastDelivered) / Options.Interval);
        resident.push_back(ResidentKiB());
        std::fprintf(stderr, "%s, %d s: %ld threads so far, %.0f k delivered a second, %ld MiB\n",
                     AName, t, threads.load(), rates.back() / 1000, resident.back() / 1024);
        lastDelivered = delivered;
    }
    stop = true;
    for (auto& w : workers) w.join();
    const auto stopped = Clock::now();
    if (!AFlush()) AState.SkipWithError("what was logged was not delivered");
    const double drainMs =
        std::chrono::duration<double, std::milli>(Clock::now() - stopped).count();
    AState.counters["threads ended"] = static_cast<double>(threads.load());
    AState.counters["delivered/s first"] = rates.front();
    AState.counters["delivered/s lowest"] = *std::min_element(rates.begin(), rates.end());
    AState.counters["delivered/s last"] = rates.back();
    AState.counters["resident MiB first"] = static_cast<double>(resident.front()) / 1024;
    AState.counters["resident MiB highest"] =
        static_cast<double>(*std::max_element(resident.begin(), resident.end())) / 1024;
    AState.counters["drain ms"] = drainMs;
}

// A session to a console whose output this process reads at AMBps through a pipe (0: at full
// speed).
void VantrelToConsole(benchmark::State& AState, double AMBps) {
    for (auto _ : AState) {
        PrivateEndpoints endpoints;
        int out[2] = {-1, -1};
        std::thread reader;
        if (AMBps > 0) {
            if (::pipe(out) != 0) std::abort();
            reader = std::thread([&] {
                std::vector<char> buf(64 << 10);
                const auto pause = std::chrono::duration<double>(buf.size() / (AMBps * 1e6));
                // Until the console has ended and its output is all read.
                while (::read(out[0], buf.data(), buf.size()) > 0) std::this_thread::sleep_for(pause);
            });
        }
        {
            Console console({}, out[1]);
            if (out[1] >= 0) ::close(out[1]);
            TKXRLogManager manager;
            manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
            manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
            auto* session =
                static_cast<TKXRLogSession*>(manager.AddSession(ConsoleConnectString("Churn")));
            const TSendStats& stats =
                dynamic_cast<TKXRWMCopyDataTransport&>(*session->Transport()).Stats();
            Churn(
                AState, AMBps > 0 ? "vantrel, slow console" : "vantrel",
                [&](int i) { session->SendString("Count", IntToStr(i)); },
                [&] { return stats.Delivered.load(); }, [&] { return session->Flush(600000); });
        }
        if (reader.joinable()) reader.join();
        if (out[0] >= 0) ::close(out[0]);
    }
}

void SpdlogAsyncTcp(benchmark::State& AState) {
    for (auto _ : AState) {
        int port = 0;
        const int listener = BindLoopback(port);
        if (::listen(listener, 4) != 0) std::abort();
        constexpr long Every = 1000;
        Child receiver([&](int done) { RunStreamReceiver(done, listener, Every, 0, '\n'); });
        ::close(listener);
        std::atomic<long> counted{0};
        std::thread counter([&] {
            // Ends when the receiver does.
            for (char b; ::read(receiver.Done, &b, 1) == 1;) counted += Every;
        });
        spdlog::init_thread_pool(8192, 1);
        spdlog::sinks::tcp_sink_config config("127.0.0.1", port);
        auto logger = spdlog::create_async<spdlog::sinks::tcp_sink_mt>("churn-tcp", config);
        const std::string key = "Count";
        Churn(
            AState, "spdlog", [&](int i) { logger->info("{}={}", key, i); },
            [&] { return counted.load(); },
            [&] {
                logger->flush();
                return true;
            });
        spdlog::drop("churn-tcp");
        logger.reset();
        spdlog::shutdown();
        ::kill(receiver.Pid, SIGKILL);
        counter.join();
    }
}

} // namespace

int main(int argc, char** argv) {
    // Our options first; the rest are Google Benchmark's.
    std::vector<char*> rest{argv[0]};
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool value = i + 1 < argc;
        if (a == "--seconds" && value)
            Options.Seconds = std::atoi(argv[++i]);
        else if (a == "--interval" && value)
            Options.Interval = std::atoi(argv[++i]);
        else if (a == "--slow-read" && value)
            Options.SlowReadMBps = std::atof(argv[++i]);
        else if (a == "--help") {
            std::printf("usage: bench_churn [--seconds N] [--interval N] [--slow-read MBPS] "
                        "[Google Benchmark's options]\n"
                        "  %d threads at a time each log %d messages and end, for N seconds "
                        "(default 60); per interval (default 5 s), the messages delivered each "
                        "second and the resident memory\n",
                        AtATime, Each);
            return 0;
        } else
            rest.push_back(argv[i]);
    }
    if (Options.Seconds < 1 || Options.Interval < 1 || Options.Interval > Options.Seconds ||
        Options.SlowReadMBps <= 0) {
        std::fprintf(stderr, "bench_churn: seconds, interval and rate must be positive, the "
                             "interval at most the seconds\n");
        return 2;
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    const auto once = [](benchmark::internal::Benchmark* b) {
        b->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
    };
    once(benchmark::RegisterBenchmark("Churn/vantrel-console",
                                      [](benchmark::State& s) { VantrelToConsole(s, 0); }));
    once(benchmark::RegisterBenchmark("Churn/vantrel-console-read-slowly", [](benchmark::State& s) {
        VantrelToConsole(s, Options.SlowReadMBps);
    }));
    once(benchmark::RegisterBenchmark("Churn/spdlog-async-tcp", SpdlogAsyncTcp));
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
