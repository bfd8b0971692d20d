/*
 * Implements the private-file operations on POSIX calls, reporting failures as errno values.
 * OpenPrivateFile refuses symbolic links, does not wait on FIFOs, and for Replace removes the old
 * name before creating a new file; the other functions wrap single system calls, looping where a
 * call may do only part of the work.
 */
#include "platform/system/PrivateFile.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel {
namespace {

std::uint64_t IdentityOf(const struct stat& st) {
    return (static_cast<std::uint64_t>(st.st_dev) << 40) ^ static_cast<std::uint64_t>(st.st_ino) ^
           1u; // never 0
}

} // namespace

int OpenPrivateFile(const std::string& path, TFileOpen how, std::string& why) {
    // Not through a link, and not held up by a FIFO that nobody reads.
    constexpr int Flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = -1;
    if (how == TFileOpen::Append) {
        // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a symbolic link.
        fd = ::open(path.c_str(), Flags | O_APPEND, 0600);
    } else {
        // O_EXCL creates only a file that does not exist yet, so nothing already at the name is
        // written through.
        fd = ::open(path.c_str(), Flags | O_EXCL, 0600);
        struct stat st {};
        // lstat looks at the name itself, not at what a link points to.
        if (fd < 0 && errno == EEXIST && ::lstat(path.c_str(), &st) == 0) {
            // A link is reported as ELOOP and anything not a regular file as EEXIST, both left in
            // place; only a regular file is unlinked and created anew, which also cuts any hard
            // link to it.
            if (S_ISLNK(st.st_mode))
                errno = ELOOP;
            else if (!S_ISREG(st.st_mode))
                errno = EEXIST;
            else if (::unlink(path.c_str()) == 0)
                fd = ::open(path.c_str(), Flags | O_EXCL, 0600);
        }
    }
    if (fd < 0) {
        why = errno == ELOOP    ? "it is a symbolic link"
              : errno == EEXIST ? "it exists and is not a regular file"
                                : std::strerror(errno);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The descriptor blocks again by now: O_NONBLOCK served only the open, so later writes wait.
    return fd;
}

bool CreateFolderOf(const std::string& path, std::string& why) {
    const std::size_t slash = path.find_last_of('/');
    // A path with no folder part, or one directly under the root, needs nothing created.
    if (slash == std::string::npos || slash == 0) return true;
    // Creates each prefix ending before a "/" in turn: "/a/b/f" makes "/a" then "/a/b", and
    // folders that exist already are accepted.
    for (std::size_t at = path.find('/', 1); at != std::string::npos && at <= slash;
         at = path.find('/', at + 1)) {
        const std::string folder = path.substr(0, at);
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
            why = "cannot create " + folder + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

int WriteFully(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EAGAIN) {
            // A full non-blocking descriptor: waits until it can take bytes, then writes again.
            pollfd q{fd, POLLOUT, 0};
            ::poll(&q, 1, -1);
        } else if (w < 0 && errno != EINTR) {
            // Any other error ends the write; EINTR goes round again.
            return errno;
        }
    }
    return 0;
}

int WriteStandardStream(int fd, const char* p, std::size_t n) { return WriteFully(fd, p, n); }

int ReadAt(int fd, std::uint64_t offset, void* p, std::size_t n) {
    auto* at = static_cast<char*>(p);
    while (n > 0) {
        // pread does not move the descriptor's file offset, so the reads do not disturb its
        // position.
        const ssize_t r = ::pread(fd, at, n, static_cast<off_t>(offset));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return errno;
        // The file ended before n bytes came: reported as EIO.
        if (r == 0) return EIO;
        at += r;
        offset += static_cast<std::uint64_t>(r);
        n -= static_cast<std::size_t>(r);
    }
    return 0;
}

bool IsTerminal(int fd) { return ::isatty(fd) == 1; }

int CloseFile(int fd) { return ::close(fd); }

// fdatasync flushes the data and what is needed to read it back, not every timestamp.
int SyncFile(int fd) { return ::fdatasync(fd) == 0 ? 0 : errno; }

int TruncateFile(int fd, std::uint64_t size) {
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

std::uint64_t FileSize(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// LOCK_NB fails at once instead of waiting; the lock belongs to the open file and goes with its
// last close.
bool ClaimFile(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

int RenameFile(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

int RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0 ? 0 : errno; }

std::uint64_t FileIdentity(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? IdentityOf(st) : 0;
}

std::uint64_t FileIdentity(std::FILE* file) {
    struct stat st {};
    return ::fstat(::fileno(file), &st) == 0 ? IdentityOf(st) : 0;
}

} // namespace vantrel
