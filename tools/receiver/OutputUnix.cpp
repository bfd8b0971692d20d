/*
 * Writes whole buffers to file descriptors and opens output files on POSIX systems. WriteFully
 * loops over write, waiting with poll while a non-blocking descriptor is full and retrying after
 * EINTR. OpenPrivateFile opens with O_NOFOLLOW and O_NONBLOCK, so a symbolic link is refused and a
 * FIFO with no reader does not hold the open up. It then clears O_NONBLOCK so that later writes
 * block as usual.
 */
#include "tools/receiver/Output.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vantrel::receiver {

int WriteFully(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EAGAIN) {
            // A poll with no timeout waits until the descriptor can take more bytes, and the loop
            // then retries the write.
            pollfd q{fd, POLLOUT, 0};
            ::poll(&q, 1, -1);
        } else if (w < 0 && errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

int OpenPrivateFile(const std::string& path, TFileOpen how, std::string& why) {
    // Not through a link, and not held up by a FIFO that nobody reads.
    constexpr int Flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = -1;
    if (how == TFileOpen::Append) {
        fd = ::open(path.c_str(), Flags | O_APPEND, 0600);
    } else {
        // O_EXCL fails with EEXIST when anything already has the name, so that thing is checked
        // with lstat before a regular file is unlinked and created anew.
        fd = ::open(path.c_str(), Flags | O_EXCL, 0600);
        struct stat st {};
        if (fd < 0 && errno == EEXIST && ::lstat(path.c_str(), &st) == 0) {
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
    return fd;
}

} // namespace vantrel::receiver
