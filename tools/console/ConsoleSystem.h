#pragma once
// What the console needs of the operating system, one file per platform: files of its own, a
// wake-up between its two stages, and the stop signals.
#include <cstddef>
#include <string>

namespace vantrel::console {

/// What a thread waits on: a file descriptor on Linux, an event handle on Windows.
#if defined(_WIN32)
using TWaitHandle = void*;
#else
using TWaitHandle = int;
#endif

/// Creates the folder payloads are saved in when it is missing (private: 0700 on Linux, where
/// it must be this user's and no symbolic link) and opens it for CreateFileIn: its file
/// descriptor on Linux, -1 on Windows, where files are made by path. False with why set.
bool OpenSaveDirectory(const std::string& path, int& dirFd, std::string& why);
/// Creates the file `name` in the payload folder (dirFd on Linux, dirPath on Windows). On Linux
/// it is made new, readable by this user only: whatever had the name before is removed, never
/// written through; on Windows a file of that name is emptied. Its file descriptor, or -1 with
/// errno set.
int CreateFileIn(int dirFd, const std::string& dirPath, const std::string& name);
/// Closes a file or folder of the ones above; 0, or -1 with errno set when what was written failed.
int CloseFile(int fd);
/// Whether the file descriptor is a terminal.
bool IsTerminal(int fd);
/// Sets the standard streams up for the console's output: a reader that goes away shows as a
/// failed write, not as a killing signal; on Windows the bytes go out as they are (no CR added).
void PrepareStandardStreams();

/// Wakes the thread that waits on its handle; Signal may be called from any thread.
class TWakeup {
public:
    TWakeup();
    ~TWakeup();
    TWakeup(const TWakeup&) = delete;
    TWakeup& operator=(const TWakeup&) = delete;
    void Signal();
    /// Takes the signal back, so that the next wait waits.
    void Reset();
    TWaitHandle Handle() const { return FHandle; }

private:
    TWaitHandle FHandle;
};

/// SIGINT and SIGTERM (Ctrl+C, Ctrl+Break and closing the console window on Windows) taken as
/// data on the thread that waits, from construction on. Construct it before starting threads.
class TStopSignals {
public:
    TStopSignals();
    ~TStopSignals();
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    enum class TWait { Stopped, Woken, TimedOut };
    /// Waits for a stop signal or a wake-up (a TWakeup's handle), at most ATimeoutMs (-1: no
    /// limit).
    TWait Wait(TWaitHandle AWakeup, int ATimeoutMs);

private:
    TWaitHandle FHandle;
};

} // namespace vantrel::console
