/*
 * Windows implementation of the console's system calls. Payload files are made by path and emptied
 * when they exist, because there is no folder descriptor here. The wake-up and the stop signal are
 * both manual-reset events. The console control handler runs on a thread of its own and sets the
 * stop event through a file-scope handle: the TStopSignals constructor publishes that handle, and
 * the destructor clears it after removing the handler. Wait returns when either event is set.
 */
#include "platform/win32/Win32.h"

#include "tools/console/ConsoleSystem.h"

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include <vantrel/platform/rtl/Exception.h>
#include <vantrel/platform/system/OSError.h>

namespace vantrel::console {
namespace {

// Set by the console control handler, which runs on a thread of its own.
HANDLE gStopEvent = nullptr;

// Returning TRUE marks the control event as handled, so the default handler is not called for it;
// the main loop then ends through the event.
BOOL WINAPI OnControl(DWORD) {
    ::SetEvent(gStopEvent);
    return TRUE;
}

std::wstring WidePath(const std::string& path) { return win32::Wide(UnicodeString(path)); }

} // namespace

bool OpenSaveDirectory(const std::string& path, int& dirFd, std::string& why) {
    dirFd = -1;
    // dirFd stays -1 because CreateFileIn uses the path on Windows; an existing path is accepted
    // as it is, without any check of what it is.
    if (::_wmkdir(WidePath(path).c_str()) == 0 || errno == EEXIST) return true;
    why = std::strerror(errno);
    return false;
}

int CreateFileIn(int, const std::string& dirPath, const std::string& name) {
    return ::_wopen(WidePath(dirPath + "/" + name).c_str(),
                    _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                    _S_IREAD | _S_IWRITE);
}

int CloseFile(int fd) { return ::_close(fd); }

bool IsTerminal(int fd) { return ::_isatty(fd) != 0; }

void PrepareStandardStreams() {
    ::_setmode(1, _O_BINARY);
    ::_setmode(2, _O_BINARY);
}

TWakeup::TWakeup() : FHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    if (!FHandle)
        throw Exception("CreateEvent: " +
                        SysErrorMessage(static_cast<std::int32_t>(::GetLastError())));
}

TWakeup::~TWakeup() { ::CloseHandle(FHandle); }

void TWakeup::Signal() { ::SetEvent(FHandle); }

void TWakeup::Reset() { ::ResetEvent(FHandle); }

TStopSignals::TStopSignals() : FHandle(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    gStopEvent = FHandle;
    ::SetConsoleCtrlHandler(OnControl, TRUE);
}

TStopSignals::~TStopSignals() {
    ::SetConsoleCtrlHandler(OnControl, FALSE);
    gStopEvent = nullptr;
    ::CloseHandle(FHandle);
}

TStopSignals::TWait TStopSignals::Wait(TWaitHandle AWakeup, int ATimeoutMs) {
    const HANDLE handles[2] = {FHandle, AWakeup};
    const DWORD r = ::WaitForMultipleObjects(
        2, handles, FALSE, ATimeoutMs < 0 ? INFINITE : static_cast<DWORD>(ATimeoutMs));
    // With index 0 being the stop event, a stop wins when both events are set; WAIT_OBJECT_0 and
    // WAIT_FAILED both end as Stopped.
    if (r == WAIT_OBJECT_0 + 1) return TWait::Woken;
    if (r == WAIT_TIMEOUT) return TWait::TimedOut;
    return TWait::Stopped;
}

} // namespace vantrel::console
