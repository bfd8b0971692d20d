// Logs that are kept: messages per second from a logging thread into a file, counted when the
// file has them all (the session's shut-down, or the async logger's, returns then): the file
// transport against spdlog's async logger with its basic file sink writing the same text, and
// one session to the console and a file at once (kxr_fanout_log) against the console alone.
// caller_ns is what one logging call costs the calling thread.
#include <benchmark/benchmark.h>

#include <spdlog/async.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "bench/BenchConsole.h"
#include <vantrel/log/KXRLog.h>
#include <vantrel/log/transports/KXRLogFanOutTransport.h>
#include <vantrel/log/transports/KXRLogFileTransport.h>
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>

using namespace vantrel;
using namespace vantrel::bench;

namespace {

constexpr int Batch = 100000;

using Clock = std::chrono::steady_clock;

std::string FilePath(const char* name) {
    return "/tmp/vantrel-bench-" + std::to_string(::getpid()) + "-" + name;
}

void RemoveFiles(const std::string& path) {
    std::remove(path.c_str());
    for (int n = 1; n <= 5; ++n) std::remove((path + "." + std::to_string(n)).c_str());
}

// Batch calls through a session of this connect string per iteration; the manager's end
// returns once every message has reached every destination.
void RunSession(benchmark::State& state, const std::string& connect, const std::string& path) {
    const UnicodeString key = "Count", value = "42";
    double callerNs = 0;
    for (auto _ : state) {
        RemoveFiles(path);
        TKXRLogManager manager;
        manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
        manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
        manager.RegisterTransportClass(TransportClassOf<TKXRFileTransport>());
        manager.RegisterTransportClass(TransportClassOf<TKXRFanOutTransport>());
        auto* session = static_cast<TKXRLogSession*>(manager.AddSession(connect.c_str()));
        const auto start = Clock::now();
        for (int i = 0; i < Batch; ++i) session->SendString(key, value);
        callerNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    }
    RemoveFiles(path);
    state.counters["caller_ns"] = callerNs / (static_cast<double>(state.iterations()) * Batch);
    state.SetItemsProcessed(state.iterations() * Batch);
}

std::string FileConnect(const std::string& path) {
    return "Bench|kxr_general_session|kxr_file_log|Path=" + path;
}

void VantrelToFile(benchmark::State& state) {
    const std::string path = FilePath("file.frames");
    RunSession(state, FileConnect(path), path);
}
BENCHMARK(VantrelToFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The same text per message as the console shows for it, through spdlog's default pattern.
void SpdlogAsyncBasicFile(benchmark::State& state) {
    const std::string path = FilePath("spdlog.log");
    const std::string key = "Count", value = "42";
    double callerNs = 0;
    for (auto _ : state) {
        std::remove(path.c_str());
        auto pool = std::make_shared<spdlog::details::thread_pool>(8192, 1);
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path, true);
        auto logger = std::make_shared<spdlog::async_logger>(
            "bench-file", sink, pool, spdlog::async_overflow_policy::block);
        const auto start = Clock::now();
        for (int i = 0; i < Batch; ++i) logger->info("{}={}", key, value);
        callerNs += std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        logger->flush();
        logger.reset();
        pool.reset(); // the worker takes everything queued, then ends
        sink->flush();
    }
    std::remove(path.c_str());
    state.counters["caller_ns"] = callerNs / (static_cast<double>(state.iterations()) * Batch);
    state.SetItemsProcessed(state.iterations() * Batch);
}
BENCHMARK(SpdlogAsyncBasicFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void VantrelToConsole(benchmark::State& state) {
    const PrivateEndpoints endpoints;
    const Console console;
    RunSession(state, ConsoleConnectString("Bench"), FilePath("none"));
}
BENCHMARK(VantrelToConsole)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void VantrelToConsoleAndFile(benchmark::State& state) {
    const PrivateEndpoints endpoints;
    const Console console;
    const std::string path = FilePath("both.frames");
    RunSession(state,
               std::string("Bench|kxr_general_session|kxr_fanout_log|Destination1=kxr_wmcopydata_log;"
                           "Destination1.WindowClass=") +
                   WindowClass + ";Destination1.WindowName=" + WindowName +
                   ";Destination2=kxr_file_log;Destination2.Path=" + path,
               path);
}
BENCHMARK(VantrelToConsoleAndFile)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

} // namespace

BENCHMARK_MAIN();
