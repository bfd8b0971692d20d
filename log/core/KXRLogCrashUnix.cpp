// Crash delivery on Linux: fatal signals, a semaphore to wake the helper.
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include <vantrel/log/core/KXRLogCrash.h>
#include "log/core/KXRLogCrashPlatform.h"

namespace vantrel {
namespace {

using namespace detail::crash;

constexpr int FatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr const char* SignalNames[] = {"SIGSEGV (invalid memory access)", "SIGBUS (bus error)",
                                       "SIGILL (illegal instruction)", "SIGFPE (arithmetic error)",
                                       "SIGABRT (abort)"};
constexpr int SignalCount = 5;

sem_t WakeSemaphore;
struct sigaction Previous[SignalCount];
bool Installed[SignalCount];

int IndexOf(int sig) {
    for (int i = 0; i < SignalCount; ++i)
        if (FatalSignals[i] == sig) return i;
    return -1;
}

// Lets the signal take its course: the handler found before, else the default action.
void Chain(int sig, siginfo_t* info, void* context) {
    const int i = IndexOf(sig);
    const struct sigaction& previous = Previous[i];
    if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
        if ((previous.sa_flags & SA_RESETHAND) != 0) ::signal(sig, SIG_DFL);
        if ((previous.sa_flags & SA_SIGINFO) != 0)
            previous.sa_sigaction(sig, info, context);
        else
            previous.sa_handler(sig);
        return;
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    ::sigemptyset(&fallback.sa_mask);
    ::sigaction(sig, &fallback, nullptr);
    // Blocked while this handler runs: it strikes with the default action on return, like a
    // fault that happens again.
    ::raise(sig);
}

void OnFatalSignal(int sig, siginfo_t* info, void* context) {
    const int savedErrno = errno;
    char cause[256];
    TText text(cause, sizeof cause);
    text.Add("signal ").Add(SignalNames[IndexOf(sig)]);
    // The kernel's own faults tell where they struck; a raised signal has no address.
    if (info != nullptr && info->si_code > 0 && sig != SIGABRT)
        text.Add(" at address 0x").Number(reinterpret_cast<std::uintptr_t>(info->si_addr), 16);
    text.Add(" on thread ").Number(static_cast<std::uint64_t>(CurrentThread()), 10);
    Deliver(cause);
    Chain(sig, info, context);
    errno = savedErrno;
}

} // namespace

long detail::crash::CurrentThread() { return ::syscall(SYS_gettid); }

long detail::crash::MonotonicMs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void detail::crash::Nap() {
    const timespec millisecond{0, 1000000};
    ::nanosleep(&millisecond, nullptr);
}

void detail::crash::PrepareWake() { ::sem_init(&WakeSemaphore, 0, 0); }

void detail::crash::Wake() { ::sem_post(&WakeSemaphore); }

bool detail::crash::WaitForWake() { return ::sem_wait(&WakeSemaphore) == 0; }

void detail::crash::InstallHandlers() {
    for (int i = 0; i < SignalCount; ++i) {
        if (Installed[i]) continue;
        struct sigaction found {};
        ::sigaction(FatalSignals[i], nullptr, &found);
        if (found.sa_handler == SIG_IGN) continue; // the program chose to ignore it
        Previous[i] = found;
        struct sigaction ours {};
        ours.sa_sigaction = OnFatalSignal;
        ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
        ::sigemptyset(&ours.sa_mask);
        ::sigaction(FatalSignals[i], &ours, nullptr);
        Installed[i] = true;
    }
}

void detail::crash::UninstallHandlers() {
    for (int i = 0; i < SignalCount; ++i) {
        if (!Installed[i]) continue;
        struct sigaction found {};
        ::sigaction(FatalSignals[i], nullptr, &found);
        if ((found.sa_flags & SA_SIGINFO) != 0 && found.sa_sigaction == OnFatalSignal)
            ::sigaction(FatalSignals[i], &Previous[i], nullptr);
        Installed[i] = false;
    }
}

void detail::crash::HoldAcrossFork(std::mutex& ALock) {
    // Taken around fork, so that the child never inherits it locked (a plain mutex: the
    // child's thread may unlock it). One lock only: the registry's.
    static std::mutex* held = &ALock;
    ::pthread_atfork([] { held->lock(); }, [] { held->unlock(); }, [] { held->unlock(); });
}

void detail::BlockProcessSignals() {
    sigset_t signals;
    ::sigfillset(&signals);
    for (const int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) ::sigdelset(&signals, fault);
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

} // namespace vantrel
