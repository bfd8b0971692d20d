#include "tools/receiver/Frames.h"

#include <algorithm>
#include <cstring>

namespace vantrel::receiver {
namespace {

// Marker, version, type, subtype, process, thread, both times, colour and level.
constexpr std::size_t FixedHeader = 4 + 1 + 1 + 16 + 4 + 4 + 8 + 8 + 4 + 4;

template <class T> T Load(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A field of the source location at `at`: its length, then its bytes; false when the frame
// ends inside it.
bool TakeBytes(const std::uint8_t* data, std::size_t size, std::size_t& at,
               std::string_view& bytes) {
    if (size - at < 4) return false;
    const auto count = Load<std::int32_t>(data + at);
    at += 4;
    if (count < 0 || static_cast<std::size_t>(count) > size - at) return false;
    bytes = {reinterpret_cast<const char*>(data + at), static_cast<std::size_t>(count)};
    at += bytes.size();
    return true;
}

} // namespace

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

bool ReadFrame(const std::uint8_t* data, std::size_t size, TFrameFields& out) {
    if (size < FixedHeader || std::memcmp(data, "KXRL", 4) != 0) return false;
    out.Type = data[5];
    out.Subtype = data + 6;
    out.ProcessId = Load<std::uint32_t>(data + 22);
    out.ThreadId = Load<std::uint32_t>(data + 26);
    out.Sent = Load<double>(data + 30);
    out.Received = Load<double>(data + 38);
    out.Color = Load<std::uint32_t>(data + 46);
    out.Level = Load<std::uint32_t>(data + 50);
    std::size_t at = FixedHeader;
    for (std::string_view* text : {&out.Session, &out.Computer, &out.User, &out.App, &out.Title}) {
        // Every text points into the frame, an empty one where it would have been.
        *text = {reinterpret_cast<const char*>(data + at), 0};
        // A length or text cut off by the end reads as empty, and nothing follows it.
        if (size - at < 4) {
            at = size;
            continue;
        }
        const auto count = Load<std::int32_t>(data + at);
        at += 4;
        if (count <= 0) continue;
        if (static_cast<std::size_t>(count) > size - at) {
            at = size;
            continue;
        }
        const std::string_view bytes(reinterpret_cast<const char*>(data + at),
                                     static_cast<std::size_t>(count));
        *text = bytes.substr(0, Utf8StrictLength(bytes));
        at += bytes.size();
    }
    out.PayloadSize = 0;
    if (size - at < 4) {
        // A cut-off payload size other than 0 promises bytes that are not there.
        if (std::any_of(data + at, data + size, [](std::uint8_t b) { return b != 0; }))
            return false;
        at = size;
    } else {
        const auto count = Load<std::int32_t>(data + at);
        at += 4;
        if (count > 0) {
            if (static_cast<std::size_t>(count) > size - at) return false;
            out.PayloadSize = static_cast<std::size_t>(count);
        }
    }
    out.PayloadAt = at;
    at += out.PayloadSize;
    // A source location only when it is whole; anything else after the payload is not read.
    out.Located = false;
    out.File = out.Function = {};
    out.Line = 0;
    std::string_view file, function;
    if (size - at >= 4 && std::memcmp(data + at, "KXRS", 4) == 0) {
        at += 4;
        if (TakeBytes(data, size, at, file) && size - at >= 4) {
            const auto line = Load<std::uint32_t>(data + at);
            at += 4;
            if (TakeBytes(data, size, at, function)) {
                out.Located = true;
                out.File = file;
                out.Line = line;
                out.Function = function;
            }
        }
    }
    return true;
}

} // namespace vantrel::receiver
