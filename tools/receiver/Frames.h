#pragma once
// Received frames as bytes: decoding one in place, and the frame file that receivers write and
// read (each frame a 32-bit little-endian length, then the message bytes exactly as received).
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <vantrel/platform/rtl/Classes.h>
#include "platform/winmsg/WinMsg.h"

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

/// Appends one frame of a frame file: the length, then the bytes.
void AppendFrame(std::string& out, const void* data, std::size_t size);

/// Reads a frame file one frame at a time, without holding more of it than one frame.
class TFrameFileReader {
public:
    /// Opens the file; Error() tells why when it cannot be read.
    explicit TFrameFileReader(const std::string& path);
    ~TFrameFileReader();
    TFrameFileReader(const TFrameFileReader&) = delete;
    TFrameFileReader& operator=(const TFrameFileReader&) = delete;

    /// The next frame's bytes into frame; false at the end of the file or on an error.
    bool Next(std::vector<std::uint8_t>& frame);
    /// Why reading stopped before the end ("cannot open ...", "the file ends inside a frame");
    /// empty when it did not.
    const std::string& Error() const { return FError; }
    /// Bytes read so far (the position of the next frame).
    std::uint64_t Position() const { return FPosition; }

    /// Frames longer than this are taken as a damaged length.
    static constexpr std::uint32_t MaxFrame = MaxFrameBytes;

private:
    std::FILE* FFile = nullptr;
    std::string FError;
    std::uint64_t FPosition = 0;
};

} // namespace vantrel::receiver
