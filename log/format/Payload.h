#pragma once
// What a message's payload is: recognised from its first bytes and the message's subtype.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <vantrel/platform/rtl/Guid.h>

namespace vantrel::receiver {

/// Payload kinds a receiver tells apart.
enum class TPayloadKind {
    Empty,
    Bmp,
    Ico,
    Emf,
    Wmf,
    Png,
    Jpeg,
    Gif,
    ImageList, ///< the image-list header followed by BMP files
    Ini,       ///< INI-properties text
    Html,
    Component, ///< component as form-description text
    Text,      ///< other text: source code, SQL, string lists
    Binary,
};

/// A payload's kind and a one-line description of it ("BMP 32x16x24", "UTF-8 text: first line").
struct TPayloadInfo {
    TPayloadKind Kind = TPayloadKind::Empty;
    std::string Summary;
};

/// Describes a payload. Pictures are recognised by their headers whatever the subtype; the
/// subtype tells INI text, HTML, components, image lists and binary data from other text.
TPayloadInfo DescribePayload(const TGUID& subtype, std::span<const std::uint8_t> bytes);

/// The payload as UTF-8 text, decoded from at most its first `limit` bytes (UTF-8 with or
/// without a byte-order mark, UTF-16LE, or ANSI when the subtype says it is text); none when it
/// is no text.
std::optional<std::string> PayloadText(const TGUID& subtype, std::span<const std::uint8_t> bytes,
                                       std::size_t limit);

/// File name extension for a saved payload, dot included (".bmp"; ".bin" when nothing fits).
std::string_view PayloadExtension(TPayloadKind kind);

} // namespace vantrel::receiver
