/*
 * Implements TStream's generic helpers on top of the virtual Read, Write and Seek. TMemoryStream
 * is a byte vector with a position that Seek may move past the end. The Buffer helpers turn short
 * transfers into exceptions, and CopyFrom and LoadFromStream rely on these to stop early.
 */
#include <vantrel/platform/rtl/Classes.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vantrel {

std::int64_t TStream::Size() {
    // Size moves to the end and back, so it relies on Seek returning the new position.
    const std::int64_t pos = Seek(0, TSeekOrigin::soCurrent);
    const std::int64_t end = Seek(0, TSeekOrigin::soEnd);
    Seek(pos, TSeekOrigin::soBeginning);
    return end;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count) {
    if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count) {
    if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count, std::int64_t chunkSize) {
    // A count of 0 copies the whole source from its start.
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    // With count 100 and chunkSize 64, one buffer moves 64 bytes and then 36.
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min(count, chunkSize)));
    std::int64_t left = count;
    while (left > 0) {
        const std::int64_t n = std::min(left, chunkSize);
        source.ReadBuffer(chunk.data(), n);
        WriteBuffer(chunk.data(), n);
        left -= n;
    }
    return count;
}

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count) {
    // At or past the end nothing is read. With size 10, position 8 and count 5, two bytes are
    // read.
    if (count <= 0 || FPosition >= Size()) return 0;
    const std::int64_t n = std::min(count, Size() - FPosition);
    std::memcpy(buffer, FData.data() + FPosition, static_cast<std::size_t>(n));
    FPosition += n;
    return n;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    const auto* bytes = static_cast<const std::uint8_t*>(buffer);
    const auto at = static_cast<std::size_t>(FPosition);
    const auto n = static_cast<std::size_t>(count);
    if (at == FData.size()) {
        // Appending, as a message being written does field by field: nothing zeroed first.
        FData.insert(FData.end(), bytes, bytes + n);
    } else {
        // Writing after a Seek past the end leaves the gap that resize creates filled with zeros.
        if (at + n > FData.size()) FData.resize(at + n);
        std::memcpy(FData.data() + at, bytes, n);
    }
    FPosition += count;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    std::int64_t base = 0;
    if (origin == TSeekOrigin::soCurrent) base = FPosition;
    if (origin == TSeekOrigin::soEnd) base = Size();
    // The position is clamped at 0 but may go past the end.
    FPosition = std::max<std::int64_t>(0, base + offset);
    return FPosition;
}

void TMemoryStream::SetSize(std::int64_t size) {
    FData.resize(static_cast<std::size_t>(std::max<std::int64_t>(0, size)));
    // Shrinking pulls the position back to the new end.
    FPosition = std::min(FPosition, Size());
}

void TMemoryStream::LoadFromStream(TStream& source) {
    source.SetPosition(0);
    const std::int64_t n = source.Size();
    FData.resize(static_cast<std::size_t>(n));
    FPosition = 0;
    source.ReadBuffer(FData.data(), n);
}

void TMemoryStream::LoadFromFile(const UnicodeString& fileName) {
    TFileStream f(fileName, fmOpenRead | fmShareDenyWrite);
    LoadFromStream(f);
}

void TMemoryStream::SaveToStream(TStream& dest) const {
    // Writes at dest's position and leaves this stream's position alone; an empty stream makes no
    // Write call.
    dest.WriteBuffer(FData.data(), static_cast<std::int64_t>(FData.size()));
}

void TMemoryStream::SaveToFile(const UnicodeString& fileName) const {
    TFileStream f(fileName, fmCreate);
    SaveToStream(f);
}

} // namespace vantrel
