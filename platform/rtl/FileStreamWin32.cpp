/*
 * Implements TFileStream on the Win32 file API. The constructor maps the mode word to
 * CreateFileW's access, sharing and disposition, and keeps the resulting HANDLE as an integer in
 * FHandle; every other member turns it back into a HANDLE with Handle. Read and Write loop over
 * chunks of at most 1 GiB, because ReadFile and WriteFile take a 32-bit count. Seek wraps
 * SetFilePointerEx, and SetSize uses Seek to move to the new end, cut or extend the file there,
 * and then return.
 */
#include "platform/win32/Win32.h"

#include <vantrel/platform/rtl/Classes.h>

#include <algorithm>

#include <vantrel/platform/rtl/Exception.h>

namespace vantrel {
namespace {

HANDLE Handle(std::intptr_t AHandle) { return reinterpret_cast<HANDLE>(AHandle); }

// The share mode's sharing as CreateFileW takes it; a mode without one (compatibility mode)
// shares both ways.
DWORD ShareOf(std::uint16_t AMode) {
    // The sharing flags sit in bits 0xF0 and the access flags in the low bits, which are masked
    // off here, so the access part of the mode never changes the sharing chosen.
    switch (AMode & 0xF0) {
    case fmShareExclusive: return 0;
    case fmShareDenyWrite: return FILE_SHARE_READ;
    case fmShareDenyRead: return FILE_SHARE_WRITE;
    default: return FILE_SHARE_READ | FILE_SHARE_WRITE;
    }
}

} // namespace

TFileStream::TFileStream(const UnicodeString& fileName, std::uint16_t mode) : FFileName(fileName) {
    const std::wstring path = win32::Wide(fileName);
    // fmCreate is compared with the whole word, so it applies only when mode equals it exactly. A
    // created file always gets both read and write access.
    const bool create = mode == fmCreate;
    DWORD access = GENERIC_READ;
    // The low two bits select the access. Any value other than fmOpenReadWrite or fmOpenWrite
    // leaves read-only access.
    if (create || (mode & 0x3) == fmOpenReadWrite)
        access = GENERIC_READ | GENERIC_WRITE;
    else if ((mode & 0x3) == fmOpenWrite)
        access = GENERIC_WRITE;
    // A created file is the creator's alone until it is closed.
    const DWORD share = create ? 0 : ShareOf(mode);
    // CREATE_ALWAYS truncates a file that already exists. OPEN_EXISTING fails when the file is
    // missing, which ends in the EFOpenError branch below.
    const HANDLE h =
        ::CreateFileW(path.c_str(), access, share, nullptr, create ? CREATE_ALWAYS : OPEN_EXISTING,
                      FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        if (create) throw EFCreateError(FormatMessageText("Cannot create file %s", {fileName}));
        throw EFOpenError(FormatMessageText("Cannot open file %s", {fileName}));
    }
    // FHandle is set only after CreateFileW succeeds; on failure the constructor throws instead.
    FHandle = reinterpret_cast<std::intptr_t>(h);
}

TFileStream::~TFileStream() {
    if (Handle(FHandle) != INVALID_HANDLE_VALUE) ::CloseHandle(Handle(FHandle));
}

std::int64_t TFileStream::Read(void* buffer, std::int64_t count) {
    std::int64_t done = 0;
    auto* p = static_cast<char*>(buffer);
    while (done < count) {
        // The 1 << 30 cap keeps each chunk within DWORD. For example, a 3 GiB request takes three
        // ReadFile calls.
        const DWORD chunk = static_cast<DWORD>(std::min<std::int64_t>(count - done, 1 << 30));
        DWORD n = 0;
        // A failed call, or zero bytes at end of file, stops the loop. The result can then be less
        // than count, and the bytes read so far are still counted.
        if (!::ReadFile(Handle(FHandle), p + done, chunk, &n, nullptr) || n == 0) break;
        done += n;
    }
    return done;
}

std::int64_t TFileStream::Write(const void* buffer, std::int64_t count) {
    std::int64_t done = 0;
    const auto* p = static_cast<const char*>(buffer);
    while (done < count) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::int64_t>(count - done, 1 << 30));
        DWORD n = 0;
        // As in Read, a failed call or a zero-byte write ends the loop early, and the count
        // written up to that point is returned.
        if (!::WriteFile(Handle(FHandle), p + done, chunk, &n, nullptr) || n == 0) break;
        done += n;
    }
    return done;
}

std::int64_t TFileStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    const DWORD method = origin == TSeekOrigin::soBeginning ? FILE_BEGIN
                         : origin == TSeekOrigin::soCurrent ? FILE_CURRENT
                                                            : FILE_END;
    LARGE_INTEGER distance{}, position{};
    distance.QuadPart = offset;
    // A failure returns -1 rather than throwing; success returns the new absolute position.
    if (!::SetFilePointerEx(Handle(FHandle), distance, &position, method)) return -1;
    return position.QuadPart;
}

void TFileStream::SetSize(std::int64_t size) {
    // Keeps the current position so that it can be restored after the size changes.
    const std::int64_t position = Seek(0, TSeekOrigin::soCurrent);
    // SetEndOfFile cuts or extends the file at the current position, so the move to size must come
    // first. A Seek that does not land exactly on size counts as an error.
    if (Seek(size, TSeekOrigin::soBeginning) != size || !::SetEndOfFile(Handle(FHandle)))
        throw EStreamError("Stream size error");
    // As ftruncate, the position stays where it was.
    Seek(position, TSeekOrigin::soBeginning);
}

} // namespace vantrel
