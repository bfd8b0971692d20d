#include <vantrel/log/core/KXRLogCrash.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

// Crash delivery is not built on Windows yet: transports register as on Linux, but no handler
// is installed, so a crash ends the process at once, as without the library.
namespace vantrel {
namespace {

struct TRegistry {
    std::mutex Lock;
    std::vector<TKXRLogCustomTransport*> Transports;
};

TRegistry& Registry() {
    static TRegistry registry;
    return registry;
}

std::atomic<detail::TCrashReport> Report{nullptr};

} // namespace

int CrashDeliveryTimeoutMs() { return 0; }

// Switched off whatever is asked: there is nothing to switch on.
void SetCrashDeliveryTimeoutMs(int) {}

void detail::SetCrashReport(TCrashReport AReport) { Report.store(AReport); }

void detail::CrashDeliveryAdd(TKXRLogCustomTransport* ATransport) {
    TRegistry& registry = Registry();
    std::lock_guard lock(registry.Lock);
    if (std::find(registry.Transports.begin(), registry.Transports.end(), ATransport) ==
        registry.Transports.end())
        registry.Transports.push_back(ATransport);
}

void detail::CrashDeliveryRemove(TKXRLogCustomTransport* ATransport) {
    TRegistry& registry = Registry();
    std::lock_guard lock(registry.Lock);
    std::erase(registry.Transports, ATransport);
}

// Windows sends no signals to a process: nothing to keep off the calling thread.
void detail::BlockProcessSignals() {}

} // namespace vantrel
