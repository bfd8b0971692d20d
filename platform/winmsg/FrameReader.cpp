#include "platform/winmsg/FrameReader.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

using namespace wire;

void TFrameReader::Compact() {
    if (FStart == 0) return;
    std::memmove(FIn.data(), FIn.data() + FStart, FEnd - FStart);
    FEnd -= FStart;
    FStart = 0;
    // A large frame's storage is not kept for a connection that has gone quiet.
    if (FEnd == 0 && FIn.size() > (4u << 20)) FIn = {};
}

// The storage Space(AMinimum) needs once the unread bytes are moved to the front: a frame whose
// head has come gets room for exactly its size, so that a big frame takes no more than itself.
std::size_t TFrameReader::Wanted(std::size_t AMinimum) const {
    const std::size_t unread = FEnd - FStart;
    if (FIn.size() - unread >= AMinimum) return FIn.size();
    std::size_t want = std::max(FIn.size() * 2, unread + AMinimum);
    if (FGreeted && FError.empty() && unread >= DataHead && Load32(FIn.data() + FStart) == DataMagic) {
        const std::uint32_t size = Load32(FIn.data() + FStart + 16);
        if (size <= FMaxFrame) want = std::max(unread + AMinimum, std::min(want, DataHead + std::size_t{size}));
    }
    return std::max(want, FIn.size());
}

std::size_t TFrameReader::Growth(std::size_t AMinimum) const { return Wanted(AMinimum) - FIn.size(); }

std::span<std::uint8_t> TFrameReader::Space(std::size_t AMinimum) {
    Compact();
    if (FIn.size() - FEnd < AMinimum) FIn.resize(Wanted(AMinimum));
    return {FIn.data() + FEnd, FIn.size() - FEnd};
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
    const std::uint8_t* p = FIn.data() + FStart;
    const std::size_t avail = FEnd - FStart;
    if (avail >= 4) {
        const std::uint32_t magic = Load32(p);
        if (!FGreeted) {
            if (magic != HelloMagic) return Fail("bad frame: a connection did not open with a greeting");
            if (avail >= HelloHead) {
                const std::uint32_t flags = Load32(p + 4), cl = Load32(p + 8), nl = Load32(p + 12);
                if (cl > MaxHelloText || nl > MaxHelloText) return Fail("bad frame: oversized greeting");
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
                    return Fail("bad frame: " + std::to_string(size) + " bytes is over the limit of " +
                                std::to_string(FMaxFrame));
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
        item.Error = "bad frame: the sender closed the connection inside a frame (" + std::to_string(FEnd - FStart) +
                     " bytes)";
    }
    return item;
}

} // namespace vantrel
