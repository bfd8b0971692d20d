// Crash delivery on Windows: the unhandled-exception filter and SIGABRT (abort), an event to
// wake the helper.
#include "platform/win32/Win32.h"

#include <csignal>
#include <cstdint>

#include <vantrel/log/core/KXRLogCrash.h>
#include "log/core/KXRLogCrashPlatform.h"

namespace vantrel {
namespace {

using namespace detail::crash;

HANDLE WakeEvent = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER PreviousFilter = nullptr;
bool FilterInstalled = false;
void (*PreviousAbort)(int) = SIG_DFL;
bool AbortInstalled = false;

const char* ExceptionName(DWORD ACode) {
    switch (ACode) {
    case EXCEPTION_ACCESS_VIOLATION: return " (access violation)";
    case EXCEPTION_IN_PAGE_ERROR: return " (in-page error)";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return " (illegal instruction)";
    case EXCEPTION_PRIV_INSTRUCTION: return " (privileged instruction)";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return " (integer division by zero)";
    case EXCEPTION_STACK_OVERFLOW: return " (stack overflow)";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return " (array bounds exceeded)";
    case EXCEPTION_DATATYPE_MISALIGNMENT: return " (misaligned data)";
    default: return "";
    }
}

LONG WINAPI OnUnhandledException(EXCEPTION_POINTERS* AInfo) {
    char cause[256];
    TText text(cause, sizeof cause);
    const EXCEPTION_RECORD* record = AInfo != nullptr ? AInfo->ExceptionRecord : nullptr;
    if (record != nullptr) {
        text.Add("exception 0x").Number(record->ExceptionCode, 16);
        text.Add(ExceptionName(record->ExceptionCode));
        text.Add(" at address 0x")
            .Number(reinterpret_cast<std::uintptr_t>(record->ExceptionAddress), 16);
    } else {
        text.Add("unhandled exception");
    }
    text.Add(" on thread ").Number(static_cast<std::uint64_t>(CurrentThread()), 10);
    Deliver(cause);
    return PreviousFilter != nullptr ? PreviousFilter(AInfo) : EXCEPTION_CONTINUE_SEARCH;
}

void OnAbort(int ASignal) {
    char cause[128];
    TText(cause, sizeof cause)
        .Add("signal SIGABRT (abort) on thread ")
        .Number(static_cast<std::uint64_t>(CurrentThread()), 10);
    Deliver(cause);
    // The runtime has reset the handler to the default; abort() ends the process on return.
    if (PreviousAbort != SIG_DFL && PreviousAbort != SIG_IGN && PreviousAbort != SIG_ERR)
        PreviousAbort(ASignal);
}

} // namespace

long detail::crash::CurrentThread() { return static_cast<long>(::GetCurrentThreadId()); }

long detail::crash::MonotonicMs() { return static_cast<long>(::GetTickCount64()); }

void detail::crash::Nap() { ::Sleep(1); }

void detail::crash::PrepareWake() {
    if (WakeEvent == nullptr) WakeEvent = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

void detail::crash::Wake() { ::SetEvent(WakeEvent); }

bool detail::crash::WaitForWake() {
    return ::WaitForSingleObject(WakeEvent, INFINITE) == WAIT_OBJECT_0;
}

void detail::crash::InstallHandlers() {
    if (!FilterInstalled) {
        PreviousFilter = ::SetUnhandledExceptionFilter(OnUnhandledException);
        FilterInstalled = true;
    }
    if (!AbortInstalled) {
        const auto found = std::signal(SIGABRT, OnAbort);
        if (found == SIG_IGN || found == SIG_ERR) {
            std::signal(SIGABRT, found); // the program chose to ignore it
        } else {
            PreviousAbort = found;
            AbortInstalled = true;
        }
    }
}

void detail::crash::UninstallHandlers() {
    if (FilterInstalled) {
        const auto found = ::SetUnhandledExceptionFilter(PreviousFilter);
        if (found != OnUnhandledException) ::SetUnhandledExceptionFilter(found);
        FilterInstalled = false;
    }
    if (AbortInstalled) {
        const auto found = std::signal(SIGABRT, PreviousAbort);
        if (found != OnAbort) std::signal(SIGABRT, found);
        AbortInstalled = false;
    }
}

// Windows has no fork.
void detail::crash::HoldAcrossFork(std::mutex&) {}

void detail::ProvideSignalStack() {
    // The filter runs on the overflowing thread's own stack: what is left of it after the
    // overflow is made large enough for the filter and a filter it chains to.
    constexpr ULONG Guarantee = 64 * 1024;
    thread_local bool provided = false;
    if (provided) return;
    provided = true;
    ULONG current = 0;
    if (::SetThreadStackGuarantee(&current) && current < Guarantee) {
        ULONG wanted = Guarantee;
        ::SetThreadStackGuarantee(&wanted);
    }
}

// Windows sends no signals to a process: nothing to keep off the calling thread.
void detail::BlockProcessSignals() {}

} // namespace vantrel
