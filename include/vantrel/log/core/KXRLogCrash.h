#pragma once
// Delivery on a crash: when the process is about to die of SIGSEGV (a stack overflow included),
// SIGBUS, SIGILL, SIGFPE, SIGABRT or std::terminate (on Windows: an unhandled exception, abort()
// or std::terminate), what is queued is delivered first, followed by one Fatal message through
// KXRLog that names the cause; then the process ends as it would have (the handlers found
// before are called, else the default action). Bounded by a time limit, so a hung console
// cannot keep a dying process alive. Armed by the first message a transport takes.
#include <cstdint>

namespace vantrel {

class TKXRLogCustomTransport;

/// The time limit of a crash delivery in milliseconds: VANTREL_CRASH_TIMEOUT_MS, default
/// 2000; 0 when crash delivery is switched off.
int CrashDeliveryTimeoutMs();
/// Sets the time limit; 0 switches crash delivery off and puts back the handlers found when
/// it was armed, any other value switches it on. Any thread, one call at a time.
void SetCrashDeliveryTimeoutMs(int AMilliseconds);

namespace detail {
/// Sends the message naming the cause of a crash (on a helper thread, never in the handler)
/// unless the crashed thread is the delivery thread it would go through; returns the
/// transport it went to, which is then settled last. Null when there is none.
using TCrashReport = TKXRLogCustomTransport* (*)(const char* ACause, std::uint32_t ACrashedThread);
/// Set by the library's start-up: the report goes through KXRLog.
void SetCrashReport(TCrashReport AReport);
/// A transport whose delivery has started: drained on a crash. Arms crash delivery.
void CrashDeliveryAdd(TKXRLogCustomTransport* ATransport);
/// The transport is closed or goes away.
void CrashDeliveryRemove(TKXRLogCustomTransport* ATransport);
/// Keeps signals sent to the process off the calling thread (delivery and helper threads), so
/// that they land on the application's threads; faults of the thread itself still reach it.
void BlockProcessSignals();
/// Gives the calling thread room to report a stack overflow, once per thread: an alternate
/// signal stack when it has none (freed at the thread's end), on Windows a stack guarantee.
void ProvideSignalStack();
} // namespace detail

} // namespace vantrel
