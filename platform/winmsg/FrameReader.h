#pragma once
// The receiving side of the window-message wire format, apart from any socket: the bytes of
// one connection go in, its greeting, its frames and the first error in them come out.
//
// A connection opens with a greeting: "KXRH", flags, class length, name length (32-bit
// little-endian each), then the class and the name in UTF-8. Every frame after it is "KXRW",
// message id, wParam, dwData, cbData, then cbData bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

namespace wire {
inline constexpr std::uint32_t DataMagic = 0x5752584B;  // "KXRW"
inline constexpr std::uint32_t HelloMagic = 0x4852584B; // "KXRH"
/// Greeting flag: the name alone selects the window, whatever its class.
inline constexpr std::uint32_t HelloAnyClass = 1;
inline constexpr std::size_t DataHead = 20;
inline constexpr std::size_t HelloHead = 16;
/// Longest class or name a greeting may carry.
inline constexpr std::uint32_t MaxHelloText = 64 * 1024;

inline std::uint32_t Load32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void Store32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}
/// Writes the DataHead bytes that go before the ACbData bytes of a frame of message AMsg.
inline void StoreDataHead(std::uint8_t* AHead, std::uint32_t AMsg, std::uint32_t ADwData,
                          std::uint32_t ACbData) {
    Store32(AHead, DataMagic);
    Store32(AHead + 4, AMsg);
    Store32(AHead + 8, 0);
    Store32(AHead + 12, ADwData);
    Store32(AHead + 16, ACbData);
}
/// Appends the greeting for the window of this class and name (UTF-8) to AOut, a container of
/// bytes (std::string, std::vector<std::uint8_t>).
template <class Bytes>
void AppendHello(Bytes& AOut, std::string_view AClass, std::string_view AName, bool AAnyClass) {
    std::uint8_t head[HelloHead];
    Store32(head, HelloMagic);
    Store32(head + 4, AAnyClass ? HelloAnyClass : 0);
    Store32(head + 8, static_cast<std::uint32_t>(AClass.size()));
    Store32(head + 12, static_cast<std::uint32_t>(AName.size()));
    AOut.insert(AOut.end(), head, head + HelloHead);
    AOut.insert(AOut.end(), AClass.begin(), AClass.end());
    AOut.insert(AOut.end(), AName.begin(), AName.end());
}
} // namespace wire

/// Splits the byte stream of one connection into its greeting and its frames. Bytes may come
/// in pieces of any size; what Next() yields does not depend on how they were cut.
class TFrameReader {
public:
    enum TKind {
        fkNeedMore, ///< no complete item yet
        fkGreeting, ///< the greeting: Class, Name, AnyClass
        fkFrame,    ///< a frame: Msg, WParam, DwData, Data
        fkError,    ///< the stream is broken: Error; every later Next() gives it again
    };
    /// One item. Class, Name and Data point into the reader and stay valid until the next
    /// call of Next(), Space() or Feed().
    struct TItem {
        TKind Kind = fkNeedMore;
        std::string_view Class;
        std::string_view Name;
        bool AnyClass = false;
        std::uint32_t Msg = 0;
        std::uint32_t WParam = 0;
        std::uint32_t DwData = 0;
        std::span<const std::uint8_t> Data;
        std::string Error;
    };

    /// Frames whose cbData is over AMaxFrame are an error.
    explicit TFrameReader(std::uint32_t AMaxFrame) : FMaxFrame(AMaxFrame) {}

    /// Room for at least AMinimum more bytes at the end of the unread ones; write into it and
    /// call Received with the count written.
    std::span<std::uint8_t> Space(std::size_t AMinimum);
    void Received(std::size_t ACount) { FEnd += ACount; }
    /// Copies bytes in (Space and Received in one).
    void Feed(const void* AData, std::size_t ACount);

    /// The next complete item, in stream order.
    TItem Next();
    /// What it means that the stream ends here: an error when it ends inside a greeting or a
    /// frame, fkNeedMore when it ends between them.
    TItem Finish() const;
    /// Bytes received and not yet taken by Next().
    std::size_t Unread() const { return FEnd - FStart; }
    /// Bytes the reader holds storage for.
    std::size_t Capacity() const { return FSize; }
    /// By how much Space(AMinimum) would grow the storage now.
    std::size_t Growth(std::size_t AMinimum) const;
    /// How much to read next: AChunk, or the rest of the frame in progress when that is less.
    std::size_t Wants(std::size_t AChunk) const;
    /// Whether the greeting has come.
    bool Greeted() const { return FGreeted; }

private:
    TItem Fail(std::string AWhy);
    void Compact();
    std::size_t Wanted(std::size_t AMinimum) const;
    std::size_t FrameInProgress() const;

    std::uint32_t FMaxFrame;
    bool FGreeted = false;
    std::string FError;
    std::unique_ptr<std::uint8_t[]> FIn; // FSize bytes, of which [FStart, FEnd) are unread
    std::size_t FSize = 0;
    std::size_t FStart = 0;
    std::size_t FEnd = 0;
};

} // namespace vantrel
