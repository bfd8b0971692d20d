#include "tools/receiver/Output.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace vantrel::receiver {

int WriteFully(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
        } else if (w < 0 && errno == EAGAIN) {
            pollfd q{fd, POLLOUT, 0};
            ::poll(&q, 1, -1);
        } else if (w < 0 && errno != EINTR) {
            return errno;
        }
    }
    return 0;
}

} // namespace vantrel::receiver
