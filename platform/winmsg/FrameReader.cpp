#include "platform/winmsg/FrameReader.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

using namespace wire;

void TFrameReader::Compact() {
    if (FStart == 0) return;
    std::memmove(FIn.get(), FIn.get() + FStart, FEnd - FStart);
    FEnd -= FStart;
    FStart = 0;
    // A large frame's storage is not kept for a connection that has gone quiet.
    if (FEnd == 0 && FSize > (4u << 20)) {
        FIn.reset();
        FSize = 0;
    }
}

// The size of the frame whose head has come and whose bytes have not all come yet; 0 when
// there is none.
std::size_t TFrameReader::FrameInProgress() const {
    const std::size_t unread = FEnd - FStart;
    if (!FGreeted || !FError.empty() || unread < DataHead ||
        Load32(FIn.get() + FStart) != DataMagic)
        return 0;
    const std::uint32_t size = Load32(FIn.get() + FStart + 16);
    return size <= FMaxFrame && DataHead + size > unread ? DataHead + size : 0;
}

std::size_t TFrameReader::Wants(std::size_t AChunk) const {
    const std::size_t frame = FrameInProgress();
    return frame ? std::min(AChunk, frame - (FEnd - FStart)) : AChunk;
}

// The storage Space(AMinimum) needs once the unread bytes are moved to the front: a frame whose
// head has come gets room for exactly its size at once, so that a big frame takes no more than
// itself and is not copied while it grows.
std::size_t TFrameReader::Wanted(std::size_t AMinimum) const {
    const std::size_t unread = FEnd - FStart;
    if (FSize - unread >= AMinimum) return FSize;
    std::size_t want = std::max(FSize * 2, unread + AMinimum);
    if (const std::size_t frame = FrameInProgress()) want = std::max(unread + AMinimum, frame);
    return std::max(want, FSize);
}

std::size_t TFrameReader::Growth(std::size_t AMinimum) const { return Wanted(AMinimum) - FSize; }

std::span<std::uint8_t> TFrameReader::Space(std::size_t AMinimum) {
    Compact();
    if (FSize - FEnd < AMinimum) {
        // Not zeroed: the pages of a big frame are touched only as its bytes come.
        const std::size_t size = Wanted(AMinimum);
        auto grown = std::make_unique_for_overwrite<std::uint8_t[]>(size);
        if (FEnd > 0) std::memcpy(grown.get(), FIn.get(), FEnd);
        FIn = std::move(grown);
        FSize = size;
    }
    return {FIn.get() + FEnd, FSize - FEnd};
}

void TFrameReader::Feed(const void* AData, std::size_t ACount) {
    if (ACount == 0) return;
    std::memcpy(Space(ACount).data(), AData, ACount);
    Received(ACount);
}

TFrameReader::TItem TFrameReader::Fail(std::string AWhy) {
    FError = std::move(AWhy);
    TItem item;
    item.Kind = fkError;
    item.Error = FError;
    return item;
}

TFrameReader::TItem TFrameReader::Next() {
    TItem item;
    if (!FError.empty()) {
        item.Kind = fkError;
        item.Error = FError;
        return item;
    }
    const std::uint8_t* p = FIn.get() + FStart;
    const std::size_t avail = FEnd - FStart;
    if (avail >= 4) {
        const std::uint32_t magic = Load32(p);
        if (!FGreeted) {
            if (magic != HelloMagic)
                return Fail("bad frame: a connection did not open with a greeting");
            if (avail >= HelloHead) {
                const std::uint32_t flags = Load32(p + 4), cl = Load32(p + 8), nl = Load32(p + 12);
                if (cl > MaxHelloText || nl > MaxHelloText)
                    return Fail("bad frame: oversized greeting");
                if (avail >= HelloHead + cl + nl) {
                    item.Kind = fkGreeting;
                    item.Class = {reinterpret_cast<const char*>(p + HelloHead), cl};
                    item.Name = {reinterpret_cast<const char*>(p + HelloHead + cl), nl};
                    item.AnyClass = (flags & HelloAnyClass) != 0;
                    FGreeted = true;
                    FStart += HelloHead + cl + nl;
                    return item;
                }
            }
        } else {
            if (magic != DataMagic)
                return Fail("bad frame: wrong magic, " + std::to_string(avail) + " bytes dropped");
            if (avail >= DataHead) {
                const std::uint32_t size = Load32(p + 16);
                if (size > FMaxFrame)
                    return Fail("bad frame: " + std::to_string(size) +
                                " bytes is over the limit of " + std::to_string(FMaxFrame));
                if (avail >= DataHead + size) {
                    item.Kind = fkFrame;
                    item.Msg = Load32(p + 4);
                    item.WParam = Load32(p + 8);
                    item.DwData = Load32(p + 12);
                    item.Data = {p + DataHead, size};
                    FStart += DataHead + size;
                    return item;
                }
            }
        }
    }
    Compact();
    return item;
}

TFrameReader::TItem TFrameReader::Finish() const {
    TItem item;
    if (!FError.empty()) {
        item.Kind = fkError;
        item.Error = FError;
    } else if (FEnd > FStart) {
        item.Kind = fkError;
        item.Error = "bad frame: the sender closed the connection inside a frame (" +
                     std::to_string(FEnd - FStart) + " bytes)";
    }
    return item;
}

} // namespace vantrel
