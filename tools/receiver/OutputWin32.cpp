/*
 * The same two functions for Windows, on the C runtime's descriptors. WriteFully writes in chunks
 * of at most 1 GiB to fit _write's count and treats a write of zero bytes as EIO. OpenPrivateFile
 * opens the path in binary mode, not inherited by child processes.
 */
#include "platform/win32/Win32.h"

#include "tools/receiver/Output.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

int OpenPrivateFile(const std::string& path, TFileOpen how, std::string& why) {
    const int mode = how == TFileOpen::Append ? _O_APPEND : _O_TRUNC;
    const int fd =
        ::_wopen(win32::Wide(UnicodeString(path)).c_str(),
                 _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT | mode, _S_IREAD | _S_IWRITE);
    if (fd < 0) why = std::strerror(errno);
    return fd;
}

} // namespace vantrel::receiver
