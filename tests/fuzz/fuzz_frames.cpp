// The bytes a receiving window reads from one sender connection.
#include <string>
#include <vector>

#include "fuzz/FuzzInput.h"
#include "fuzz/FuzzTargets.h"
#include "platform/winmsg/FrameReader.h"

namespace vantrel::fuzz {
namespace {

// One item as text, for comparing. Error texts count the bytes at hand, which depend on the
// cuts, so only the fact of an error is kept.
std::string Describe(const TFrameReader::TItem& item) {
    switch (item.Kind) {
    case TFrameReader::fkGreeting:
        return "greeting " + std::to_string(item.AnyClass) + " " + std::string(item.Class) + "/" +
               std::string(item.Name);
    case TFrameReader::fkFrame:
        return "frame " + std::to_string(item.Msg) + " " + std::to_string(item.WParam) + " " +
               std::to_string(item.DwData) + " " + std::string(item.Data.begin(), item.Data.end());
    case TFrameReader::fkError: return "error";
    default: return "need more";
    }
}

// Takes every item the reader has; true when it broke down.
bool Drain(TFrameReader& reader, std::vector<std::string>& items) {
    for (;;) {
        const TFrameReader::TItem item = reader.Next();
        if (item.Kind == TFrameReader::fkNeedMore) return false;
        items.push_back(Describe(item));
        if (item.Kind == TFrameReader::fkError) {
            Check(!item.Error.empty(), "an error says what is wrong");
            return true;
        }
    }
}

} // namespace

int FuzzFrames(const std::uint8_t* AData, std::size_t ASize) {
    if (ASize == 0) return 0;
    // The first byte sets the frame limit, so that small inputs reach the oversized frame.
    const std::uint32_t maxFrame = 1 + AData[0] * 64u;
    const std::uint8_t* data = AData + 1;
    const std::size_t size = ASize - 1;

    TFrameReader whole(maxFrame);
    whole.Feed(data, size);
    std::vector<std::string> wholeItems;
    if (!Drain(whole, wholeItems)) wholeItems.push_back(Describe(whole.Finish()));

    // The same bytes in pieces of 1 to 13 bytes, as a socket might hand them over.
    TFrameReader pieces(maxFrame);
    std::vector<std::string> pieceItems;
    bool broken = false;
    std::uint32_t seed = maxFrame;
    for (std::size_t at = 0; at < size && !broken;) {
        seed = seed * 1103515245u + 12345u;
        const std::size_t n = std::min<std::size_t>(1 + (seed >> 16) % 13, size - at);
        pieces.Feed(data + at, n);
        at += n;
        broken = Drain(pieces, pieceItems);
    }
    if (!broken) pieceItems.push_back(Describe(pieces.Finish()));
    Check(wholeItems == pieceItems, "the items do not depend on how the bytes are cut");
    return 0;
}

} // namespace vantrel::fuzz
