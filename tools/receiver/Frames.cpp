#include "tools/receiver/Frames.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vantrel::receiver {

std::int64_t TByteViewStream::Read(void* buffer, std::int64_t count) {
    const std::int64_t n = std::min(std::max<std::int64_t>(count, 0), FSize - FPosition);
    if (n <= 0) return 0;
    std::memcpy(buffer, FData + FPosition, static_cast<std::size_t>(n));
    FPosition += n;
    return n;
}

std::int64_t TByteViewStream::Seek(std::int64_t offset, TSeekOrigin origin) {
    const std::int64_t base = origin == TSeekOrigin::soBeginning ? 0
                              : origin == TSeekOrigin::soCurrent ? FPosition
                                                                 : FSize;
    FPosition = std::clamp<std::int64_t>(base + offset, 0, FSize);
    return FPosition;
}

void TByteViewStream::SetSize(std::int64_t) { throw EStreamError("Stream size cannot be changed"); }

void AppendFrame(std::string& out, const void* data, std::size_t size) {
    const auto n = static_cast<std::uint32_t>(size);
    const char head[4] = {static_cast<char>(n), static_cast<char>(n >> 8),
                          static_cast<char>(n >> 16), static_cast<char>(n >> 24)};
    out.append(head, 4).append(static_cast<const char*>(data), size);
}

TFrameFileReader::TFrameFileReader(const std::string& path)
    : FFile(std::fopen(path.c_str(), "rbe")) {
    if (!FFile) FError = "cannot open " + path + ": " + std::strerror(errno);
}

TFrameFileReader::~TFrameFileReader() {
    if (FFile) std::fclose(FFile);
}

bool TFrameFileReader::Next(std::vector<std::uint8_t>& frame) {
    if (!FFile || !FError.empty()) return false;
    std::uint8_t head[4];
    const std::size_t got = std::fread(head, 1, 4, FFile);
    if (got == 0 && std::feof(FFile)) return false;
    if (got < 4) {
        FError = std::ferror(FFile)
                     ? std::string("read error: ") + std::strerror(errno)
                     : "the file ends inside a frame at byte " + std::to_string(FPosition);
        return false;
    }
    const std::uint32_t size =
        head[0] | (head[1] << 8) | (head[2] << 16) | (static_cast<std::uint32_t>(head[3]) << 24);
    if (size > MaxFrame) {
        FError = "a frame at byte " + std::to_string(FPosition) + " claims " +
                 std::to_string(size) + " bytes: not a frame file, or a damaged one";
        return false;
    }
    frame.resize(size);
    if (size > 0 && std::fread(frame.data(), 1, size, FFile) != size) {
        FError = std::ferror(FFile)
                     ? std::string("read error: ") + std::strerror(errno)
                     : "the file ends inside a frame at byte " + std::to_string(FPosition);
        return false;
    }
    FPosition += 4 + static_cast<std::uint64_t>(size);
    return true;
}

} // namespace vantrel::receiver
