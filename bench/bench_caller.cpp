// What a logging call costs the calling thread, next to spdlog's async logger.
#include <benchmark/benchmark.h>

#include <spdlog/async.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <thread>

#include <vantrel/log/KXRLog.h>

#include "log/core/KXRThreads.h"
#include "log/transports/KXRLogWMCopyTransport.h"

using namespace vantrel;

namespace {

constexpr int Burst = 128; // calls per timed burst; the queue holds 199

// Time is reported per burst; this adds the time of one call.
void PerCall(benchmark::State& state) {
    state.counters["per_call"] =
        benchmark::Counter(Burst, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A session whose transport delivers to a window that does not exist.
struct BenchSession {
    TKXRLogManager Manager;
    TKXRLogSession* Session;
    BenchSession() {
        Manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
        Manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
        Session = static_cast<TKXRLogSession*>(Manager.AddSession(
            "Bench|kxr_general_session|kxr_wmcopydata_log|WindowClass=TKXRLogHelperWindow;WindowName=bench-nobody"));
    }
    void WaitUntilDrained() {
        auto& buffer = static_cast<TKXRLogCustomTransport*>(Session->Transport())->Buffer();
        std::int32_t used = 1;
        while (buffer.GetUsedSlots(used) && used > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
};

void FilteredOut(benchmark::State& state) {
    BenchSession b;
    b.Session->SetAllowLogLevel(KXRLogLevelWarning);
    const UnicodeString name = "Count", value = "42";
    for (auto _ : state) b.Session->SendCustomString(KXRLogLevelDebug, name, value, mtDataMessage, stString);
}
BENCHMARK(FilteredOut);

// Bursts that fit the queue, each timed on its own, the queue drained between them: the cost of
// a call that does not have to wait for the console.
void Accepted(benchmark::State& state) {
    BenchSession b;
    const UnicodeString name = "Count", value = "42";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Burst; ++i) b.Session->SendCustomString(KXRLogLevelDebug, name, value, mtDataMessage, stString);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        b.WaitUntilDrained();
    }
    PerCall(state);
}
BENCHMARK(Accepted)->UseManualTime()->MinTime(0.2);

void SpdlogAsyncNullSink(benchmark::State& state) {
    spdlog::init_thread_pool(8192, 1);
    auto logger = spdlog::create_async<spdlog::sinks::null_sink_mt>("bench-null");
    const std::string name = "Count", value = "42";
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < Burst; ++i) logger->info("{}={}", name, value);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        while (spdlog::thread_pool()->queue_size() > 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    PerCall(state);
    spdlog::drop("bench-null");
}
BENCHMARK(SpdlogAsyncNullSink)->UseManualTime()->MinTime(0.2);

} // namespace

BENCHMARK_MAIN();
