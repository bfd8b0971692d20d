/*
 * Encodes and decodes the 4-byte little-endian frame heads and reads frame files two ways.
 * TFrameFileReader streams frames through stdio, keeping FPosition at the head of the next unread
 * frame so that a cut frame can be read again once the file has grown. FindFrameChainEnd reads
 * only the heads with ReadAt to find where the whole frames end. Once FError is set the reader
 * stays stopped: Next returns false from then on.
 */
#include "platform/system/FrameFile.h"

#include <cerrno>
#include <cstring>

#include "platform/system/PrivateFile.h"

namespace vantrel {
std::uint32_t FrameLength(const void* head) {
    const auto* b = static_cast<const std::uint8_t*>(head);
    // Byte 3 is widened before the shift by 24 so that its high bit cannot land in an int's sign:
    // the head 10 00 00 00 gives 16.
    return b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
}

void SetFrameLength(void* head, std::uint32_t size) {
    auto* b = static_cast<std::uint8_t*>(head);
    // Low byte first: 300 is written as 2C 01 00 00.
    for (std::size_t i = 0; i < FrameHeadSize; ++i) b[i] = static_cast<std::uint8_t>(size >> (8 * i));
}

void AppendFrame(std::string& out, const void* data, std::size_t size) {
    char head[FrameHeadSize];
    SetFrameLength(head, static_cast<std::uint32_t>(size));
    out.append(head, FrameHeadSize).append(static_cast<const char*>(data), size);
}

TFrameFileReader::TFrameFileReader(const std::string& path)
    : FFile(std::fopen(path.c_str(), "rbe")) {
    if (!FFile) FError = "cannot open " + path + ": " + std::strerror(errno);
}

TFrameFileReader::~TFrameFileReader() {
    if (FFile) std::fclose(FFile);
}

std::string TFrameFileReader::Error() const {
    // An open or read failure comes first; the cut-frame message is given only when the last Next
    // stopped at a cut.
    if (!FError.empty() || !FTruncated) return FError;
    return "the file ends inside a frame at byte " + std::to_string(FPosition);
}

std::uint64_t TFrameFileReader::Identity() const { return FFile ? FileIdentity(FFile) : 0; }

// The frame at FPosition is not whole (yet): the next Next starts on it again.
bool TFrameFileReader::Cut() {
    // A real read error is final; only an end of file inside a frame counts as a cut.
    if (std::ferror(FFile)) {
        FError = std::string("read error: ") + std::strerror(errno);
        return false;
    }
    FTruncated = true;
    // Clears the end-of-file flag and seeks back to FPosition so that the partly read frame is
    // read again from its head.
    std::clearerr(FFile);
    if (std::fseek(FFile, static_cast<long>(FPosition), SEEK_SET) != 0)
        FError = std::string("read error: ") + std::strerror(errno);
    return false;
}

bool TFrameFileReader::Next(std::vector<std::uint8_t>& frame) {
    if (!FFile || !FError.empty()) return false;
    FTruncated = false;
    std::clearerr(FFile); // a follower reads on past an earlier end
    std::uint8_t head[FrameHeadSize];
    const std::size_t got = std::fread(head, 1, FrameHeadSize, FFile);
    // Not a single byte at the end of file is a clean end, not a cut, so Truncated stays false.
    if (got == 0 && std::feof(FFile)) return false;
    if (got < FrameHeadSize) return Cut();
    const std::uint32_t size = FrameLength(head);
    // A length over MaxFrame is taken as damage and stops reading for good, as no later head could
    // be found.
    if (size > MaxFrame) {
        FError = "a frame at byte " + std::to_string(FPosition) + " claims " +
                 std::to_string(size) + " bytes: not a frame file, or a damaged one";
        return false;
    }
    frame.resize(size);
    if (size > 0 && std::fread(frame.data(), 1, size, FFile) != size) return Cut();
    // Moves on only after a whole frame: from 0, a 10-byte frame puts FPosition at 14.
    FPosition += FrameHeadSize + static_cast<std::uint64_t>(size);
    return true;
}

TFrameChainEnd FindFrameChainEnd(int AFd) {
    TFrameChainEnd end;
    end.FileBytes = FileSize(AFd);
    std::uint64_t at = 0;
    for (;;) {
        std::uint8_t head[FrameHeadSize + 4];
        // The first frame also shows whether this is a frame file: a message starts "KXRL".
        const std::size_t want = at == 0 ? sizeof head : FrameHeadSize;
        // Never reads past the end: a file shorter than 8 bytes gives WholeBytes 0, and an empty
        // file stays a frame file.
        if (at + want > end.FileBytes) break; // a cut frame
        if ((end.Error = ReadAt(AFd, at, head, want)) != 0) break;
        const std::uint32_t size = FrameLength(head);
        if (at == 0 && std::memcmp(head + FrameHeadSize, "KXRL", 4) != 0) {
            end.IsFrameFile = false;
            break;
        }
        if (size > TFrameFileReader::MaxFrame) {
            // An absurd length on the first frame means no frame file at all; later, the chain
            // just ends at the previous whole frame.
            end.IsFrameFile = at != 0;
            break;
        }
        const std::uint64_t next = at + FrameHeadSize + size;
        // A body running past the file's end is a cut frame: with 100 bytes and a frame at 90
        // claiming 20, WholeBytes is 90.
        if (next > end.FileBytes) break;
        at = next;
    }
    end.WholeBytes = at;
    return end;
}

} // namespace vantrel
