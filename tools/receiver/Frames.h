#pragma once
// Received frames as bytes, decoded in place; the frame file itself is the library's
// (platform/system/FrameFile.h).
#include <cstdint>

#include <vantrel/platform/rtl/Classes.h>

namespace vantrel::receiver {

/// A read-only stream over bytes that someone else owns, so that a frame is decoded in place.
class TByteViewStream : public TStream {
public:
    TByteViewStream(const void* data, std::size_t size)
        : FData(static_cast<const std::uint8_t*>(data)), FSize(static_cast<std::int64_t>(size)) {}
    std::int64_t Read(void* buffer, std::int64_t count) override;
    /// Writes nothing: the bytes are not ours.
    std::int64_t Write(const void*, std::int64_t) override { return 0; }
    std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
    /// Raises EStreamError: the size is fixed.
    void SetSize(std::int64_t) override;
    std::int64_t Size() override { return FSize; }

private:
    const std::uint8_t* FData;
    std::int64_t FSize;
    std::int64_t FPosition = 0;
};

} // namespace vantrel::receiver
