// What a logging call costs the calling thread, next to spdlog's async logger in the same run.
// Every call is timed on its own with the time-stamp counter; 1, 4 or 8 threads make bursts of
// calls that together fit every queue (128; each thread's queue in Vantrel holds 199), the
// queues are drained between bursts, and mean, p50 and p99.9 are taken over all calls of all
// threads. `Clock` is what the timing itself costs (an empty call), included in every figure.
// The `InBursts` rows time each thread's share of a burst at once instead: the mean cost of a
// call among the others, without the timing's. `CallFloor` is the least a call costs here, and
// the `Cold` rows what a first call after a sleep pays for each line of code and page it reaches.
#include <benchmark/benchmark.h>

#include <spdlog/async.h>
#include <spdlog/sinks/null_sink.h>
#include <spdlog/spdlog.h>

#include <x86intrin.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "bench/BenchConsole.h"
#include <vantrel/log/KXRLog.h>
#include "log/core/KXRThreads.h"
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>

using namespace vantrel;
using namespace vantrel::bench;

namespace {

constexpr int Burst = 128; // calls per burst, all threads together
constexpr int Bursts = 2000;
constexpr int QueuePlaces = 199; // of each logging thread's queue

std::uint64_t Ticks() {
    _mm_lfence();
    const std::uint64_t t = __rdtsc();
    _mm_lfence();
    return t;
}

double TicksPerNs() {
    static const double ratio = [] {
        const auto t0 = std::chrono::steady_clock::now();
        const std::uint64_t k0 = Ticks();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const std::uint64_t k1 = Ticks();
        const auto t1 = std::chrono::steady_clock::now();
        return static_cast<double>(k1 - k0) /
               static_cast<double>(std::chrono::nanoseconds(t1 - t0).count());
    }();
    return ratio;
}

void ReportPercentiles(benchmark::State& state, std::vector<std::uint64_t>& ticks) {
    if (ticks.empty()) return;
    std::sort(ticks.begin(), ticks.end());
    const auto at = [&](double q) {
        return static_cast<double>(
                   ticks[static_cast<std::size_t>(q * static_cast<double>(ticks.size() - 1))]) /
               TicksPerNs();
    };
    double sum = 0;
    for (const std::uint64_t t : ticks) sum += static_cast<double>(t);
    state.counters["mean_ns"] = sum / static_cast<double>(ticks.size()) / TicksPerNs();
    state.counters["p50_ns"] = at(0.5);
    state.counters["p99.9_ns"] = at(0.999);
    state.counters["samples"] = static_cast<double>(ticks.size());
}

// How calls are timed: each on its own (what one call costs its caller, the timing's own cost
// included), or a thread's share of a burst at once (what a call costs among the others: one
// sample per burst and thread, its mean per call, without the timing in it).
enum class Timing { EachCall, WholeShare };

// How a logging thread waits for its next burst: asleep (as a thread that waits for work; its
// processor may go idle and lose what its caches held), or spinning (as a thread that stays busy).
enum class Between { Sleep, Spin };

// Threads (state.range(0)) make timed calls in bursts; `drain` waits until the logger has
// taken everything up between bursts.
template <class Call, class Drain> void TimedBursts(benchmark::State& state, Call call, Drain drain,
                                                    Timing timing = Timing::EachCall,
                                                    Between between = Between::Sleep) {
    const int threads = static_cast<int>(state.range(0));
    const int each = Burst / threads;
    std::vector<std::vector<std::uint64_t>> samples(static_cast<std::size_t>(threads));
    // Bursts before the timing counts: every place of every thread's queue used once.
    const int warmUp = (QueuePlaces + each - 1) / each + 1;
    for (auto& s : samples) s.reserve(static_cast<std::size_t>(each) * (Bursts + warmUp));
    std::barrier start(threads + 1), done(threads + 1);
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> started{0}; // bursts begun, for spinning threads
    std::vector<std::thread> workers;
    for (int w = 0; w < threads; ++w)
        workers.emplace_back([&, w] {
            auto& mine = samples[static_cast<std::size_t>(w)];
            for (std::uint64_t seen = 0;; ++seen) {
                if (between == Between::Spin)
                    while (started.load(std::memory_order_acquire) == seen) _mm_pause();
                else
                    start.arrive_and_wait();
                if (stop.load()) return;
                if (timing == Timing::EachCall) {
                    for (int i = 0; i < each; ++i) {
                        const std::uint64_t t0 = Ticks();
                        call();
                        mine.push_back(Ticks() - t0);
                    }
                } else {
                    const std::uint64_t t0 = Ticks();
                    for (int i = 0; i < each; ++i) call();
                    mine.push_back((Ticks() - t0 + each / 2) / each);
                }
                done.arrive_and_wait();
            }
        });
    const auto begin = [&] {
        if (between == Between::Spin)
            started.fetch_add(1, std::memory_order_release);
        else
            start.arrive_and_wait();
    };
    const auto burst = [&] {
        begin();
        done.arrive_and_wait();
        drain();
    };
    for (int i = 0; i < warmUp; ++i) burst();
    for (auto& s : samples) s.clear();
    for (auto _ : state) burst();
    stop = true;
    begin();
    for (auto& w : workers) w.join();
    std::vector<std::uint64_t> all;
    for (auto& s : samples) all.insert(all.end(), s.begin(), s.end());
    ReportPercentiles(state, all);
}

// Rows for 1, 4 and 8 logging threads.
void WithThreads(benchmark::internal::Benchmark* b) {
    b->ArgName("threads")->Arg(1)->Arg(4)->Arg(8)->Iterations(Bursts)->UseRealTime();
}

// A general session aimed at a window that does not exist, or at a running console.
struct BenchSession {
    TKXRLogManager Manager;
    TKXRLogSession* Session;
    explicit BenchSession(const std::string& connect) {
        Manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
        Manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
        Session = static_cast<TKXRLogSession*>(Manager.AddSession(connect));
    }
    BenchSession()
        : BenchSession("Bench|kxr_general_session|kxr_wmcopydata_log|WindowClass="
                       "TKXRLogHelperWindow;WindowName=bench-nobody") {}
    void WaitUntilDrained() {
        auto& buffer = static_cast<TKXRLogCustomTransport*>(Session->Transport())->Buffer();
        std::int32_t used = 1;
        while (buffer.GetUsedSlots(used) && used > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
};

struct SpdlogAsync {
    std::shared_ptr<spdlog::logger> Logger;
    SpdlogAsync() {
        spdlog::init_thread_pool(8192, 1);
        Logger = spdlog::create_async<spdlog::sinks::null_sink_mt>("bench-null");
    }
    ~SpdlogAsync() { spdlog::drop("bench-null"); }
    static void WaitUntilDrained() {
        while (spdlog::thread_pool()->queue_size() > 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
};

void Clock(benchmark::State& state) {
    TimedBursts(
        state, [] { benchmark::ClobberMemory(); }, [] {});
}
BENCHMARK(Clock)->Arg(1)->Iterations(Bursts);

// SendString("Count", "42") with nobody listening: delivery finds no window and drops.
void Accepted(benchmark::State& state) {
    BenchSession b;
    const UnicodeString name = "Count", value = "42";
    TimedBursts(
        state, [&] { b.Session->SendString(name, value); }, [&] { b.WaitUntilDrained(); });
}
BENCHMARK(Accepted)->Apply(WithThreads);

// The same from a thread that spins between bursts: the first call of a burst finds the
// processor's caches, address translations and branch history as the last burst left them.
void AcceptedAwake(benchmark::State& state) {
    BenchSession b;
    const UnicodeString name = "Count", value = "42";
    TimedBursts(
        state, [&] { b.Session->SendString(name, value); }, [&] { b.WaitUntilDrained(); },
        Timing::EachCall, Between::Spin);
}
BENCHMARK(AcceptedAwake)->ArgName("threads")->Arg(1)->Iterations(Bursts)->UseRealTime();

// The same, a thread's share of each burst timed at once.
void AcceptedInBursts(benchmark::State& state) {
    BenchSession b;
    const UnicodeString name = "Count", value = "42";
    TimedBursts(
        state, [&] { b.Session->SendString(name, value); }, [&] { b.WaitUntilDrained(); },
        Timing::WholeShare);
}
BENCHMARK(AcceptedInBursts)->Apply(WithThreads);

// The same with a vantrel-console receiving everything.
void AcceptedToConsole(benchmark::State& state) {
    Console console;
    BenchSession b(ConsoleConnectString("Bench"));
    const UnicodeString name = "Count", value = "42";
    TimedBursts(
        state, [&] { b.Session->SendString(name, value); }, [&] { b.WaitUntilDrained(); });
}
BENCHMARK(AcceptedToConsole)->Apply(WithThreads);

// A typed value: its text is made on the delivery thread.
void AcceptedInteger(benchmark::State& state) {
    BenchSession b;
    const UnicodeString name = "Count";
    std::int32_t n = 0;
    TimedBursts(
        state, [&] { b.Session->SendInteger(name, ++n); }, [&] { b.WaitUntilDrained(); });
}
BENCHMARK(AcceptedInteger)->ArgName("threads")->Arg(1)->Iterations(Bursts)->UseRealTime();

// SendString("Count", "42") with the literals taken as UTF-8 bytes (made UTF-16 on the delivery
// thread), against Accepted's prepared UnicodeStrings in the same run.
void AcceptedLiteral(benchmark::State& state) {
    BenchSession b;
    TimedBursts(
        state, [&] { b.Session->SendString("Count", "42"); }, [&] { b.WaitUntilDrained(); });
}
BENCHMARK(AcceptedLiteral)->Apply(WithThreads);

// The literals made UnicodeStrings at the call, as every literal call was before.
void AcceptedLiteralConverted(benchmark::State& state) {
    BenchSession b;
    TimedBursts(
        state, [&] { b.Session->SendString(UnicodeString("Count"), UnicodeString("42")); },
        [&] { b.WaitUntilDrained(); });
}
BENCHMARK(AcceptedLiteralConverted)->Apply(WithThreads);

// A checked format, formatted on the calling thread into the record's bytes.
void AcceptedFormatted(benchmark::State& state) {
    BenchSession b;
    int n = 0;
    TimedBursts(
        state, [&] { b.Session->Send("{} items in {:.1f} s", ++n, 1.25); },
        [&] { b.WaitUntilDrained(); });
}
BENCHMARK(AcceptedFormatted)->Apply(WithThreads);

// A floor for the rows above, not a logger: a call that copies a stamp and two short texts
// into the next 256-byte slot of memory that no other thread reads, between the same pauses as
// the bursts above. Its p99.9 is what the first call after a sleep costs on this machine,
// however little the call does.
struct FloorSlots {
    static constexpr std::size_t Slots = 256;
    std::vector<unsigned char> Memory = std::vector<unsigned char>(Slots * 256);
    std::size_t Written = 0;

    [[gnu::noinline]] void Call(const char* AName, std::size_t ANameSize, const char* AValue,
                                std::size_t AValueSize) {
        unsigned char* slot = Memory.data() + (Written++ % Slots) * 256;
        const std::uint64_t stamp = __rdtsc();
        std::memcpy(slot, &stamp, sizeof stamp);
        slot[8] = static_cast<unsigned char>(ANameSize);
        slot[9] = static_cast<unsigned char>(AValueSize);
        std::memcpy(slot + 10, AName, ANameSize);
        std::memcpy(slot + 10 + ANameSize, AValue, AValueSize);
    }
};

void CallFloor(benchmark::State& state) {
    FloorSlots slots;
    TimedBursts(
        state, [&] { slots.Call("Count", 5, "42", 2); },
        [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); });
}
BENCHMARK(CallFloor)->ArgName("threads")->Arg(1)->Iterations(Bursts)->UseRealTime();

// What the first call after a sleep pays for what it reaches, to read the rows above by: a call
// of so many lines of straight code (ColdCode), and one that reads a line in each of so many
// pages, each address read from the page before (ColdChain) or all known at once (ColdPages).
template <int Lines> [[gnu::noinline]] void StraightCode() {
    // A four-byte no-op (nopl 0x0(%rax)), sixteen to the line.
    asm volatile(".rept %c0\n\t.byte 0x0f, 0x1f, 0x40, 0x00\n\t.endr" : : "i"(Lines * 16));
}

template <int Lines> void ColdCode(benchmark::State& state) {
    TimedBursts(
        state, [] { StraightCode<Lines>(); },
        [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); });
}
BENCHMARK_TEMPLATE(ColdCode, 2)->ArgName("threads")->Arg(1)->Iterations(Bursts)->UseRealTime();
BENCHMARK_TEMPLATE(ColdCode, 8)->ArgName("threads")->Arg(1)->Iterations(Bursts)->UseRealTime();
BENCHMARK_TEMPLATE(ColdCode, 16)->ArgName("threads")->Arg(1)->Iterations(Bursts)->UseRealTime();
BENCHMARK_TEMPLATE(ColdCode, 32)->ArgName("threads")->Arg(1)->Iterations(Bursts)->UseRealTime();

// Pages 64 KiB apart, a line in each that holds the address of the next.
struct PageSet {
    std::vector<char> Memory;
    std::vector<char*> Lines;
    explicit PageSet(std::int64_t APages) : Memory(static_cast<std::size_t>(APages) << 16) {
        for (std::size_t i = 0; i < static_cast<std::size_t>(APages); ++i)
            Lines.push_back(Memory.data() + (i << 16) + i * 320 % 4096);
        for (std::size_t i = 0; i + 1 < Lines.size(); ++i) {
            const auto next = reinterpret_cast<std::uintptr_t>(Lines[i + 1]);
            std::memcpy(Lines[i], &next, sizeof next);
        }
    }
    [[gnu::noinline]] std::uintptr_t Chase() const {
        auto at = reinterpret_cast<std::uintptr_t>(Lines[0]);
        for (std::size_t i = 1; i < Lines.size(); ++i)
            std::memcpy(&at, reinterpret_cast<const char*>(at), sizeof at);
        return at;
    }
    [[gnu::noinline]] unsigned Touch() const {
        unsigned sum = 0;
        for (const char* line : Lines) sum += static_cast<unsigned char>(line[8]);
        return sum;
    }
};

void ColdChain(benchmark::State& state) {
    const PageSet pages(state.range(1));
    TimedBursts(
        state, [&] { benchmark::DoNotOptimize(pages.Chase()); },
        [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); });
}
void ColdPages(benchmark::State& state) {
    const PageSet pages(state.range(1));
    TimedBursts(
        state, [&] { benchmark::DoNotOptimize(pages.Touch()); },
        [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); });
}
void WithPages(benchmark::internal::Benchmark* b) {
    b->ArgNames({"threads", "pages"})->Iterations(Bursts)->UseRealTime();
    for (const int pages : {1, 4, 8, 16}) b->Args({1, pages});
}
BENCHMARK(ColdChain)->Apply(WithPages);
BENCHMARK(ColdPages)->Apply(WithPages);

void SpdlogAsyncNullSinkFormatted(benchmark::State& state) {
    SpdlogAsync s;
    int n = 0;
    TimedBursts(
        state, [&] { s.Logger->info("{} items in {:.1f} s", ++n, 1.25); },
        [] { SpdlogAsync::WaitUntilDrained(); });
}
BENCHMARK(SpdlogAsyncNullSinkFormatted)->Apply(WithThreads);

void SpdlogAsyncNullSink(benchmark::State& state) {
    SpdlogAsync s;
    const std::string name = "Count", value = "42";
    TimedBursts(
        state, [&] { s.Logger->info("{}={}", name, value); },
        [] { SpdlogAsync::WaitUntilDrained(); });
}
BENCHMARK(SpdlogAsyncNullSink)->Apply(WithThreads);

void SpdlogAsyncNullSinkInBursts(benchmark::State& state) {
    SpdlogAsync s;
    const std::string name = "Count", value = "42";
    TimedBursts(
        state, [&] { s.Logger->info("{}={}", name, value); },
        [] { SpdlogAsync::WaitUntilDrained(); }, Timing::WholeShare);
}
BENCHMARK(SpdlogAsyncNullSinkInBursts)->Apply(WithThreads);

// One call after the logger has been idle long enough for its thread to sleep (Vantrel's naps for
// 20 ms after its queue ran empty, then sleeps): the call that wakes it.
template <class Call> void FirstAfterIdle(benchmark::State& state, Call call) {
    std::vector<std::uint64_t> ticks;
    call(); // the delivery thread exists
    for (auto _ : state) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::uint64_t t0 = Ticks();
        call();
        ticks.push_back(Ticks() - t0);
    }
    ReportPercentiles(state, ticks);
}

void AcceptedFirstAfterIdle(benchmark::State& state) {
    BenchSession b;
    const UnicodeString name = "Count", value = "42";
    FirstAfterIdle(state, [&] { b.Session->SendString(name, value); });
}
BENCHMARK(AcceptedFirstAfterIdle)->Iterations(200)->UseRealTime();

void SpdlogFirstAfterIdle(benchmark::State& state) {
    SpdlogAsync s;
    const std::string name = "Count", value = "42";
    FirstAfterIdle(state, [&] { s.Logger->info("{}={}", name, value); });
}
BENCHMARK(SpdlogFirstAfterIdle)->Iterations(200)->UseRealTime();

// Calls below the allowed level (Warning unless said otherwise): nothing is built.
template <class Call>
void Filtered(benchmark::State& state, Call call, TKXRLogLevel* allow = KXRLogLevelWarning) {
    BenchSession b;
    b.Session->SetAllowLogLevel(allow);
    b.Session->SetDefaultLogLevel(KXRLogLevelDebug);
    for (auto _ : state) call(*b.Session);
}

const UnicodeString Name = "Count", Value = "42", Scheme = "SQL";

void FilteredCustomString(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) {
        s.SendCustomString(KXRLogLevelDebug, Name, Value, mtDataMessage, stString);
    });
}
BENCHMARK(FilteredCustomString);
void FilteredString(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendString(Name, Value); });
}
BENCHMARK(FilteredString);
void FilteredInteger(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendInteger(Name, 42); });
}
BENCHMARK(FilteredInteger);
void FilteredFloat(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendFloat(Name, 4.2L); });
}
BENCHMARK(FilteredFloat);
void FilteredCurrency(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendCurrency(Name, Currency{420000}); });
}
BENCHMARK(FilteredCurrency);
void FilteredDateTime(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendDateTime(Name, 46000.5); });
}
BENCHMARK(FilteredDateTime);
void FilteredRect(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendRect(Name, TRect{1, 2, 3, 4}); });
}
BENCHMARK(FilteredRect);
void FilteredComment(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendComment(Value); });
}
BENCHMARK(FilteredComment);
void FilteredEnterMethod(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.EnterMethod(Name); });
}
BENCHMARK(FilteredEnterMethod);
void FilteredIncCounter(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.IncCounter(Name, 1); });
}
BENCHMARK(FilteredIncCounter);
// Always at the default level, with no form that takes a level.
void FilteredTouchCounter(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.TouchCounter(Name); });
}
BENCHMARK(FilteredTouchCounter);
// At its fixed level, below an allowed Error.
void FilteredWarning(benchmark::State& state) {
    Filtered(
        state, [](TKXRLogSession& s) { s.SendWarning(Value); }, KXRLogLevelError);
}
BENCHMARK(FilteredWarning);
void FilteredSourceCode(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendSourceCode(Name, Value, Scheme); });
}
BENCHMARK(FilteredSourceCode);
// The form with a level: the check is in the out-of-line operation.
void FilteredLeveledString(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendString(KXRLogLevelDebug, Name, Value); });
}
BENCHMARK(FilteredLeveledString);
// Format raises its conversion error before the filter, so its text is still made.
void FilteredFormatString(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendFormatString(Name, "%d=%s", {42, "x"}); });
}
BENCHMARK(FilteredFormatString);

// The same calls with literal (UTF-8) arguments: nothing is converted before the check.
void FilteredLiteralString(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendString("Count", "42"); });
}
BENCHMARK(FilteredLiteralString);
void FilteredLiteralLeveledString(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendString(KXRLogLevelDebug, "Count", "42"); });
}
BENCHMARK(FilteredLiteralLeveledString);
void FilteredLiteralInteger(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendInteger("Count", 42); });
}
BENCHMARK(FilteredLiteralInteger);
void FilteredLiteralInteger64(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendInteger("Count", std::int64_t{5000000000}); });
}
BENCHMARK(FilteredLiteralInteger64);
void FilteredLiteralFloat(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendFloat("Count", 4.2L); });
}
BENCHMARK(FilteredLiteralFloat);
void FilteredLiteralCurrency(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendCurrency("Count", Currency{420000}); });
}
BENCHMARK(FilteredLiteralCurrency);
void FilteredLiteralDateTime(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendDateTime("Count", 46000.5); });
}
BENCHMARK(FilteredLiteralDateTime);
void FilteredLiteralRect(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendRect("Count", TRect{1, 2, 3, 4}); });
}
BENCHMARK(FilteredLiteralRect);
void FilteredLiteralComment(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendComment("42"); });
}
BENCHMARK(FilteredLiteralComment);
void FilteredLiteralEnterMethod(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.EnterMethod("Count"); });
}
BENCHMARK(FilteredLiteralEnterMethod);
void FilteredLiteralIncCounter(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.IncCounter("Count", 1); });
}
BENCHMARK(FilteredLiteralIncCounter);
void FilteredLiteralTouchCounter(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.TouchCounter("Count"); });
}
BENCHMARK(FilteredLiteralTouchCounter);
void FilteredLiteralWarning(benchmark::State& state) {
    Filtered(
        state, [](TKXRLogSession& s) { s.SendWarning("42"); }, KXRLogLevelError);
}
BENCHMARK(FilteredLiteralWarning);
void FilteredLiteralIf(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendIf("Count", true, "42"); });
}
BENCHMARK(FilteredLiteralIf);
void FilteredLiteralAssigned(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendAssigned("Count", &s); });
}
BENCHMARK(FilteredLiteralAssigned);
void FilteredLiteralLastOSError(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendLastOSError(KXRLogLevelDebug, "Count"); });
}
BENCHMARK(FilteredLiteralLastOSError);
void FilteredLiteralSourceCode(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendSourceCode("Count", "42", "SQL"); });
}
BENCHMARK(FilteredLiteralSourceCode);
// Payload forms: nothing read or copied below the level.
void FilteredLiteralBinaryData(benchmark::State& state) {
    static const unsigned char bytes[4] = {1, 2, 3, 4};
    Filtered(state, [](TKXRLogSession& s) { s.SendBinaryData("Count", bytes, 4); });
}
BENCHMARK(FilteredLiteralBinaryData);
void FilteredLiteralScreenShot(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.SendScreenShot("Count", HWND{}); });
}
BENCHMARK(FilteredLiteralScreenShot);
void FilteredFormatted(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) { s.Send("{} items in {:.1f} s", 42, 1.25); });
}
BENCHMARK(FilteredFormatted);
// What a literal call below the level cost before: the conversion made first.
void FilteredLiteralConverted(benchmark::State& state) {
    Filtered(state, [](TKXRLogSession& s) {
        s.SendString(UnicodeString("Count"), UnicodeString("42"));
    });
}
BENCHMARK(FilteredLiteralConverted);

void SpdlogFiltered(benchmark::State& state) {
    SpdlogAsync s;
    s.Logger->set_level(spdlog::level::warn);
    const std::string name = "Count", value = "42";
    for (auto _ : state) s.Logger->info("{}={}", name, value);
}
BENCHMARK(SpdlogFiltered);

} // namespace

int main(int argc, char** argv) {
    const PrivateEndpoints endpoints;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
