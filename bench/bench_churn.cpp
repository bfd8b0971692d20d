// Threads that log and end, as a thread pool that recycles its threads does all day: 16 at a
// time, each logs 100 messages and ends. Prints, per interval, the messages that reached the
// receiver each second and the resident memory, for a session to vantrel-console (its output
// read at full speed, and read at a set rate, slower than the senders) and for the peer,
// spdlog's async logger with its TCP sink to a line counter. Flat rows are the goal.
//
//   bench_churn [--seconds N] [--interval N] [--slow-read MBPS]
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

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
#include "log/transports/KXRLogWMCopyTransport.h"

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

// Runs the churn loop with ALog as each thread's call for Seconds, printing a row per interval
// from ADelivered (what reached the receiver so far); then stops the loop and prints how long
// the rest took to arrive.
void Churn(const char* AName, const TOptions& AOptions, const std::function<void(int)>& ALog,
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
    for (int t = AOptions.Interval; t <= AOptions.Seconds; t += AOptions.Interval) {
        std::this_thread::sleep_until(start + std::chrono::seconds(t));
        const long delivered = ADelivered();
        std::printf("| %s | %d s | %ld | %ld k | %ld |\n", AName, t, threads.load(),
                    (delivered - lastDelivered) / AOptions.Interval / 1000, ResidentKiB() / 1024);
        std::fflush(stdout);
        lastDelivered = delivered;
    }
    stop = true;
    for (auto& w : workers) w.join();
    const auto stopped = Clock::now();
    const bool flushed = AFlush();
    std::printf("| %s | after the loop | %s in %ld ms | | %ld |\n", AName,
                flushed ? "all delivered" : "NOT delivered",
                static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      Clock::now() - stopped)
                                      .count()),
                ResidentKiB() / 1024);
    std::fflush(stdout);
}

// A console whose output this process reads at AMBps through a pipe.
void RunVantrel(const char* AName, const TOptions& AOptions, double AMBps) {
    PrivateEndpoints endpoints;
    int out[2] = {-1, -1};
    std::thread reader;
    std::vector<std::string> args;
    if (AMBps > 0) {
        if (::pipe(out) != 0) std::abort();
        reader = std::thread([&] {
            std::vector<char> buf(64 << 10);
            const auto pause = std::chrono::duration<double>(buf.size() / (AMBps * 1e6));
            // Until the console has ended and its output is all read.
            while (::read(out[0], buf.data(), buf.size()) > 0)
                std::this_thread::sleep_for(pause);
        });
    }
    {
        Console console(std::move(args), out[1]);
        if (out[1] >= 0) ::close(out[1]);
        TKXRLogManager manager;
        manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
        manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
        auto* session =
            static_cast<TKXRLogSession*>(manager.AddSession(ConsoleConnectString("Churn")));
        const TSendStats& stats =
            dynamic_cast<TKXRWMCopyDataTransport&>(*session->Transport()).Stats();
        Churn(
            AName, AOptions, [&](int i) { session->SendString("Count", IntToStr(i)); },
            [&] { return stats.Delivered.load(); }, [&] { return session->Flush(600000); });
    }
    if (reader.joinable()) reader.join();
    if (out[0] >= 0) ::close(out[0]);
}

void RunSpdlog(const TOptions& AOptions) {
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
        "spdlog async, TCP sink", AOptions, [&](int i) { logger->info("{}={}", key, i); },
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

} // namespace

int main(int argc, char** argv) {
    TOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool value = i + 1 < argc;
        if (a == "--seconds" && value)
            options.Seconds = std::atoi(argv[++i]);
        else if (a == "--interval" && value)
            options.Interval = std::atoi(argv[++i]);
        else if (a == "--slow-read" && value)
            options.SlowReadMBps = std::atof(argv[++i]);
        else {
            std::fprintf(stderr,
                         "usage: bench_churn [--seconds N] [--interval N] [--slow-read MBPS]\n"
                         "  %d threads at a time each log %d messages and end; per interval, the "
                         "messages delivered each second and the resident memory\n",
                         AtATime, Each);
            return a == "--help" ? 0 : 2;
        }
    }
    if (options.Seconds < 1 || options.Interval < 1 || options.SlowReadMBps <= 0) {
        std::fprintf(stderr, "bench_churn: seconds, interval and rate must be positive\n");
        return 2;
    }
    std::printf("| logger | time | threads so far | delivered per second | resident MiB |\n"
                "|---|---|---|---|---|\n");
    RunVantrel("vantrel-console", options, 0);
    char slow[64];
    std::snprintf(slow, sizeof slow, "vantrel-console read at %.1f MB/s", options.SlowReadMBps);
    RunVantrel(slow, options, options.SlowReadMBps);
    RunSpdlog(options);
    return 0;
}
