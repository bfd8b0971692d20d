#pragma once
// The frame file: each frame a 32-bit little-endian length, then one message's stream-form
// bytes. The file transport writes it, the console (--raw, --open) and the viewer read and
// write it; this is the one writer and the one reader of the format.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace vantrel {

/// The largest message (cbData) the library sends and its receivers take, and the largest frame
/// of a frame file.
inline constexpr std::uint32_t MaxFrameBytes = 256u << 20;

/// Bytes in front of each frame: its length.
inline constexpr std::size_t FrameHeadSize = 4;

/// The length a frame's head gives.
std::uint32_t FrameLength(const void* head);
/// Writes a frame's head: its length.
void SetFrameLength(void* head, std::uint32_t size);
/// Appends one frame of a frame file: the length, then the bytes.
void AppendFrame(std::string& out, const void* data, std::size_t size);

/// Reads a frame file one frame at a time, without holding more of it than one frame. A file
/// that ends inside a frame (a writer cut off mid-write, a power loss) gives every frame before
/// the cut; Next may be called again once the file has grown, as a follower does.
class TFrameFileReader {
public:
    /// Opens the file; Error() tells why when it cannot be read.
    explicit TFrameFileReader(const std::string& path);
    ~TFrameFileReader();
    TFrameFileReader(const TFrameFileReader&) = delete;
    TFrameFileReader& operator=(const TFrameFileReader&) = delete;

    /// The next frame's bytes into frame; false at the end of the file, at a cut last frame or
    /// on an error.
    bool Next(std::vector<std::uint8_t>& frame);
    /// Why reading stopped before the end ("cannot open ...", "the file ends inside a frame
    /// at byte N", a damaged length); empty when it did not.
    std::string Error() const;
    /// The last Next stopped at a cut frame (the bytes after Position() are not yet a frame).
    bool Truncated() const { return FTruncated; }
    /// Bytes read so far (the position of the next frame).
    std::uint64_t Position() const { return FPosition; }
    /// The open file's identity (see FileIdentity); 0 when none is open.
    std::uint64_t Identity() const;

    /// Frames longer than this are taken as a damaged length.
    static constexpr std::uint32_t MaxFrame = MaxFrameBytes;

private:
    bool Cut();

    std::FILE* FFile = nullptr;
    std::string FError;
    bool FTruncated = false;
    std::uint64_t FPosition = 0;
};

/// Where the frame chain of a file ends: the bytes of whole frames from the start, and whether
/// the file starts as a frame file at all (an empty file does).
struct TFrameChainEnd {
    std::uint64_t WholeBytes = 0; ///< up to the end of the last whole frame
    std::uint64_t FileBytes = 0;  ///< the file's size
    bool IsFrameFile = true;      ///< false: its first frame is no message or its length absurd
    int Error = 0;                ///< errno when the file could not be read: nothing is known
};
/// Walks the lengths of a file open for reading from its start (a frame file or not, the caller decides
/// what to do); messages start with the marker "KXRL".
TFrameChainEnd FindFrameChainEnd(int AFd);

} // namespace vantrel
