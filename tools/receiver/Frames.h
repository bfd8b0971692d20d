#pragma once
// Received frames as bytes, decoded in place; the frame file itself is the library's
// (platform/system/FrameFile.h).
#include <cstddef>
#include <cstdint>
#include <string_view>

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

/// The fields of a message frame as views of its bytes, read as TKXRLogMessage::LoadFromStream
/// reads them: a text up to its first ill-formed UTF-8, a text cut off by the frame's end empty
/// (each points into the frame, an empty one too).
/// ReadFrame sets every field (nothing is zeroed first: a frame is read millions of times).
struct TFrameFields {
    std::uint8_t Type;
    const std::uint8_t* Subtype; ///< the GUID's 16 bytes as sent
    std::uint32_t ProcessId, ThreadId;
    double Sent, Received; ///< TDateTime
    std::uint32_t Color, Level;
    std::string_view Session, Computer, User, App, Title;
    std::size_t PayloadAt, PayloadSize; ///< where the payload is in the frame
    bool Located;                       ///< whether a source location follows the payload
    std::string_view File;
    std::uint32_t Line;
    std::string_view Function;
};

/// Reads a frame in place; false for one that LoadFromStream refuses ("Message read error").
bool ReadFrame(const std::uint8_t* data, std::size_t size, TFrameFields& out);

} // namespace vantrel::receiver
