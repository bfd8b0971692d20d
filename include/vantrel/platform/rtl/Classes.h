#pragma once
// Byte streams: the abstract stream, the memory stream and the file stream.
#include <cstdint>
#include <vector>

#include <vantrel/platform/rtl/Exception.h>

namespace vantrel {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

/// A seekable sequence of bytes.
class TStream {
public:
    virtual ~TStream() = default;
    /// Reads up to count bytes; returns how many were read.
    virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
    /// Writes up to count bytes; returns how many were written.
    virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
    /// Moves the position; returns the new position.
    virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
    /// Truncates or extends the stream.
    virtual void SetSize(std::int64_t size) = 0;

    std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t pos) { Seek(pos, TSeekOrigin::soBeginning); }
    virtual std::int64_t Size();

    /// Reads exactly count bytes or raises EReadError "Stream read error".
    void ReadBuffer(void* buffer, std::int64_t count);
    /// Writes exactly count bytes or raises EWriteError "Stream write error".
    void WriteBuffer(const void* buffer, std::int64_t count);
    /// Copies count bytes from source's position (count 0: all of source from its start)
    /// in chunks of at most chunkSize bytes; returns the bytes copied.
    std::int64_t CopyFrom(TStream& source, std::int64_t count, std::int64_t chunkSize = 1 << 20);
};

/// A stream kept in memory.
class TMemoryStream : public TStream {
public:
    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::int64_t size) override;
    std::int64_t Size() override { return static_cast<std::int64_t>(FData.size()); }

    /// The bytes; valid until the next change of size.
    std::uint8_t* Memory() { return FData.data(); }
    const std::vector<std::uint8_t>& Bytes() const { return FData; }
    void Clear() {
        FData.clear();
        FPosition = 0;
    }
    void Reserve(std::size_t n) { FData.reserve(n); }
    /// Replaces the content by the whole of source (from its start); position 0 afterwards.
    void LoadFromStream(TStream& source);
    /// Replaces the content by the file's bytes.
    void LoadFromFile(const UnicodeString& fileName);
    /// Writes the whole content to dest at dest's position.
    void SaveToStream(TStream& dest) const;
    void SaveToFile(const UnicodeString& fileName) const;

private:
    std::vector<std::uint8_t> FData;
    std::int64_t FPosition = 0;
};

/// File open modes: one access mode combined with one share mode.
enum : std::uint16_t {
    fmOpenRead = 0x0000,
    fmOpenWrite = 0x0001,
    fmOpenReadWrite = 0x0002,
    fmShareExclusive = 0x0010,
    fmShareDenyWrite = 0x0020,
    fmShareDenyRead = 0x0030,
    fmShareDenyNone = 0x0040,
    fmCreate = 0xFF00,
};

/// A file opened as a stream. On Windows the share mode is the file's own (CreateFileW). On
/// Linux sharing is enforced with advisory locks between Vantrel users: deny-write readers
/// share the file among themselves and refuse while a writer holds it.
class TFileStream : public TStream {
public:
    /// Opens or creates the file; raises EFOpenError "Cannot open file %s" or
    /// EFCreateError "Cannot create file %s".
    TFileStream(const UnicodeString& fileName, std::uint16_t mode);
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    std::int64_t Read(void* buffer, std::int64_t count) override;
    std::int64_t Write(const void* buffer, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    void SetSize(std::int64_t size) override;
    const UnicodeString& FileName() const { return FFileName; }

private:
    std::intptr_t FHandle = -1; // a file descriptor on Linux, a HANDLE on Windows
    UnicodeString FFileName;
};

} // namespace vantrel
