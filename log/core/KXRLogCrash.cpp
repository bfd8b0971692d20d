#include <vantrel/log/core/KXRLogCrash.h>

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <vantrel/log/core/KXRLogTransport.h>
#include "log/core/KXRLogCrashPlatform.h"
#include "platform/system/Identity.h"

namespace vantrel {
namespace {

using namespace detail::crash;

constexpr int DefaultTimeoutMs = 2000;

// What a crashing thread reads and writes: lock-free atomics and plain memory, never freed.
std::atomic<int> TimeoutMs{-1}; // -1 until read from the environment
std::atomic<int> Phase{0};      // 0: running; 1: a crash is being delivered; 2: delivered
std::atomic<long> CrashedThread{0};
std::atomic<bool> HelperDone{false};
std::atomic<detail::TCrashReport> Report{nullptr};
std::atomic<std::uint32_t> HelperGeneration{
    0}; // ForkGeneration() + 1 of the process whose helper runs
char Cause[512];
std::terminate_handler PreviousTerminate = nullptr;
bool TerminateInstalled = false;

// The transports to drain and the switches, for ordinary code. Never inherited held by a
// forked child.
struct TRegistry {
    std::mutex Lock;
    std::vector<TKXRLogCustomTransport*> Transports;
    bool Armed = false; // a delivery has started in this program
};

TRegistry& Registry() {
    static TRegistry* registry = [] {
        auto* r = new TRegistry;
        HoldAcrossFork(r->Lock);
        return r;
    }();
    return *registry;
}

int ReadTimeout() {
    int timeout = TimeoutMs.load();
    if (timeout >= 0) return timeout;
    timeout = DefaultTimeoutMs;
    if (const char* v = std::getenv("VANTREL_CRASH_TIMEOUT_MS"); v && *v) {
        char* end = nullptr;
        const long n = std::strtol(v, &end, 10);
        if (*end == 0 && n >= 0 && n < (1L << 30)) timeout = static_cast<int>(n);
    }
    int unread = -1;
    TimeoutMs.compare_exchange_strong(unread, timeout);
    return TimeoutMs.load();
}

std::string TerminateCause() {
    std::string cause;
    try {
        if (const std::exception_ptr current = std::current_exception()) {
            try {
                std::rethrow_exception(current);
            } catch (const std::exception& e) {
                cause = "uncaught exception " + ExceptionClassName(typeid(e)).ToUtf8() + ": " +
                        e.what();
            } catch (...) {
                const std::type_info* type = abi::__cxa_current_exception_type();
                cause = "uncaught exception " + (type ? ExceptionClassName(*type).ToUtf8()
                                                      : std::string("of unknown type"));
            }
        } else {
            cause = "std::terminate called without an active exception";
        }
        cause += " on thread " + std::to_string(CurrentThread());
    } catch (...) { cause = "std::terminate"; }
    return cause;
}

[[noreturn]] void OnTerminate() {
    Deliver(TerminateCause().c_str());
    if (PreviousTerminate) PreviousTerminate();
    std::abort();
}

void RunHelper();

// Under the registry lock: the helper of this process, started once per process.
void StartHelper() {
    const std::uint32_t mine = ForkGeneration() + 1;
    if (HelperGeneration.load() == mine) return;
    PrepareWake();
    try {
        std::thread(RunHelper).detach();
        HelperGeneration.store(mine);
    } catch (const std::system_error&) {
        // Without a helper a crash goes its way at once.
    }
}

// Under the registry lock.
void Install() {
    InstallHandlers();
    if (!TerminateInstalled) {
        PreviousTerminate = std::set_terminate(OnTerminate);
        TerminateInstalled = true;
    }
}

// Under the registry lock: puts back what was there, unless the program has replaced ours.
void Uninstall() {
    UninstallHandlers();
    if (TerminateInstalled) {
        if (std::get_terminate() == OnTerminate) std::set_terminate(PreviousTerminate);
        TerminateInstalled = false;
    }
}

// On the helper thread: the cause behind what KXRLog queued, then every delivery settled,
// KXRLog's last; never through a delivery whose own thread crashed.
void DrainForCrash() {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(TimeoutMs.load());
    const auto left = [&] {
        return static_cast<int>(std::max<long long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count(),
            0));
    };
    const auto crashed = static_cast<std::uint32_t>(CrashedThread.load());
    // Before the lock: the report may start the root session's delivery, which registers.
    const detail::TCrashReport report = Report.load();
    TKXRLogCustomTransport* rootTransport = report ? report(Cause, crashed) : nullptr;
    TRegistry& registry = Registry();
    // Tries in a loop rather than a timed lock, whose wait the thread sanitizer cannot see.
    std::unique_lock lock(registry.Lock, std::defer_lock);
    while (!lock.try_lock()) {
        if (Clock::now() >= deadline) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (std::size_t i = 0; i < registry.Transports.size(); ++i) {
        TKXRLogCustomTransport* transport = registry.Transports[i];
        if (transport != rootTransport && transport->DeliveryThreadId() != crashed)
            transport->Flush(left());
    }
    if (rootTransport && rootTransport->DeliveryThreadId() != crashed) rootTransport->Flush(left());
}

void RunHelper() {
    detail::BlockProcessSignals();
    for (;;) {
        if (!WaitForWake()) continue;
        DrainForCrash();
        HelperDone.store(true);
    }
}

} // namespace

void detail::crash::Deliver(const char* ACause) {
    const long self = CurrentThread();
    int phase = 0;
    if (!Phase.compare_exchange_strong(phase, 1)) {
        // A crash while another is being delivered: that one ends the process by its time
        // limit. One inside the handler on the same thread must not wait for itself.
        if (phase == 1 && CrashedThread.load() != self)
            while (Phase.load() == 1) Nap();
        return;
    }
    CrashedThread.store(self);
    const int timeout = TimeoutMs.load();
    // A forked child that has not logged has no helper, and nothing of its own queued.
    if (timeout > 0 && HelperGeneration.load() == ForkGeneration() + 1) {
        TText(Cause, sizeof Cause).Add(ACause);
        HelperDone.store(false);
        const long deadline = MonotonicMs() + timeout;
        Wake();
        while (!HelperDone.load() && MonotonicMs() < deadline) Nap();
    }
    Phase.store(2);
}

int CrashDeliveryTimeoutMs() { return ReadTimeout(); }

void detail::SetCrashReport(TCrashReport AReport) { Report.store(AReport); }

void SetCrashDeliveryTimeoutMs(int AMilliseconds) {
    TRegistry& registry = Registry();
    std::lock_guard lock(registry.Lock);
    TimeoutMs.store(std::max(AMilliseconds, 0));
    if (AMilliseconds <= 0) {
        Uninstall();
    } else if (registry.Armed) {
        StartHelper();
        Install();
    }
}

void detail::CrashDeliveryAdd(TKXRLogCustomTransport* ATransport) {
    TRegistry& registry = Registry();
    std::lock_guard lock(registry.Lock);
    if (std::find(registry.Transports.begin(), registry.Transports.end(), ATransport) ==
        registry.Transports.end())
        registry.Transports.push_back(ATransport);
    registry.Armed = true;
    if (ReadTimeout() <= 0) return;
    StartHelper();
    Install();
}

void detail::CrashDeliveryRemove(TKXRLogCustomTransport* ATransport) {
    TRegistry& registry = Registry();
    std::lock_guard lock(registry.Lock);
    std::erase(registry.Transports, ATransport);
}

} // namespace vantrel
