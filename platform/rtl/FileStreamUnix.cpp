/*
 * Opens files through POSIX calls and reads, writes, seeks and resizes them. The constructor maps
 * the mode to open flags, rejects directories, takes a non-blocking flock chosen by the share
 * bits, and throws if any of these steps fails. Read and Write loop until the count is done, end
 * of file or an error, retrying on EINTR, and return the bytes moved.
 */
#include <vantrel/platform/rtl/Classes.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vantrel/platform/rtl/Exception.h>

namespace vantrel {

TFileStream::TFileStream(const UnicodeString& fileName, std::uint16_t mode) : FFileName(fileName) {
    const std::string path = fileName.ToUtf8();
    // fmCreate is compared as a whole value. It opens read-write and truncates a file that already
    // exists.
    const bool create = mode == fmCreate;
    int flags = O_CLOEXEC;
    if (create) {
        flags |= O_RDWR | O_CREAT | O_TRUNC;
    } else {
        // The low two bits select the access mode, and any other value opens read-only.
        switch (mode & 0x3) {
        case fmOpenWrite: flags |= O_WRONLY; break;
        case fmOpenReadWrite: flags |= O_RDWR; break;
        default: flags |= O_RDONLY; break;
        }
    }
    // The permission bits apply only when creating, and the umask reduces them.
    FHandle = ::open(path.c_str(), flags, 0666);
    // A directory opens for reading on Linux but has no bytes to give.
    struct stat st {};
    if (FHandle >= 0 && (::fstat(FHandle, &st) != 0 || S_ISDIR(st.st_mode))) {
        ::close(FHandle);
        FHandle = -1;
    }
    const bool writer = create || (mode & 0x3) != fmOpenRead;
    // A writer takes the file exclusively; a deny-write reader shares it with other readers.
    int lock = -1;
    if (writer || (mode & 0xF0) == fmShareExclusive)
        lock = LOCK_EX;
    else if ((mode & 0xF0) == fmShareDenyWrite)
        lock = LOCK_SH;
    // LOCK_NB makes a held conflicting lock fail at once rather than wait. flock is advisory and
    // binds only other flock users.
    if (FHandle >= 0 && lock != -1 && ::flock(FHandle, lock | LOCK_NB) != 0) {
        ::close(FHandle);
        FHandle = -1;
    }
    // This one check covers failed opens, directories and lock conflicts alike, and the errno
    // detail is not kept.
    if (FHandle < 0) {
        if (create) throw EFCreateError(FormatMessageText("Cannot create file %s", {fileName}));
        throw EFOpenError(FormatMessageText("Cannot open file %s", {fileName}));
    }
}

TFileStream::~TFileStream() {
    if (FHandle >= 0) ::close(FHandle);
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    std::int64_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < count) {
        const ssize_t n = ::read(FHandle, p + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    // A short count means end of file or an error, and the two are not told apart.
    return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    std::int64_t done = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (done < count) {
        const ssize_t n = ::write(FHandle, p + done, static_cast<std::size_t>(count - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    const int whence = origin == TSeekOrigin::soBeginning ? SEEK_SET
                       : origin == TSeekOrigin::soCurrent ? SEEK_CUR
                                                          : SEEK_END;
    // Returns the new offset, or -1 on failure.
    return ::lseek(FHandle, offset, whence);
}

void TFileStream::SetSize(std::int64_t size) {
    // Truncates or extends the file to the given size.
    if (::ftruncate(FHandle, size) != 0) throw EStreamError("Stream size error");
}

} // namespace vantrel
