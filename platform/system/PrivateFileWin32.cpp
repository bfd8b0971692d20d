/*
 * Implements the private-file operations with the C run-time's descriptor calls and Win32 handles,
 * turning UTF-8 paths into wide ones through UnicodeString. Opening denies other writers for as
 * long as the descriptor is open, which is why ClaimFile always succeeds. Errors come back as
 * errno values, with a few Win32 error codes mapped onto them.
 */
#include "platform/win32/Win32.h"

#include "platform/system/PrivateFile.h"

#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <vantrel/platform/rtl/UnicodeString.h>

namespace vantrel {
namespace {

std::wstring WidePath(const std::string& path) { return win32::Wide(UnicodeString(path)); }

std::uint64_t IdentityOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &info)) return 0;
    // The file index and volume serial that Windows reports for the open handle, folded into one
    // value by xor.
    return ((static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow) ^
           (static_cast<std::uint64_t>(info.dwVolumeSerialNumber) << 40) ^ 1u;
}

} // namespace

int OpenPrivateFile(const std::string& path, TFileOpen how, std::string& why) {
    // Others may read while it is written, not write into it.
    const int mode = how == TFileOpen::Append ? _O_APPEND : _O_TRUNC;
    int fd = -1;
    // _SH_DENYWR lets others read but fails the open while another handle writes; _O_NOINHERIT
    // keeps child processes from inheriting the descriptor.
    const errno_t e = ::_wsopen_s(&fd, WidePath(path).c_str(),
                                  _O_RDWR | _O_CREAT | _O_BINARY | _O_NOINHERIT | mode,
                                  _SH_DENYWR, _S_IREAD | _S_IWRITE);
    if (e != 0) {
        why = e == EACCES ? "it is open for writing elsewhere, or not ours to write"
                          : std::strerror(e);
        // Set as well, so callers reading errno after -1 see this failure.
        errno = e;
        return -1;
    }
    return fd;
}

bool CreateFolderOf(const std::string& path, std::string& why) {
    const std::size_t slash = path.find_last_of("/\\");
    if (slash == std::string::npos || slash == 0) return true;
    for (std::size_t at = path.find_first_of("/\\", 1); at != std::string::npos && at <= slash;
         at = path.find_first_of("/\\", at + 1)) {
        const std::string folder = path.substr(0, at);
        // A prefix like "C:" is a drive and cannot be created, so it is skipped: "C:\a\f" creates
        // only "C:\a".
        if (folder.size() == 2 && folder[1] == ':') continue; // a drive
        if (::_wmkdir(WidePath(folder).c_str()) != 0 && errno != EEXIST) {
            why = "cannot create " + folder + ": " + std::strerror(errno);
            return false;
        }
    }
    return true;
}

int WriteFully(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        // At most 1 GiB per call, as _write takes an unsigned count and returns an int.
        const int w = ::_write(fd, p, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
        // A write of zero bytes is reported as EIO rather than tried again.
        if (w <= 0) return w < 0 ? errno : EIO;
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return 0;
}

// Through the stream's system handle, past the run-time's text mode; the program's own writes
// keep it.
int WriteStandardStream(int fd, const char* p, std::size_t n) {
    const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    // No system handle behind the descriptor gives EBADF.
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return EBADF;
    while (n > 0) {
        DWORD written = 0;
        if (!::WriteFile(handle, p, static_cast<DWORD>(std::min<std::size_t>(n, 1u << 30)),
                         &written, nullptr)) {
            const DWORD error = ::GetLastError();
            // Win32 errors are mapped onto errno: a closed pipe as EPIPE, a full disk as ENOSPC,
            // anything else as EIO.
            return error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA ? EPIPE
                   : error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL ? ENOSPC
                                                                                 : EIO;
        }
        if (written == 0) return EIO;
        p += written;
        n -= written;
    }
    return 0;
}

int ReadAt(int fd, std::uint64_t offset, void* p, std::size_t n) {
    // Seeks first, so unlike pread this moves the descriptor's position; _lseeki64 takes 64-bit
    // offsets.
    if (::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return errno;
    auto* at = static_cast<char*>(p);
    while (n > 0) {
        const int r = ::_read(fd, at, static_cast<unsigned>(std::min<std::size_t>(n, 1u << 30)));
        if (r < 0) return errno;
        if (r == 0) return EIO;
        at += r;
        n -= static_cast<std::size_t>(r);
    }
    return 0;
}

bool IsTerminal(int fd) { return ::_isatty(fd) != 0; }

int CloseFile(int fd) { return ::_close(fd); }

// _commit flushes the file's buffers to the disk.
int SyncFile(int fd) { return ::_commit(fd) == 0 ? 0 : errno; }

int TruncateFile(int fd, std::uint64_t size) {
    // _chsize_s returns an errno value itself, 0 on success.
    return ::_chsize_s(fd, static_cast<__int64>(size));
}

std::uint64_t FileSize(int fd) {
    const __int64 size = ::_filelengthi64(fd);
    // A failed _filelengthi64 (-1) is reported as 0 bytes.
    return size < 0 ? 0 : static_cast<std::uint64_t>(size);
}

// Opening denies other writers already: a file that opened for appending is this process's.
bool ClaimFile(int) { return true; }

int RenameFile(const std::string& from, const std::string& to) {
    // MOVEFILE_REPLACE_EXISTING overwrites the target; any failure is reported as EACCES.
    return ::MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_REPLACE_EXISTING)
               ? 0
               : EACCES;
}

int RemoveFile(const std::string& path) {
    return ::_wremove(WidePath(path).c_str()) == 0 ? 0 : errno;
}

std::uint64_t FileIdentity(const std::string& path) {
    // Asks for no read or write access and shares read, write and delete, so the open does not
    // clash with a writer's _SH_DENYWR.
    HANDLE handle = ::CreateFileW(WidePath(path).c_str(), 0,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const std::uint64_t id = IdentityOf(handle);
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    return id;
}

std::uint64_t FileIdentity(std::FILE* file) {
    // The descriptor's system handle stays owned by the run-time and is not closed here.
    return IdentityOf(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(file))));
}

} // namespace vantrel
