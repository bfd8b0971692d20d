#include "tools/receiver/Output.h"

#include <io.h>

#include <algorithm>
#include <cerrno>

namespace vantrel::receiver {

int WriteFully(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        const int w = ::_write(fd, p, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
        if (w <= 0) return w < 0 ? errno : EIO;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return 0;
}

} // namespace vantrel::receiver
