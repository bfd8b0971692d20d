// Crash delivery on Linux: fatal signals, a semaphore to wake the helper, and an alternate
// signal stack for each thread that logs, so that a stack overflow is caught too.
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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

// At least this much alternate stack: the handler and a handler of the program's it chains to.
constexpr std::size_t SignalStackSize = 64 * 1024;
// A fault this close below the lowest address of the thread's stack (or in the page above it) is
// taken as the stack running over its end: a frame may jump the guard by its own size.
constexpr std::uintptr_t OverflowReach = 256 * 1024;

// What the handler reads of its thread: where a fault means that its stack ran over its end
// (empty when not known). Plain data in the initial thread-local storage, never initialised on
// access, so that reading it in a handler allocates nothing.
struct TOverflowZone {
    std::uintptr_t From = 0, To = 0;
};
[[gnu::tls_model("initial-exec")]] constinit thread_local TOverflowZone tOverflowZone{};

std::size_t PageSize() { return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)); }

// The alternate stack made for the thread (a guard page, then the stack), freed at its end.
struct TSignalStack {
    bool Provided = false; // ProvideSignalStack has run on the thread
    void* Mapping = nullptr;
    std::size_t Size = 0;
    ~TSignalStack() {
        if (Mapping == nullptr) return;
        stack_t current{};
        if (::sigaltstack(nullptr, &current) != 0) return;
        // The alternate stack may be the program's own by now; then ours is no longer in use.
        const bool ours = (current.ss_flags & SS_DISABLE) == 0 &&
                          current.ss_sp == static_cast<char*>(Mapping) + PageSize();
        if (ours && (current.ss_flags & SS_ONSTACK) != 0) return; // a handler ends the thread
        if (ours) {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            ::sigaltstack(&off, nullptr);
        }
        ::munmap(Mapping, Size);
    }
};
thread_local TSignalStack tSignalStack;

// Whether a fault at AAddress is the calling thread's stack running over its end.
bool StackOverflowAt(std::uintptr_t AAddress) {
    const TOverflowZone zone = tOverflowZone;
    return AAddress >= zone.From && AAddress < zone.To;
}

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
    // The kernel's own faults tell where they struck; a raised signal has no address.
    const bool located = info != nullptr && info->si_code > 0 && sig != SIGABRT;
    const auto address = located ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0;
    if (located && sig == SIGSEGV && StackOverflowAt(address))
        text.Add("signal SIGSEGV (stack overflow)");
    else
        text.Add("signal ").Add(SignalNames[IndexOf(sig)]);
    if (located) text.Add(" at address 0x").Number(address, 16);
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

void detail::ProvideSignalStack() {
    TSignalStack& stack = tSignalStack;
    if (stack.Provided) return;
    stack.Provided = true;
    pthread_attr_t attributes;
    if (::pthread_getattr_np(::pthread_self(), &attributes) == 0) {
        void* low = nullptr;
        std::size_t size = 0;
        if (::pthread_attr_getstack(&attributes, &low, &size) == 0 &&
            reinterpret_cast<std::uintptr_t>(low) > OverflowReach) {
            const auto lowest = reinterpret_cast<std::uintptr_t>(low);
            tOverflowZone = {lowest - OverflowReach, lowest + PageSize()};
        }
        ::pthread_attr_destroy(&attributes);
    }
    stack_t current{};
    // One the program (or a sanitizer) installed is left as it is.
    if (::sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) == 0) return;
    const std::size_t page = PageSize();
    const long least = ::sysconf(_SC_SIGSTKSZ);
    std::size_t size = std::max<std::size_t>(SignalStackSize, least > 0 ? 4 * least : 0);
    size = (size + page - 1) / page * page;
    // Untouched until a signal comes: it costs address space, its pages only once used.
    void* mapping = ::mmap(nullptr, page + size, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED) return;
    stack_t ours{};
    ours.ss_sp = static_cast<char*>(mapping) + page;
    ours.ss_size = size;
    // The guard page below: a handler that runs over the alternate stack faults there.
    if (::mprotect(mapping, page, PROT_NONE) != 0 || ::sigaltstack(&ours, nullptr) != 0) {
        ::munmap(mapping, page + size);
        return;
    }
    stack.Mapping = mapping;
    stack.Size = page + size;
}

void detail::BlockProcessSignals() {
    sigset_t signals;
    ::sigfillset(&signals);
    for (const int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE}) ::sigdelset(&signals, fault);
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
}

} // namespace vantrel
