#pragma once
// The viewer's history: every message held as its frame bytes exactly as received plus a small
// fixed-size row of the fields the log view shows and filters on, so that a million messages
// fit in little memory and are filtered in one pass.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <vantrel/log/core/KXRLogMessage.h>
#include "tools/receiver/MessageRole.h"

namespace vantrel::viewer {

/// Where a message came from; shared by all messages of a session from one source.
struct TOrigin {
    std::string Session, Computer, User, App;
    std::string Source; ///< LiveSource, or the path of the file the message was read from
    bool operator==(const TOrigin&) const = default;
};
struct TOriginHash {
    std::size_t operator()(const TOrigin& o) const;
};
/// Origins numbered in the order first seen, so that a flood of new ones costs no search.
using TOriginIndex = std::unordered_map<TOrigin, std::uint32_t, TOriginHash>;

/// The fields of one message that the log view shows and filters on; the texts (title, source
/// location) are read from the frame where they are, never copied out of it.
struct TRow {
    /// Where the frame bytes are.
    std::uint32_t Chunk = 0;
    std::uint32_t Offset = 0;
    std::uint32_t FrameSize = 0;
    /// Where the title is in the frame, and its bytes in UTF-8 (up to any ill-formed UTF-8
    /// the sender put in it).
    std::uint32_t TitleAt = 0;
    std::uint32_t TitleSize = 0;
    std::uint8_t Type = 0;
    std::uint8_t Subtype = 0; ///< index into KXRLogSubtypes; NoSubtype for an unknown GUID
    std::uint16_t Depth = 0;  ///< enter/leave nesting of the sending thread
    double Sent = 0;     ///< TDateTime
    double Received = 0; ///< TDateTime
    /// Where the row goes among those of other sources: the latest time sent of its source so
    /// far (a TDateTime), so that the rows of one source stay in the order they came.
    double Order = 0;
    std::uint32_t Level = 0;
    std::uint32_t ProcessId = 0;
    std::uint32_t ThreadId = 0;
    std::uint32_t Origin = 0; ///< index into the origins
};
// A million of them are held: no byte of padding.
static_assert(sizeof(TRow) == 64);

/// The title, in UTF-8, of a row whose frame is at `frame`.
inline std::string_view TitleIn(const std::uint8_t* frame, const TRow& r) {
    return {reinterpret_cast<const char*>(frame) + r.TitleAt, r.TitleSize};
}

inline constexpr std::uint8_t NoSubtype = 0xFF;

/// Messages decoded on the receiving side, waiting to be added to the store.
struct TBatch {
    std::vector<TRow> Rows; ///< Chunk unused, Offset into Bytes
    std::vector<std::uint8_t> Bytes;
    std::vector<TOrigin> Origins; ///< Row.Origin indexes these
    std::size_t BadFrames = 0;
    std::string LastError; ///< of the last bad frame

    /// Bytes a batch is filled to before it is handed on: rows address the bytes with 32-bit
    /// offsets, and one more frame of any size a receiver takes (256 MiB) still fits.
    static constexpr std::size_t FullBytes = 64u << 20;
    /// Origins a batch is filled to: the window merges a batch at one time, and a new origin
    /// costs it far more than a row (a flood of messages each of a new session).
    static constexpr std::size_t FullOrigins = 2000;

    bool Empty() const { return Rows.empty() && BadFrames == 0; }
    bool Full() const { return Bytes.size() >= FullBytes || Origins.size() >= FullOrigins; }
    /// The title of one of the batch's rows.
    std::string_view Title(const TRow& r) const { return TitleIn(Bytes.data() + r.Offset, r); }
};

/// The source of the messages received by the window.
inline constexpr std::string_view LiveSource = "live";

/// Decodes frames into a batch. One per source of frames; not thread-safe.
class TDecoder {
public:
    /// Decodes the messages of a source (LiveSource, or a file's path).
    explicit TDecoder(std::string_view source = LiveSource) : FSource(source) {}
    /// Adds the frame as a row, received at the given time (none: the time the frame carries);
    /// a frame that is no message counts as a bad frame with its reason.
    void Add(TBatch& batch, const std::uint8_t* data, std::size_t size,
             std::optional<TDateTime> received);

private:
    // The origin of the last message, in UTF-8: a session sends the same one.
    std::string FSource;
    TOrigin FLast;
    std::size_t FLastIndex = 0;
    TOriginIndex FIndex; // of the batch's origins
    double FLatestSent = 0;
    // The subtype GUID of the last message as sent, and its index: a session sends few.
    std::uint8_t FLastSubtype[16] = {};
    std::uint8_t FLastSubtypeIndex = NoSubtype;
    bool FSubtypeKnown = false;
};

using receiver::TMessageRole;
/// The role of a held message; Plain for one of an unknown subtype.
TMessageRole RoleOf(const TRow& row, std::string_view title);

/// Which rows are shown. Empty optionals match everything.
struct TFilter {
    std::uint32_t MinLevel = 0;
    std::optional<std::string> Session;
    std::optional<std::string> App;
    std::optional<std::string> Source;
    std::optional<std::uint32_t> ProcessId;
    std::optional<std::uint32_t> ThreadId;
    std::optional<std::uint8_t> Type;
    std::optional<std::uint8_t> Subtype;
    std::string Text; ///< found in the title, ignoring the case of ASCII letters
    std::optional<double> SentFrom, SentTo; ///< TDateTime range of the time sent, ends included
    /// When set, a row must also satisfy it (Find's "Show only matching").
    std::function<bool(const TRow&)> Only;
};

/// The held messages. Rows are numbered from 0 in the order they came. Used on one thread at a
/// time, for reading too (Row keeps where it last looked).
class TMessageStore {
public:
    /// Appends the rows of a batch (their Depth as given) and returns the index of the first.
    /// The batch's rows and bytes are taken over, not copied: the memory was filled where the
    /// batch was made, off the window's thread.
    std::size_t Append(TBatch& batch);
    /// Forgets every message.
    void Clear();

    std::size_t Size() const { return FSize; }
    const TRow& Row(std::size_t i) const;
    /// The frame exactly as received.
    std::span<const std::uint8_t> Frame(const TRow& r) const {
        return {FChunks[r.Chunk].Bytes.data() + r.Offset, r.FrameSize};
    }
    /// The title in UTF-8.
    std::string_view Title(const TRow& r) const { return TitleIn(Frame(r).data(), r); }
    /// "file:line" of the call that sent the message; empty when it carries none.
    std::string Location(const TRow& r) const;
    /// The function of the call that sent the message; empty when it carries no location.
    std::string_view Function(const TRow& r) const;
    /// The background colour as sent: 0 none, top bit set for a system colour.
    std::uint32_t Color(const TRow& r) const;
    const TOrigin& Origin(const TRow& r) const { return *FOrigins[r.Origin]; }
    /// Every origin seen, in the order first seen.
    const std::vector<const TOrigin*>& Origins() const { return FOrigins; }
    /// The message of a row decoded again from its frame, with the time it was received.
    std::unique_ptr<TKXRLogMessage> Message(const TRow& r) const;
    /// Bytes of frames held.
    std::uint64_t Bytes() const { return FBytes; }

    /// The held messages of every source but one, as batches in order, to be merged again.
    std::vector<TBatch> Without(std::string_view source) const;

    /// The Order of each of the rows given (indexes in ascending order) with its index,
    /// appended to out.
    void OrderOf(std::span<const std::uint32_t> rows,
                 std::vector<std::pair<double, std::uint32_t>>& out) const;

    /// Indexes of the rows from `from` on that the filter lets through, appended to out.
    void Filter(const TFilter& filter, std::size_t from, std::vector<std::uint32_t>& out) const;

    /// The frames of the rows given (all rows when null) in the frame-file form.
    bool Save(const std::string& path, const std::vector<std::uint32_t>* rows,
              std::string& error) const;

private:
    // The rows and bytes of each batch taken over, the rows numbered from First on.
    struct TChunk {
        std::size_t First;
        std::vector<TRow> Rows;
        std::vector<std::uint8_t> Bytes;
    };
    std::vector<TChunk> FChunks;
    mutable std::size_t FLastChunk = 0; // of the row last asked for
    std::size_t FSize = 0;
    TOriginIndex FOriginIndex;
    std::vector<const TOrigin*> FOrigins; // the index's keys, in the order first seen
    std::uint64_t FBytes = 0;
    std::vector<std::uint32_t> FOriginMap; // batch origin -> store origin, reused
};

/// Writes bytes as the file at path, made new and private (OpenPrivateFile); false
/// with "cannot write PATH: why" set.
bool WritePrivateFile(const std::string& path, std::string_view bytes, std::string& error);

/// The lower-case letter of an ASCII upper-case one; any other byte as it is.
inline char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

/// The index of a subtype GUID in KXRLogSubtypes; NoSubtype when unknown.
std::uint8_t SubtypeIndex(const TGUID& guid);

} // namespace vantrel::viewer
