#pragma once
// The two halves of crash delivery: the shared one (KXRLogCrash.cpp) hands a crash to a helper
// thread that delivers; each platform's (KXRLogCrashUnix.cpp, KXRLogCrashWin32.cpp) catches
// the crash and gives the helper its means to sleep and be woken. Everything a crashing thread
// runs is safe in a signal handler: atomics, plain memory, and the calls marked so here.
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace vantrel::detail::crash {

// ---- platform side ----
/// The calling thread's kernel id; safe in a signal handler.
long CurrentThread();
/// A monotonic clock in milliseconds; safe in a signal handler.
long MonotonicMs();
/// Sleeps about a millisecond; safe in a signal handler.
void Nap();
/// Sets up the helper's wake-up; the helper is started after it.
void PrepareWake();
/// Wakes the helper; safe in a signal handler.
void Wake();
/// The helper waits here until woken; false when woken by something else.
bool WaitForWake();
/// Installs the handlers of fatal endings, keeping those found before to chain to; again after
/// UninstallHandlers. Under the registry lock.
void InstallHandlers();
/// Puts back the handlers found, unless the program has replaced ours. Under the registry lock.
void UninstallHandlers();
/// Keeps ALock from being inherited held by a forked child.
void HoldAcrossFork(std::mutex& ALock);

// ---- shared side ----
/// Hands the crash to the helper and waits for it, up to the time limit; returns when the
/// process may go on dying. A second crash meanwhile waits for the first one's end.
void Deliver(const char* ACause);

/// Text into a fixed buffer, always terminated; safe in a signal handler.
class TText {
public:
    TText(char* ABuffer, std::size_t ASize) : FAt(ABuffer), FEnd(ABuffer + ASize - 1) { *FAt = 0; }
    TText& Add(const char* s) {
        while (*s && FAt < FEnd) *FAt++ = *s++;
        *FAt = 0;
        return *this;
    }
    TText& Number(std::uint64_t v, unsigned base) {
        char digits[24];
        int n = 0;
        do digits[n++] = "0123456789abcdef"[v % base];
        while ((v /= base) != 0);
        while (n > 0 && FAt < FEnd) *FAt++ = digits[--n];
        *FAt = 0;
        return *this;
    }

private:
    char* FAt;
    char* FEnd;
};

} // namespace vantrel::detail::crash
