/*
 * Turns raw log frames into rows and keeps them in chunks, one per appended batch, with each chunk
 * holding its frames' bytes unchanged. TDecoder::Add reads a frame where it lies, notes its origin
 * and subtype, and records a row with offsets into the batch's bytes. TMessageStore::Append moves
 * a whole batch in as one chunk, translating the batch's origin indexes into store-wide ones.
 * Later reads of a row's location, function, colour or full message decode its stored frame again.
 * Filter, OrderOf, Without and Save each walk the chunks in store order.
 */
#include "tools/viewer/MessageStore.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/system/FrameFile.h"
#include "platform/system/PrivateFile.h"
#include "tools/receiver/Frames.h"

namespace vantrel::viewer {
namespace {

// One filter, prepared once for a pass over many rows.
class TMatcher {
public:
    // Each store origin is tested against the session, application and source filters once, so
    // each row then costs one lookup by its origin index.
    TMatcher(const TMessageStore& store, const TFilter& filter)
        : FStore(store), FFilter(filter), FOrigins(store.Origins().size()) {
        for (std::size_t i = 0; i < FOrigins.size(); ++i) {
            const TOrigin& o = *store.Origins()[i];
            FOrigins[i] = (!filter.Session || o.Session == *filter.Session) &&
                          (!filter.App || o.App == *filter.App) &&
                          (!filter.Source || o.Source == *filter.Source);
        }
        FNeedle.resize(filter.Text.size());
        std::transform(filter.Text.begin(), filter.Text.end(), FNeedle.begin(), LowerAscii);
    }

    bool operator()(const TRow& r) const {
        // r.Origin is a store-wide index here, as Append made it.
        if (r.Level < FFilter.MinLevel || !FOrigins[r.Origin]) return false;
        if (FFilter.ProcessId && r.ProcessId != *FFilter.ProcessId) return false;
        if (FFilter.ThreadId && r.ThreadId != *FFilter.ThreadId) return false;
        if (FFilter.Type && r.Type != *FFilter.Type) return false;
        if (FFilter.Subtype && r.Subtype != *FFilter.Subtype) return false;
        // Both bounds are inclusive: a row sent exactly at SentFrom or SentTo passes.
        if ((FFilter.SentFrom && r.Sent < *FFilter.SentFrom) ||
            (FFilter.SentTo && r.Sent > *FFilter.SentTo))
            return false;
        // An ASCII case-insensitive substring search: the needle was lowered once, and each title
        // byte is lowered as it is compared.
        if (!FNeedle.empty()) {
            const std::string_view title = FStore.Title(r);
            if (std::search(title.begin(), title.end(), FNeedle.begin(), FNeedle.end(),
                            [](char a, char b) { return LowerAscii(a) == b; }) == title.end())
                return false;
        }
        // The caller's own predicate, if any, is applied last, after all the cheaper tests.
        return !FFilter.Only || FFilter.Only(r);
    }

private:
    const TMessageStore& FStore;
    const TFilter& FFilter;
    std::vector<bool> FOrigins; // origin index -> session and application match
    std::string FNeedle;        // lower-case
};

} // namespace

// A linear search of KXRLogSubtypes; NoSubtype when the GUID is not listed.
std::uint8_t SubtypeIndex(const TGUID& guid) {
    for (std::size_t i = 0; i < std::size(KXRLogSubtypes); ++i)
        if (KXRLogSubtypes[i].GUID == guid) return static_cast<std::uint8_t>(i);
    return NoSubtype;
}

// Combines the hashes of all five parts, each step multiplying the previous value by 31.
std::size_t TOriginHash::operator()(const TOrigin& o) const {
    std::size_t h = 0;
    for (const std::string* part : {&o.Session, &o.Computer, &o.User, &o.App, &o.Source})
        h = h * 31 + std::hash<std::string>()(*part);
    return h;
}

// An unreadable frame adds no row: only the batch's bad-frame count and last error change.
void TDecoder::Add(TBatch& batch, const std::uint8_t* data, std::size_t size,
                   std::optional<TDateTime> received) {
    // Read where it is: nothing but the frame itself is copied.
    receiver::TFrameFields f;
    if (!receiver::ReadFrame(data, size, f)) {
        ++batch.BadFrames;
        batch.LastError = "a frame of " + std::to_string(size) +
                          " bytes is not a log message: Message read error";
        return;
    }
    // FLast keeps the previous message's origin, which is rebuilt only when one of its fields
    // differs or the batch has no origins yet. The source is this decoder's own, not read from the
    // frame.
    if (f.Session != FLast.Session || f.Computer != FLast.Computer || f.User != FLast.User ||
        f.App != FLast.App || batch.Origins.empty()) {
        FLast = {std::string(f.Session), std::string(f.Computer), std::string(f.User),
                 std::string(f.App), FSource};
        // One past the batch's origins, so the check below always looks the new origin up.
        FLastIndex = batch.Origins.size();
    }
    // The batch may have been handed on and started again since the last message; every
    // origin of a batch is added here, so that the index knows them all.
    if (FIndex.size() != batch.Origins.size()) {
        FIndex.clear();
        for (std::size_t i = 0; i < batch.Origins.size(); ++i)
            FIndex.emplace(batch.Origins[i], static_cast<std::uint32_t>(i));
    }
    // An origin already in the batch keeps its index. Only a new one is appended, and its index is
    // its position in Origins.
    if (FLastIndex >= batch.Origins.size() || !(batch.Origins[FLastIndex] == FLast)) {
        const auto [at, added] =
            FIndex.try_emplace(FLast, static_cast<std::uint32_t>(batch.Origins.size()));
        if (added) batch.Origins.push_back(FLast);
        FLastIndex = at->second;
    }
    // The subtype table is searched again only when the frame's raw subtype bytes differ from the
    // previous frame's.
    if (!FSubtypeKnown || std::memcmp(FLastSubtype, f.Subtype, sizeof FLastSubtype) != 0) {
        std::memcpy(FLastSubtype, f.Subtype, sizeof FLastSubtype);
        FLastSubtypeIndex = SubtypeIndex(TGUID::FromBytes(f.Subtype));
        FSubtypeKnown = true;
    }
    TRow& r = batch.Rows.emplace_back();
    // The frame is appended to batch.Bytes at the end of this method, so Offset is where it will
    // start. TitleAt is the title's offset within the frame, because f.Title points into data.
    r.Offset = static_cast<std::uint32_t>(batch.Bytes.size());
    r.FrameSize = static_cast<std::uint32_t>(size);
    r.TitleAt =
        static_cast<std::uint32_t>(reinterpret_cast<const std::uint8_t*>(f.Title.data()) - data);
    r.TitleSize = static_cast<std::uint32_t>(f.Title.size());
    r.Sent = f.Sent;
    // Times sent need not ascend even from one thread (clocks are adjusted, stamps are turned
    // into times late): a source's rows keep the order they came in.
    FLatestSent = std::max(FLatestSent, r.Sent);
    r.Order = FLatestSent;
    // The time the intake stamped is used when given; otherwise the time stored in the frame.
    r.Received = received.value_or(f.Received);
    r.Level = f.Level;
    r.ProcessId = f.ProcessId;
    r.ThreadId = f.ThreadId;
    r.Origin = static_cast<std::uint32_t>(FLastIndex);
    r.Type = f.Type;
    r.Subtype = FLastSubtypeIndex;
    batch.Bytes.insert(batch.Bytes.end(), data, data + size);
}

// A row whose subtype is not listed is always Plain.
TMessageRole RoleOf(const TRow& row, std::string_view title) {
    if (row.Subtype == NoSubtype) return TMessageRole::Plain;
    return receiver::RoleOf(row.Type, KXRLogSubtypes[row.Subtype].GUID, title);
}

// The batch's origins are merged even when it has no rows, in which case no chunk is added.
// FOrigins holds pointers to the index's own keys, and FOriginMap translates the batch's origin
// index to the store's. Returns the store index the batch's first row gets; the batch is left with
// its contents moved out.
std::size_t TMessageStore::Append(TBatch& batch) {
    FOriginMap.resize(batch.Origins.size());
    for (std::size_t i = 0; i < batch.Origins.size(); ++i) {
        // The batch's origins are taken over, not copied.
        const auto [at, added] = FOriginIndex.try_emplace(std::move(batch.Origins[i]),
                                                          static_cast<std::uint32_t>(FOrigins.size()));
        if (added) FOrigins.push_back(&at->first);
        FOriginMap[i] = at->second;
    }
    const std::size_t first = FSize;
    if (batch.Rows.empty()) return first;
    const auto chunk = static_cast<std::uint32_t>(FChunks.size());
    for (TRow& r : batch.Rows) {
        r.Chunk = chunk;
        r.Origin = FOriginMap[r.Origin];
    }
    FBytes += batch.Bytes.size();
    FSize += batch.Rows.size();
    FChunks.push_back({first, std::move(batch.Rows), std::move(batch.Bytes)});
    return first;
}

// The search finds the last chunk whose First is not after i. With chunks starting at 0, 100 and
// 250, i = 120 finds the chunk at 250, steps back to the one at 100, and returns its row 20.
const TRow& TMessageStore::Row(std::size_t i) const {
    // Rows are mostly asked for one after another: the chunk of the last one, or the next,
    // before a search.
    for (const std::size_t c : {FLastChunk, FLastChunk + 1})
        if (c < FChunks.size() && i >= FChunks[c].First &&
            i - FChunks[c].First < FChunks[c].Rows.size()) {
            FLastChunk = c;
            return FChunks[c].Rows[i - FChunks[c].First];
        }
    const auto chunk =
        std::upper_bound(FChunks.begin(), FChunks.end(), i,
                         [](std::size_t row, const TChunk& c) { return row < c.First; }) -
        1;
    FLastChunk = static_cast<std::size_t>(chunk - FChunks.begin());
    return chunk->Rows[i - chunk->First];
}

// Each call reads the frame again; the result is empty when the frame does not read or carries no
// location.
std::string TMessageStore::Location(const TRow& r) const {
    const auto frame = Frame(r);
    receiver::TFrameFields f;
    if (!receiver::ReadFrame(frame.data(), frame.size(), f) || !f.Located) return {};
    return std::string(f.File).append(":").append(std::to_string(f.Line));
}

// The view points into the chunk's stored bytes, so it lasts as long as the chunk does.
std::string_view TMessageStore::Function(const TRow& r) const {
    const auto frame = Frame(r);
    receiver::TFrameFields f;
    return receiver::ReadFrame(frame.data(), frame.size(), f) ? f.Function : std::string_view();
}

// 0 when the frame does not read, which the log model treats as no colour.
std::uint32_t TMessageStore::Color(const TRow& r) const {
    const auto frame = Frame(r);
    receiver::TFrameFields f;
    return receiver::ReadFrame(frame.data(), frame.size(), f) ? f.Color : 0;
}

std::unique_ptr<TKXRLogMessage> TMessageStore::Message(const TRow& r) const {
    auto m = std::make_unique<TKXRLogMessage>();
    const auto frame = Frame(r);
    // Decoded whole only now, when it is looked at.
    receiver::TByteViewStream in(frame.data(), frame.size());
    m->LoadFromStream(in);
    // The row's Received time, which may be the intake's stamp rather than the one stored in the
    // frame.
    m->SetDateTimeReceived(r.Received);
    return m;
}

// Drops every row and the chunks' memory but keeps the origins, so origin indexes stay valid for
// rows appended later.
void TMessageStore::Clear() {
    FChunks.clear();
    FChunks.shrink_to_fit();
    FSize = 0;
    FBytes = 0;
}

// Copies each chunk's rows that are not from the given source into a batch of its own, with their
// frame bytes and with origins renumbered from 0 within that batch. Chunks with no rows left are
// dropped, and the results can be passed to Append again.
std::vector<TBatch> TMessageStore::Without(std::string_view source) const {
    std::vector<TBatch> batches;
    for (const TChunk& chunk : FChunks) {
        TBatch batch;
        std::unordered_map<std::uint32_t, std::uint32_t> origins; // store's -> batch's
        for (const TRow& r : chunk.Rows) {
            const TOrigin& origin = *FOrigins[r.Origin];
            if (origin.Source == source) continue;
            const auto [at, added] =
                origins.try_emplace(r.Origin, static_cast<std::uint32_t>(batch.Origins.size()));
            if (added) batch.Origins.push_back(origin);
            TRow row = r;
            row.Offset = static_cast<std::uint32_t>(batch.Bytes.size());
            row.Origin = at->second;
            const std::uint8_t* bytes = chunk.Bytes.data() + r.Offset;
            batch.Bytes.insert(batch.Bytes.end(), bytes, bytes + r.FrameSize);
            batch.Rows.push_back(row);
        }
        if (!batch.Rows.empty()) batches.push_back(std::move(batch));
    }
    return batches;
}

// Rows must be in ascending order, since the chunk only moves forward. Pairs of (Order, store
// index) are appended to out, which is not cleared.
void TMessageStore::OrderOf(std::span<const std::uint32_t> rows,
                            std::vector<std::pair<double, std::uint32_t>>& out) const {
    if (rows.empty()) return;
    // Walked chunk by chunk, not looked up row by row.
    auto chunk = std::upper_bound(FChunks.begin(), FChunks.end(), rows.front(),
                                  [](std::size_t row, const TChunk& c) { return row < c.First; }) -
                 1;
    for (const std::uint32_t i : rows) {
        while (i >= chunk->First + chunk->Rows.size()) ++chunk;
        out.emplace_back(chunk->Rows[i - chunk->First].Order, i);
    }
}

// Starts in the chunk holding `from` and appends the indexes of matching rows to out in ascending
// order. A `from` past the last row adds nothing.
void TMessageStore::Filter(const TFilter& filter, std::size_t from,
                           std::vector<std::uint32_t>& out) const {
    const TMatcher match(*this, filter);
    auto chunk = std::upper_bound(FChunks.begin(), FChunks.end(), from,
                                  [](std::size_t row, const TChunk& c) { return row < c.First; });
    if (chunk != FChunks.begin()) --chunk;
    for (; chunk != FChunks.end(); ++chunk)
        for (std::size_t i = std::max(from, chunk->First) - chunk->First; i < chunk->Rows.size();
             ++i)
            if (match(chunk->Rows[i])) out.push_back(static_cast<std::uint32_t>(chunk->First + i));
}

namespace {

// Opens the file to write as WritePrivateFile does; -1 with the error set.
int OpenForSaving(const std::string& path, std::string& error) {
    std::string why;
    const int fd = OpenPrivateFile(path, TFileOpen::Replace, why);
    if (fd < 0) error = "cannot write " + path + ": " + why;
    return fd;
}

// Closes what OpenForSaving opened; false with the error set when a write or the close failed.
bool CloseSaved(int fd, int failure, const std::string& path, std::string& error) {
    // A failed close is reported only when no write failed before it; errno is read right after
    // the close.
    if (CloseFile(fd) != 0 && failure == 0) failure = errno;
    if (failure == 0) return true;
    error = "cannot write " + path + ": " + std::strerror(failure);
    return false;
}

} // namespace

// WriteFully's result is passed on as the failure code; 0 means every byte was written.
bool WritePrivateFile(const std::string& path, std::string_view bytes, std::string& error) {
    const int fd = OpenForSaving(path, error);
    return fd >= 0 &&
           CloseSaved(fd, WriteFully(fd, bytes.data(), bytes.size()), path, error);
}

// With rows null, every row is saved in store order; otherwise the listed store indexes in the
// given order. Frames are gathered in memory and written out in blocks of at least 1 MiB, stopping
// at the first failed write. The remainder is written and the file is closed in every case once it
// has been opened.
bool TMessageStore::Save(const std::string& path, const std::vector<std::uint32_t>* rows,
                         std::string& error) const {
    const int fd = OpenForSaving(path, error);
    if (fd < 0) return false;
    std::string block;
    int failure = 0;
    const std::size_t count = rows ? rows->size() : FSize;
    for (std::size_t i = 0; i < count && failure == 0; ++i) {
        const TRow& r = Row(rows ? (*rows)[i] : i);
        const auto frame = Frame(r);
        AppendFrame(block, frame.data(), frame.size());
        if (block.size() >= (1u << 20)) {
            failure = WriteFully(fd, block.data(), block.size());
            block.clear();
        }
    }
    if (failure == 0) failure = WriteFully(fd, block.data(), block.size());
    return CloseSaved(fd, failure, path, error);
}

} // namespace vantrel::viewer
