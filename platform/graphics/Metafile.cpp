/*
 * TMetafile keeps a loaded metafile's bytes in FData, either an enhanced metafile or a placeable
 * Windows metafile, with its size in 0.01 mm. FDataEnhanced tells which form FData holds, and
 * FEnhanced which form SaveToStream writes. When the two match, the bytes are written unchanged.
 * Otherwise SaveToStream wraps FData in the other form: a WMF inside one EMF comment record, or an
 * EMF split into chunks across WMF escape comment records.
 */
#include <vantrel/platform/graphics/Metafile.h>

#include <algorithm>

#include "platform/graphics/LittleEndian.h"

namespace vantrel {

namespace {

// EMF record types used here: the header, the end-of-file record and a comment.
constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmrEof = 14;
constexpr std::uint32_t kEmrComment = 0x46;
constexpr std::uint32_t kEmfSignature = 0x464D4520; // " EMF"
constexpr std::uint32_t kEmfHeaderSize = 88;
constexpr std::uint32_t kCommentPublic = 0x43494447; // "GDIC"
constexpr std::uint32_t kCommentWindowsMetafile = 0x80000001;

// The key that opens a placeable Windows metafile; that header is 22 bytes, and the WMF header
// after it is 18.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableSize = 22;
constexpr std::size_t kWmfHeaderSize = 18;
constexpr std::uint16_t kMetaSetWindowOrg = 0x020B;
constexpr std::uint16_t kMetaSetWindowExt = 0x020C;
constexpr std::uint16_t kMetaEscape = 0x0626;
constexpr std::uint16_t kMfComment = 0x000F;
constexpr std::uint32_t kWmfCommentId = 0x43464D57; // "WMFC"
// The largest piece of an EMF that one WMF comment record carries.
constexpr std::uint32_t kEmfChunkSize = 8192;

// The embedded form is drawn on a 96-dots-per-inch reference device.
constexpr int kDeviceDpi = 96;
// WindowsFromEnhanced writes its placeable header at 1440 units per inch; 2540 hundredths of a
// millimetre make an inch.
constexpr int kWmfUnitsPerInch = 1440;
constexpr int kHundredthsMMPerInch = 2540;

// One's complement of the XOR of the 16-bit words of AData (its odd last byte counts alone).
std::uint16_t WordChecksum(const std::vector<std::uint8_t>& AData, std::size_t ABegin,
                           std::size_t AEnd) {
    // For example, bytes 01 02 03 give the words 0x0201 and 0x0003, whose XOR is 0x0202, so the
    // checksum is 0xFDFD.
    std::uint16_t sum = 0;
    for (std::size_t i = ABegin; i < AEnd; i += 2) {
        sum ^= static_cast<std::uint16_t>(AData[i] | (i + 1 < AEnd ? AData[i + 1] << 8 : 0));
    }
    return static_cast<std::uint16_t>(~sum);
}

// The placeable header's checksum: the XOR of its first ten words.
std::uint16_t PlaceableChecksum(const std::uint8_t* AHeader) {
    std::uint16_t sum = 0;
    // The checksum word at byte 20 is left out; loading compares this result against it.
    for (int i = 0; i < 10; ++i) sum ^= GetLE16(AHeader + 2 * i);
    return sum;
}

std::int32_t GetLE32Signed(const std::uint8_t* AData) {
    return static_cast<std::int32_t>(GetLE32(AData));
}
std::int16_t GetLE16Signed(const std::uint8_t* AData) {
    return static_cast<std::int16_t>(GetLE16(AData));
}

// Multiplies before dividing, in 64 bits, and truncates: 1000 units at 1440 per inch give 1000 *
// 2540 / 1440 = 1763 hundredths of a millimetre.
int Scale(long long AValue, int AFrom, int ATo) { return static_cast<int>(AValue * ATo / AFrom); }

void PutWmfRecord(std::vector<std::uint8_t>& AOut, std::uint16_t AFunction,
                  std::initializer_list<std::int16_t> AParams) {
    // The record size in words counts the 4-byte size and the 2-byte function (3 words), plus one
    // word per parameter.
    PutLE32(AOut, static_cast<std::uint32_t>(3 + AParams.size()));
    PutLE16(AOut, AFunction);
    for (std::int16_t p : AParams) PutLE16(AOut, static_cast<std::uint16_t>(p));
}

} // namespace

void TMetafile::LoadFromStream(TStream& AStream) {
    // The rest of the stream is read whole; data passing neither check below is rejected and the
    // old content is kept.
    const std::int64_t size = AStream.Size() - AStream.Position();
    std::vector<std::uint8_t> data(static_cast<std::size_t>(size > 0 ? size : 0));
    AStream.ReadBuffer(data.data(), static_cast<std::int64_t>(data.size()));

    // An EMF needs header record type 1, the signature at byte 40, and a header size from 88 up to
    // the data size; its size is right minus left and bottom minus top of the frame, read as
    // signed values.
    if (data.size() >= kEmfHeaderSize && GetLE32(&data[0]) == kEmrHeader &&
        GetLE32(&data[40]) == kEmfSignature && GetLE32(&data[4]) >= kEmfHeaderSize &&
        GetLE32(&data[4]) <= data.size()) {
        // The frame: an inclusive rectangle in 0.01 mm.
        FMMWidth = GetLE32Signed(&data[32]) - GetLE32Signed(&data[24]);
        FMMHeight = GetLE32Signed(&data[36]) - GetLE32Signed(&data[28]);
        FDataEnhanced = FEnhanced = true;
    } else if (data.size() >= kPlaceableSize + kWmfHeaderSize &&
               GetLE32(&data[0]) == kPlaceableKey && GetLE16(&data[14]) != 0 &&
               PlaceableChecksum(data.data()) == GetLE16(&data[20]) &&
               GetLE16(&data[kPlaceableSize + 2]) == kWmfHeaderSize / 2) {
        // The bounding box at bytes 6 to 13 is in the file's own units per inch; at 1440 per inch,
        // a width of 1440 becomes 2540.
        const int inch = GetLE16(&data[14]);
        FMMWidth =
            Scale(GetLE16Signed(&data[10]) - GetLE16Signed(&data[6]), inch, kHundredthsMMPerInch);
        FMMHeight =
            Scale(GetLE16Signed(&data[12]) - GetLE16Signed(&data[8]), inch, kHundredthsMMPerInch);
        FDataEnhanced = FEnhanced = false;
    } else {
        throw EInvalidGraphic("Metafile is not valid");
    }
    // FEnhanced is set along with FDataEnhanced, so a load also resets the output form to the form
    // that was loaded.
    FData.swap(data);
}

void TMetafile::Clear() {
    FData.clear();
    // The form flags are left as they are.
    FMMWidth = FMMHeight = 0;
}

void TMetafile::SaveToStream(TStream& AStream) const {
    if (Empty()) return;
    // Matching forms need no conversion.
    if (FEnhanced == FDataEnhanced) {
        AStream.WriteBuffer(FData.data(), static_cast<std::int64_t>(FData.size()));
        return;
    }
    const std::vector<std::uint8_t> converted =
        FEnhanced ? EnhancedFromWindows() : WindowsFromEnhanced();
    AStream.WriteBuffer(converted.data(), static_cast<std::int64_t>(converted.size()));
}

std::vector<std::uint8_t> TMetafile::EnhancedFromWindows() const {
    // The WMF proper follows the placeable header.
    const std::size_t wmfSize = FData.size() - kPlaceableSize;
    // The comment data has 24 bytes of fields before the WMF: the two identifiers, version,
    // checksum, flags and size.
    const std::uint32_t dataSize = 24 + static_cast<std::uint32_t>(wmfSize);
    // The record adds 12 bytes of type, size and data size, rounded up to 4 bytes: a 101-byte WMF
    // gives data 125 and a record of 137, rounded to 140.
    const std::uint32_t commentSize = (12 + dataSize + 3) & ~3u;
    const std::uint32_t total = kEmfHeaderSize + commentSize + 20;
    // Bounds in 96-dpi device pixels: a frame 2540 wide becomes 96 pixels, written inclusively as
    // 0 to 95.
    const int pixelWidth = Scale(FMMWidth, kHundredthsMMPerInch, kDeviceDpi);
    const int pixelHeight = Scale(FMMHeight, kHundredthsMMPerInch, kDeviceDpi);

    std::vector<std::uint8_t> out;
    out.reserve(total);
    PutLE32(out, kEmrHeader);
    PutLE32(out, kEmfHeaderSize);
    for (int v : {0, 0, std::max(pixelWidth - 1, 0), std::max(pixelHeight - 1, 0)})
        PutLE32(out, static_cast<std::uint32_t>(v));
    for (int v : {0, 0, FMMWidth, FMMHeight}) PutLE32(out, static_cast<std::uint32_t>(v));
    PutLE32(out, kEmfSignature);
    PutLE32(out, 0x00010000); // version
    PutLE32(out, total);
    // The header, the comment and the end-of-file record.
    PutLE32(out, 3); // records
    PutLE16(out, 1); // handles: the reserved index 0
    PutLE16(out, 0);
    PutLE32(out, 0); // no description
    PutLE32(out, 0);
    PutLE32(out, 0);    // no palette
    PutLE32(out, 1920); // reference device in pixels and in millimetres (96 dpi)
    PutLE32(out, 1080);
    PutLE32(out, 508);
    PutLE32(out, 286);

    PutLE32(out, kEmrComment);
    PutLE32(out, commentSize);
    PutLE32(out, dataSize);
    PutLE32(out, kCommentPublic);
    PutLE32(out, kCommentWindowsMetafile);
    PutLE16(out, GetLE16(&FData[kPlaceableSize + 4])); // the WMF's version
    PutLE16(out, 0);
    // The checksum covers the WMF bytes only, without the placeable header.
    PutLE32(out, WordChecksum(FData, kPlaceableSize, FData.size()));
    PutLE32(out, 0); // flags
    PutLE32(out, static_cast<std::uint32_t>(wmfSize));
    out.insert(out.end(), FData.begin() + kPlaceableSize, FData.end());
    // Pads the comment record with zeros to its rounded size.
    out.resize(kEmfHeaderSize + commentSize, 0);

    // The end-of-file record is 20 bytes: type, size, palette count, palette offset, and the size
    // again.
    PutLE32(out, kEmrEof);
    PutLE32(out, 20);
    PutLE32(out, 0);  // no palette entries
    PutLE32(out, 16); // where they would start
    PutLE32(out, 20); // the record's size again
    return out;
}

std::vector<std::uint8_t> TMetafile::WindowsFromEnhanced() const {
    // Converts 0.01 mm to 1440-per-inch units, clamped to what a signed 16-bit field holds: 2540
    // becomes 1440.
    const auto extent = [](int AMM) {
        return static_cast<std::int16_t>(
            std::clamp(Scale(AMM, kHundredthsMMPerInch, kWmfUnitsPerInch), 0, 32767));
    };
    const std::int16_t width = extent(FMMWidth);
    const std::int16_t height = extent(FMMHeight);

    std::vector<std::uint8_t> out;
    PutLE32(out, kPlaceableKey);
    PutLE16(out, 0); // no handle
    for (std::int16_t v : {std::int16_t{0}, std::int16_t{0}, width, height})
        PutLE16(out, static_cast<std::uint16_t>(v));
    PutLE16(out, kWmfUnitsPerInch);
    PutLE32(out, 0);
    // The checksum covers the ten words written so far, which is all of the header except the
    // checksum itself.
    PutLE16(out, PlaceableChecksum(out.data()));

    // Remembered so the size fields can be filled in once every record is written.
    const std::size_t headerAt = out.size();
    PutLE16(out, 1); // a metafile in memory
    PutLE16(out, kWmfHeaderSize / 2);
    PutLE16(out, 0x0300); // version with device-independent bitmaps
    PutLE32(out, 0);      // size in words, set below
    PutLE16(out, 0);      // no objects
    PutLE32(out, 0);      // largest record in words, set below
    PutLE16(out, 0);

    PutWmfRecord(out, kMetaSetWindowOrg, {0, 0});
    // The window extent's parameters are written height first.
    PutWmfRecord(out, kMetaSetWindowExt, {height, width});
    const std::uint16_t checksum = WordChecksum(FData, 0, FData.size());
    const auto total = static_cast<std::uint32_t>(FData.size());
    // The chunk count rounds up: a 20000-byte EMF gives 3 chunks, of 8192, 8192 and 3616 bytes.
    const std::uint32_t count = (total + kEmfChunkSize - 1) / kEmfChunkSize;
    // The largest record starts at 5 words, the size of each window record written above.
    std::uint32_t maxRecord = 5;
    for (std::uint32_t offset = 0; offset < total; offset += kEmfChunkSize) {
        const std::uint32_t chunk = std::min(kEmfChunkSize, total - offset);
        // The record holds 44 bytes before the chunk (size, function, escape, byte count and 34
        // bytes of comment fields), rounded up to whole words: a 3616-byte chunk gives 1830 words.
        const std::uint32_t words = (44 + chunk + 1) / 2;
        maxRecord = std::max(maxRecord, words);
        PutLE32(out, words);
        PutLE16(out, kMetaEscape);
        PutLE16(out, kMfComment);
        // The escape's byte count: the 34 bytes of comment fields plus the chunk.
        PutLE16(out, static_cast<std::uint16_t>(34 + chunk));
        PutLE32(out, kWmfCommentId);
        PutLE32(out, 1);          // the comment carries an EMF
        PutLE32(out, 0x00010000); // version
        PutLE16(out, checksum);
        PutLE32(out, 0); // flags
        PutLE32(out, count);
        PutLE32(out, chunk);
        // The EMF bytes left after this chunk, which is 0 in the last record.
        PutLE32(out, total - offset - chunk);
        PutLE32(out, total);
        out.insert(out.end(), FData.begin() + offset, FData.begin() + offset + chunk);
        // An odd chunk is padded to a whole word, which matches the rounding of the word count
        // above.
        if (chunk % 2 != 0) out.push_back(0);
    }
    PutWmfRecord(out, 0x0000, {}); // end of file

    // The WMF size in words counts everything after the placeable header, including the
    // end-of-file record.
    SetLE32(out, headerAt + 6, static_cast<std::uint32_t>((out.size() - kPlaceableSize) / 2));
    // Offset 12 in the WMF header holds the largest record's size in words.
    SetLE32(out, headerAt + 12, maxRecord);
    return out;
}

} // namespace vantrel
