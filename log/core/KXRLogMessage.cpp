#include <vantrel/log/core/KXRLogMessage.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include <vantrel/platform/system/Clock.h>
#include "platform/system/Identity.h"
#include "platform/system/Stamp.h"
#include "platform/system/SysColors.h"
#include "platform/system/ThreadObject.h"

namespace vantrel {

std::string_view SubtypeName(const TGUID& guid) {
    for (const auto& s : KXRLogSubtypes)
        if (s.GUID == guid) return s.Name;
    return {};
}

void TKXRLogMessageSubtypeClass::SaveToStream(TStream& AStream) const {
    std::uint8_t b[16];
    FGUID.ToBytes(b);
    AStream.WriteBuffer(b, 16);
}

void TKXRLogMessageSubtypeClass::LoadFromStream(TStream& AStream) {
    std::uint8_t b[16];
    FGUID.ToBytes(b);
    AStream.Read(b, 16);
    FGUID = TGUID::FromBytes(b);
}

namespace {

// Built on first use and never destroyed: messages may be made before and after static
// initialization of this file.
const std::shared_ptr<const TKXRLogMessageOrigin>& NoOrigin() {
    static const auto* none =
        new std::shared_ptr<const TKXRLogMessageOrigin>(std::make_shared<TKXRLogMessageOrigin>());
    return *none;
}

// Messages are made on logging threads and freed on the delivery thread: each thread counts on
// a cache line of its own, so that counting never makes the two wait for each other.
struct alignas(64) TCountShard {
    std::atomic<long> Value{0};
};
TCountShard InstanceShards[16];

std::atomic<long>& MyShard() {
    thread_local std::atomic<long>& shard = InstanceShards[GetCurrentThreadId() % 16].Value;
    return shard;
}

} // namespace

TKXRLogMessage::TKXRLogMessage() : TKXRLogMessage(Now(), NoOrigin()) {}

TKXRLogMessage::TKXRLogMessage(TDateTime ASent, std::shared_ptr<const TKXRLogMessageOrigin> AOrigin)
    : FThreadId(GetCurrentThreadId()), FOrigin(std::move(AOrigin)), FDateTimeSent(ASent) {
    MyShard().fetch_add(1, std::memory_order_relaxed);
}

TKXRLogMessage::~TKXRLogMessage() { MyShard().fetch_sub(1, std::memory_order_relaxed); }

long TKXRLogMessage::InstanceCount() {
    long n = 0;
    for (const auto& shard : InstanceShards) n += shard.Value.load(std::memory_order_relaxed);
    return n;
}

namespace {

constexpr std::int64_t ChunkSize = 1 << 20;
constexpr char Marker[4] = {'K', 'X', 'R', 'L'};
// The fields of fixed size before the texts: marker, version, type, subtype, process, thread,
// both times, colour and level. What ends inside them is no message; the texts and the payload
// after them may be cut short (they are read as far as they go).
constexpr std::int64_t FixedHeader = 4 + 1 + 1 + 16 + 4 + 4 + 8 + 8 + 4 + 4;
// Opens the source location that may follow the payload.
constexpr char SourceMarker[4] = {'K', 'X', 'R', 'S'};

template <typename T> void Put(TStream& s, T v) { s.WriteBuffer(&v, sizeof v); }
// Fixed-size fields are read with plain transfers: a short stream leaves the field as it was.
template <typename T> void Get(TStream& s, T& v) { s.Read(&v, sizeof v); }

// Appends a text field to out: its UTF-8 length, then its UTF-8 bytes.
void AppendText(std::string& out, const UnicodeString& text) {
    const std::size_t at = out.size();
    out.append(sizeof(std::int32_t), '\0');
    AppendUtf16ToUtf8Strict(text.u16(), out);
    const auto size = static_cast<std::int32_t>(out.size() - at - sizeof(std::int32_t));
    std::memcpy(out.data() + at, &size, sizeof size);
}

void PutBytes(TStream& s, const std::string& bytes) {
    Put(s, static_cast<std::int32_t>(bytes.size()));
    s.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// A byte field of the source location; false when the stream ends inside it.
bool GetBytes(TStream& s, std::string& bytes) {
    std::int32_t count = -1;
    Get(s, count);
    if (count < 0 || count > s.Size() - s.Position()) return false;
    bytes.resize(static_cast<std::size_t>(count));
    return s.Read(bytes.data(), count) == count;
}

UnicodeString GetText(TStream& s) {
    std::int32_t count = 0;
    Get(s, count);
    if (count <= 0) return {};
    std::string bytes(
        static_cast<std::size_t>(std::min<std::int64_t>(count, s.Size() - s.Position())), '\0');
    if (s.Read(bytes.data(), static_cast<std::int64_t>(bytes.size())) != count) return {};
    return UnicodeString(Utf8ToUtf16Strict(bytes));
}

} // namespace

// The fixed fields, the five texts and the payload's size go in one piece: the delivery thread
// serialises message after message. The origin's four texts are the same message after message:
// the thread keeps them in UTF-8 for the origin it wrote last (held, so that no other origin
// takes its address).
void TKXRLogMessage::SaveToStream(TStream& AStream) const {
    struct TWritten {
        std::shared_ptr<const TKXRLogMessageOrigin> LastOrigin;
        std::string OriginTexts;
        std::string Piece;
    };
    TWritten& written = ThreadObject<TWritten>();
    auto& lastOrigin = written.LastOrigin;
    auto& originTexts = written.OriginTexts;
    auto& piece = written.Piece;
    auto& storage = const_cast<TMemoryStream&>(FStorage);
    const std::int64_t size = storage.Size();
    const auto put = [&](const void* p, std::size_t n) {
        piece.append(static_cast<const char*>(p), n);
    };
    try {
        const std::uint8_t version = 1, type = static_cast<std::uint8_t>(FMessageType);
        std::uint8_t subtype[16];
        FMessageSubType.AsGUID().ToBytes(subtype);
        const auto colour = ColorToRGB(FBackgroundColor);
        piece.clear();
        put(Marker, 4);
        put(&version, 1);
        put(&type, 1);
        put(subtype, 16);
        put(&FProcessId, sizeof FProcessId);
        put(&FThreadId, sizeof FThreadId);
        put(&FDateTimeSent, sizeof FDateTimeSent);
        put(&FDateTimeReceived, sizeof FDateTimeReceived);
        put(&colour, sizeof colour);
        put(&FLogLevel, sizeof FLogLevel);
    } catch (...) { throw EKXRLogException("Message write error"); }
    try {
        if (lastOrigin != FOrigin) {
            lastOrigin.reset();
            originTexts.clear();
            for (const UnicodeString* text : {&FOrigin->SessionName, &FOrigin->ComputerName,
                                              &FOrigin->UserName, &FOrigin->AppName})
                AppendText(originTexts, *text);
            lastOrigin = FOrigin;
        }
        piece += originTexts;
        AppendText(piece, FMessageTitle);
    } catch (...) {
        // Text fields that cannot be written are left out.
        piece.resize(static_cast<std::size_t>(FixedHeader));
    }
    try {
        const auto stored = static_cast<std::uint32_t>(size);
        put(&stored, sizeof stored);
        AStream.WriteBuffer(piece.data(), static_cast<std::int64_t>(piece.size()));
        for (std::int64_t at = 0; at < size; at += ChunkSize)
            AStream.WriteBuffer(storage.Memory() + at, std::min(ChunkSize, size - at));
        if (!FSourceLocation.File.empty()) {
            AStream.WriteBuffer(SourceMarker, 4);
            PutBytes(AStream, FSourceLocation.File);
            Put(AStream, FSourceLocation.Line);
            PutBytes(AStream, FSourceLocation.Function);
        }
    } catch (...) { throw EKXRLogException("Message write error"); }
}

void TKXRLogMessage::LoadFromStream(TStream& AStream) {
    try {
        if (AStream.Size() - AStream.Position() < FixedHeader)
            throw EKXRLogException("Message shorter than its fixed header");
        char marker[4] = {};
        AStream.Read(marker, 4);
        if (std::memcmp(marker, Marker, 4) != 0) throw EKXRLogException("Invalid message marker");
        std::uint8_t version = 0;
        Get(AStream, version);
        std::uint8_t type = FMessageType;
        Get(AStream, type);
        FMessageType = static_cast<TKXRLogMessageType>(type);
        FMessageSubType.LoadFromStream(AStream);
        Get(AStream, FProcessId);
        Get(AStream, FThreadId);
        Get(AStream, FDateTimeSent);
        Get(AStream, FDateTimeReceived);
        Get(AStream, FBackgroundColor);
        Get(AStream, FLogLevel);
        auto origin = std::make_shared<TKXRLogMessageOrigin>(*FOrigin);
        // Each text is assigned as it is read, so a later failure keeps the ones before it.
        FOrigin = origin;
        origin->SessionName = GetText(AStream);
        origin->ComputerName = GetText(AStream);
        origin->UserName = GetText(AStream);
        origin->AppName = GetText(AStream);
        FMessageTitle = GetText(AStream);
        std::int32_t size = 0;
        Get(AStream, size);
        if (size > 0) {
            // Read straight into its place, sized once: a payload of hundreds of MiB is not
            // passed through a chunk and grown step by step. A size beyond the stream's end
            // reads nothing.
            if (size > AStream.Size() - AStream.Position()) throw EReadError("Stream read error");
            const std::int64_t at = FStorage.Position();
            if (FStorage.Size() < at + size) FStorage.SetSize(at + size);
            AStream.ReadBuffer(FStorage.Memory() + at, size);
        }
        FStorage.SetPosition(0);
        LoadSourceLocation(AStream);
    } catch (...) { throw EKXRLogException("Message read error"); }
}

void TKXRLogMessage::LoadSourceLocation(TStream& AStream) {
    // What follows the payload is read only when it is a source location: anything else (the
    // next message, say) is left where it was. A cut-off location reads as none.
    FSourceLocation = {};
    const std::int64_t at = AStream.Position();
    char marker[4] = {};
    TKXRLogSourceLocation location;
    if (AStream.Read(marker, 4) == 4 && std::memcmp(marker, SourceMarker, 4) == 0 &&
        GetBytes(AStream, location.File) &&
        AStream.Read(&location.Line, sizeof location.Line) == sizeof location.Line &&
        GetBytes(AStream, location.Function)) {
        FSourceLocation = std::move(location);
        return;
    }
    AStream.SetPosition(at);
}

void TKXRLogMessage::RenderPending() {
    if (FPendingStamp != 0) {
        FDateTimeSent = FDateTimeReceived = StampTime(FPendingStamp);
        FPendingStamp = 0;
    }
    if (FPending.Render == nullptr) return;
    const auto render = FPending.Render;
    FPending.Render = nullptr;
    FMessageTitle.u16().append(render(FPending).u16());
}

void TKXRLogMessage::Assign(const TKXRLogMessage& AMessage) {
    FThreadId = AMessage.FThreadId;
    FProcessId = AMessage.FProcessId;
    if (FOrigin != AMessage.FOrigin) FOrigin = AMessage.FOrigin;
    FLogLevel = AMessage.FLogLevel;
    FMessageTitle.u16().assign(AMessage.FMessageTitle.u16());
    FDateTimeSent = AMessage.FDateTimeSent;
    FDateTimeReceived = AMessage.FDateTimeReceived;
    FStorage.Clear();
    if (const auto& bytes = AMessage.FStorage.Bytes(); !bytes.empty())
        FStorage.Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    FMessageType = AMessage.FMessageType;
    FMessageSubType = AMessage.FMessageSubType;
    FBackgroundColor = AMessage.FBackgroundColor;
    FPendingStamp = AMessage.FPendingStamp;
    FPending = AMessage.FPending;
    FSourceLocation.File.assign(AMessage.FSourceLocation.File);
    FSourceLocation.Line = AMessage.FSourceLocation.Line;
    FSourceLocation.Function.assign(AMessage.FSourceLocation.Function);
}

bool TKXRLogMessage::Reusable() const {
    // Up to this size a payload's memory is kept for the next copy.
    constexpr std::size_t KeptPayload = 64 * 1024;
    return FStorage.Bytes().capacity() <= KeptPayload;
}

UnicodeString TKXRLogMessage::MessageName() const {
    const int p = FMessageTitle.Pos(u'=');
    return p < 0 ? UnicodeString() : FMessageTitle.SubString(0, p);
}

UnicodeString TKXRLogMessage::MessageValue() const {
    const int p = FMessageTitle.Pos(u'=');
    return p < 0 ? FMessageTitle : FMessageTitle.SubString(p + 1);
}

} // namespace vantrel
