#include "tools/receiver/Frames.h"

#include <algorithm>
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

} // namespace vantrel::receiver
