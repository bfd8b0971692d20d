/*
 * Linux implementation of the console's system calls. The payload folder is opened once as a
 * descriptor, and each payload file is created relative to it with openat, so the folder's path is
 * not looked up again for each file. The wake-up between the two stages is a nonblocking eventfd:
 * Signal adds to its counter and Reset drains it. The stop signals are blocked and read through a
 * signalfd, and Wait polls that descriptor together with the wake-up. TStopSignals must be built
 * before other threads start, so that they inherit the blocked signal mask.
 */
#include "tools/console/ConsoleSystem.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <vantrel/platform/rtl/Exception.h>

namespace vantrel::console {

bool OpenSaveDirectory(const std::string& path, int& dirFd, std::string& why) {
    // EEXIST is accepted so that an existing folder is reused; its kind and owner are checked only
    // after it has been opened, below.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        why = std::strerror(errno);
        return false;
    }
    dirFd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    // The folder is accepted only when it opens as a directory without following a link and
    // belongs to the effective user; fstat runs on the open descriptor, so the check and the later
    // use apply to the same folder.
    if (dirFd >= 0 && ::fstat(dirFd, &st) == 0 && st.st_uid == ::geteuid()) return true;
    why = dirFd < 0 && errno == ENOTDIR ? "not a directory, or a symbolic link"
          : dirFd < 0                   ? std::strerror(errno)
                                        : "it belongs to another user";
    if (dirFd >= 0) ::close(dirFd);
    dirFd = -1;
    return false;
}

int CreateFileIn(int dirFd, const std::string&, const std::string& name) {
    constexpr int Flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::openat(dirFd, name.c_str(), Flags, 0600);
    // On EEXIST the old entry is unlinked and creation is retried once with O_EXCL, so nothing
    // that had the name is written through; if another entry takes the name in between, the second
    // openat fails and -1 is returned with errno set.
    if (fd < 0 && errno == EEXIST && ::unlinkat(dirFd, name.c_str(), 0) == 0)
        fd = ::openat(dirFd, name.c_str(), Flags, 0600);
    return fd;
}

int CloseFile(int fd) { return ::close(fd); }

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

void PrepareStandardStreams() { ::signal(SIGPIPE, SIG_IGN); }

TWakeup::TWakeup() : FHandle(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (FHandle < 0)
        throw Exception(UnicodeString(std::string("eventfd: ") + std::strerror(errno)));
}

TWakeup::~TWakeup() { ::close(FHandle); }

void TWakeup::Signal() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(FHandle, &one, sizeof one);
}

// A read from an eventfd returns the whole counter and sets it to zero, so one Reset clears any
// number of Signals; on a zero counter the nonblocking read fails with EAGAIN, which is ignored.
void TWakeup::Reset() {
    std::uint64_t count;
    [[maybe_unused]] const auto n = ::read(FHandle, &count, sizeof count);
}

// The signals are blocked before other threads start, so that only the waiting thread sees
// them, through a signalfd.
TStopSignals::TStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    FHandle = ::signalfd(-1, &signals, SFD_CLOEXEC);
}

TStopSignals::~TStopSignals() {
    if (FHandle >= 0) ::close(FHandle);
}

TStopSignals::TWait TStopSignals::Wait(TWaitHandle AWakeup, int ATimeoutMs) {
    pollfd fds[2] = {{FHandle, POLLIN, 0}, {AWakeup, POLLIN, 0}};
    const int n = ::poll(fds, 2, ATimeoutMs);
    // A poll interrupted by a signal (EINTR) falls through and is reported as a wake or a timeout.
    // A pending signal is never read from the signalfd, so once one has come, every later Wait
    // also returns Stopped.
    if (n < 0 && errno != EINTR) return TWait::Stopped;
    if (fds[0].revents & POLLIN) return TWait::Stopped;
    return n > 0 ? TWait::Woken : TWait::TimedOut;
}

} // namespace vantrel::console
