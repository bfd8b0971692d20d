/*
 * Tests the graphics layer mostly through its file output. Bitmaps are saved to BMP bytes with
 * SavedBytes, and the headers and rows are checked at fixed offsets. Canvases and the BitBlt and
 * StretchBlt block copies are checked pixel by pixel against a gradient in which every pixel
 * differs. Icons and metafiles are loaded from hand-built byte images and written back, and image
 * lists are drawn onto a white bitmap under each drawing option. The U32 and U16 helpers read
 * fields from saved bytes, and the SmallIconFile, SmallEmf and SmallWmf builders lay out the
 * inputs whose offsets the tests index.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <vantrel/platform/graphics/Bitmap.h>
#include <vantrel/platform/graphics/Canvas.h>
#include <vantrel/platform/graphics/Icon.h>
#include <vantrel/platform/graphics/ImageList.h>
#include "platform/graphics/LittleEndian.h"
#include <vantrel/platform/graphics/Metafile.h>
#include "platform/system/SysColors.h"
#include "support/Bmp.h"
#include "support/Bytes.h"

using namespace vantrel;

namespace {

using Bytes = std::vector<std::uint8_t>;

using test::SavedBytes;
using test::StreamOf;

// Reads a four-byte field at AOffset. Calling at() on the last byte makes a read past the end
// throw std::out_of_range, and the pointer then steps back to the first byte.
std::uint32_t U32(const Bytes& AData, std::size_t AOffset) {
    return GetLE32(&AData.at(AOffset + 3) - 3);
}
// Same bounds check for a two-byte field: at(AOffset + 1) throws unless both bytes exist.
std::uint16_t U16(const Bytes& AData, std::size_t AOffset) {
    return GetLE16(&AData.at(AOffset + 1) - 1);
}

// A bitmap whose pixel (x, y) has the colour x + 16 * y + 0x010000 (all distinct).
void PaintGradient(TBitmap& ABitmap) {
    // Pixels stay distinct only while x is below 16, since x + 16 * y repeats once x reaches 16.
    // The widths painted here are at most 8.
    for (int y = 0; y < ABitmap.Height(); ++y) {
        for (int x = 0; x < ABitmap.Width(); ++x)
            ABitmap.Canvas().SetPixels(x, y, 0x010000 + x + 16 * y);
    }
}

// The colour PaintGradient gives pixel (AX, AY). For example, Gradient(4, 5) = 0x010000 + 4 + 80 =
// 0x010054.
TColor Gradient(int AX, int AY) { return 0x010000 + AX + 16 * AY; }

} // namespace

// ---- TBitmap ----

TEST(Bitmap, ScreenSizedBmpHasTheHeadersAndRowsOfTheFileFormat) {
    // At 24 bits, each 800-pixel row is 2400 bytes, already a multiple of four. The pixels take
    // 2400 * 600 = 1440000 bytes, and the 14-byte file header and 40-byte information header bring
    // the file to 1440054.
    TBitmap bitmap(800, 600);
    bitmap.SetPixelFormat(pf24bit);
    const Bytes bmp = SavedBytes(bitmap);
    // ASSERT stops the test here, so the raw bmp[0] and bmp[1] indexing below never runs on a
    // short buffer.
    ASSERT_EQ(bmp.size(), 1440054u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(U32(bmp, 2), 1440054u); // whole file
    EXPECT_EQ(U32(bmp, 6), 0u);       // reserved
    EXPECT_EQ(U32(bmp, 10), 54u);     // pixel offset
    EXPECT_EQ(U32(bmp, 14), 40u);     // information header
    EXPECT_EQ(U32(bmp, 18), 800u);
    EXPECT_EQ(U32(bmp, 22), 600u);
    EXPECT_EQ(U16(bmp, 26), 1u); // planes
    EXPECT_EQ(U16(bmp, 28), 24u);
    EXPECT_EQ(U32(bmp, 30), 0u); // uncompressed
    // The image-size field is the padded row size times the row count.
    EXPECT_EQ(U32(bmp, 34), 2400u * 600u);
    EXPECT_EQ(U32(bmp, 46), 0u); // no colour table
}

// One row of the size table: the requested dimensions and format, the bits per pixel expected in
// the header, and the expected file size. A file size of 0 means nothing is written.
struct BmpSizeCase {
    int Width, Height;
    TPixelFormat Format;
    int Bits;
    std::size_t FileSize;
};

class BitmapSize : public ::testing::TestWithParam<BmpSizeCase> {};

// For a non-positive size the saved output is empty, so the header fields are not read and only
// the size is compared.
TEST_P(BitmapSize, RowsArePaddedToFourBytes) {
    const BmpSizeCase& c = GetParam();
    TBitmap bitmap(c.Width, c.Height);
    bitmap.SetPixelFormat(c.Format);
    const Bytes bmp = SavedBytes(bitmap);
    EXPECT_EQ(bmp.size(), c.FileSize);
    if (!bmp.empty()) {
        EXPECT_EQ(U32(bmp, 2), c.FileSize);
        EXPECT_EQ(U16(bmp, 28), c.Bits);
    }
}

// A row takes width times bytes per pixel, rounded up to four. At 24 bits, 1 pixel is 3 bytes
// padded to 4, 3 pixels are 9 padded to 12, and 4 pixels are exactly 12. At 32 bits, 3 pixels are
// 12 with no padding. pfDevice saves as 32 bits, so 5 pixels are 20 bytes. A zero or negative
// dimension produces an empty file.
INSTANTIATE_TEST_SUITE_P(Formats, BitmapSize,
                         ::testing::Values(BmpSizeCase{1, 1, pf24bit, 24, 54 + 4},
                                           BmpSizeCase{3, 2, pf24bit, 24, 54 + 2 * 12},
                                           BmpSizeCase{4, 1, pf24bit, 24, 54 + 12},
                                           BmpSizeCase{3, 2, pf32bit, 32, 54 + 2 * 12},
                                           BmpSizeCase{5, 1, pfDevice, 32, 54 + 20},
                                           BmpSizeCase{0, 10, pf24bit, 0, 0},
                                           BmpSizeCase{10, 0, pf32bit, 0, 0},
                                           BmpSizeCase{-3, 5, pf24bit, 0, 0}));

// A 3-pixel, 24-bit row has 9 colour bytes and 3 padding bytes. A fresh bitmap writes 0xFF into
// every colour byte and zero into the padding, in both rows.
TEST(Bitmap, NewBitmapIsWhiteWithZeroPadding) {
    TBitmap bitmap(3, 2);
    bitmap.SetPixelFormat(pf24bit);
    const Bytes bmp = SavedBytes(bitmap);
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < 9; ++i) EXPECT_EQ(bmp[54 + row * 12 + i], 0xFF);
        for (int i = 9; i < 12; ++i) EXPECT_EQ(bmp[54 + row * 12 + i], 0x00);
    }
    EXPECT_EQ(bitmap.Canvas().Pixels(2, 1), clWhite);
}

// TColor keeps red in the low byte, while the file stores blue, green, red and a fourth byte per
// pixel. Rows are listed bottom row first, so in a 2 × 2, 32-bit image the top-left pixel starts
// at 54 + 8, the second and last row.
TEST(Bitmap, RowsGoBottomUpInBlueGreenRedOrder) {
    TBitmap bitmap(2, 2);
    bitmap.SetPixelFormat(pf32bit);
    bitmap.Canvas().SetPixels(0, 0, 0x00332211); // top-left: red 0x11, green 0x22, blue 0x33
    const Bytes bmp = SavedBytes(bitmap);
    // The top row is the last one in the file.
    EXPECT_EQ((Bytes{bmp.begin() + 54 + 8, bmp.begin() + 54 + 12}),
              (Bytes{0x33, 0x22, 0x11, 0x00}));
    EXPECT_EQ(test::TBmp(bmp).Pixel(0, 0), 0x00332211u);
    EXPECT_EQ(test::TBmp(bmp).Pixel(1, 1), clWhite);
}

// SetSize keeps the part both sizes share, here columns 0 and 1 of row 0, and fills newly exposed
// pixels with white. Shrinking to one row discards row 1, so growing back with SetHeight shows
// white there, not the old fill colour.
TEST(Bitmap, ResizingKeepsTheSharedPartAndAddsWhite) {
    TBitmap bitmap(2, 2);
    bitmap.Canvas().FillRect(TRect{0, 0, 2, 2}, 0x0000FF);
    bitmap.SetSize(3, 1);
    EXPECT_EQ(bitmap.Canvas().Pixels(1, 0), 0x0000FFu);
    EXPECT_EQ(bitmap.Canvas().Pixels(2, 0), clWhite);
    bitmap.SetHeight(2);
    EXPECT_EQ(bitmap.Canvas().Pixels(0, 1), clWhite);
}

// The oversized request is refused with EOutOfResources, and the 2 × 2 bitmap must survive the
// failed resize. The constructor refuses 70000 × 70000 the same way.
TEST(Bitmap, ImpossibleSizeRaisesAndKeepsTheBitmap) {
    TBitmap bitmap(2, 2);
    try {
        bitmap.SetSize(100000, 100000);
        FAIL() << "no exception";
    } catch (const EOutOfResources& e) { EXPECT_EQ(e.Message(), "Out of system resources"); }
    EXPECT_EQ(bitmap.Width(), 2);
    EXPECT_THROW(TBitmap(70000, 70000), EOutOfResources);
}

// ---- TCanvas and block copies ----

TEST(Canvas, PixelsOutsideAreClippedAndSystemColoursResolved) {
    // Reads outside 0..Width-1 return clNone and writes outside are dropped. FillRect clips a
    // rectangle that starts off the bitmap: {-5, -5, 2, 2} covers only pixels 0 and 1 in each
    // direction, so (2, 2) stays white.
    TBitmap bitmap(4, 4);
    TCanvas& canvas = bitmap.Canvas();
    EXPECT_EQ(canvas.Pixels(4, 0), clNone);
    EXPECT_EQ(canvas.Pixels(-1, 0), clNone);
    canvas.SetPixels(10, 10, clBlack);                // ignored
    // The pixel afterwards equals GetSysColor(15), so the canvas resolves this value to the system
    // colour when painting.
    canvas.FillRect(TRect{-5, -5, 2, 2}, 0x8000000F); // clBtnFace
    EXPECT_EQ(canvas.Pixels(1, 1), GetSysColor(15));
    EXPECT_EQ(canvas.Pixels(2, 2), clWhite);
}

// The 3 × 2 destination takes source pixels starting at (4, 5), so destination (x, y) holds
// Gradient(4 + x, 5 + y). For example, (2, 1) gets Gradient(6, 6).
TEST(Canvas, BitBltCopiesFromTheGivenSourcePoint) {
    TBitmap source(8, 8);
    PaintGradient(source);
    TBitmap dest(3, 2);
    ASSERT_TRUE(
        BitBlt(dest.Canvas().Handle(), 0, 0, 3, 2, source.Canvas().Handle(), 4, 5, SRCCOPY));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) EXPECT_EQ(dest.Canvas().Pixels(x, y), Gradient(4 + x, 5 + y));
    }
}

// A 4 × 4 copy from source (2, 2) has only source pixels 2..3 in each direction, which land on
// destination 1..2. Destination (3, 3) would map to source (4, 4), which does not exist, so it
// stays white.
TEST(Canvas, BitBltLeavesWhatLiesOutsideTheSourceUntouched) {
    TBitmap source(4, 4);
    PaintGradient(source);
    TBitmap dest(4, 4);
    ASSERT_TRUE(
        BitBlt(dest.Canvas().Handle(), 1, 1, 4, 4, source.Canvas().Handle(), 2, 2, SRCCOPY));
    EXPECT_EQ(dest.Canvas().Pixels(0, 0), clWhite); // not a target of the copy
    EXPECT_EQ(dest.Canvas().Pixels(1, 1), Gradient(2, 2));
    EXPECT_EQ(dest.Canvas().Pixels(2, 2), Gradient(3, 3));
    EXPECT_EQ(dest.Canvas().Pixels(3, 3), clWhite); // source (4, 4) does not exist
}

// Copies the row one pixel to the right within the same bitmap. If each pixel were written before
// the next was read, the whole row would become Gradient(0, 0). The expected Gradient(x - 1, 0)
// shows every source pixel is read before any write.
TEST(Canvas, BitBltWithinOneBitmapReadsBeforeItWrites) {
    TBitmap bitmap(4, 1);
    PaintGradient(bitmap);
    ASSERT_TRUE(
        BitBlt(bitmap.Canvas().Handle(), 1, 0, 3, 1, bitmap.Canvas().Handle(), 0, 0, SRCCOPY));
    for (int x = 1; x < 4; ++x) EXPECT_EQ(bitmap.Canvas().Pixels(x, 0), Gradient(x - 1, 0));
}

// BitBlt returns false for a null source or destination handle, for the SRCPAINT code, and for a
// negative width. A zero width succeeds as an empty copy.
TEST(Canvas, BlockCopiesRefuseWhatTheyCannotDo) {
    TBitmap a(2, 2), b(2, 2);
    EXPECT_FALSE(BitBlt(a.Canvas().Handle(), 0, 0, 2, 2, nullptr, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(nullptr, 0, 0, 2, 2, b.Canvas().Handle(), 0, 0, SRCCOPY));
    EXPECT_FALSE(
        BitBlt(a.Canvas().Handle(), 0, 0, 2, 2, b.Canvas().Handle(), 0, 0, 0x00EE0086)); // SRCPAINT
    EXPECT_FALSE(BitBlt(a.Canvas().Handle(), 0, 0, -1, 2, b.Canvas().Handle(), 0, 0, SRCCOPY));
    EXPECT_TRUE(BitBlt(a.Canvas().Handle(), 0, 0, 0, 2, b.Canvas().Handle(), 0, 0, SRCCOPY));
}

// Scaling 2 × 2 up to 4 × 4 maps destination (x, y) to source (x / 2, y / 2) with integer
// division, so each source pixel fills a 2 × 2 block. For example, destination (3, 2) shows
// Gradient(1, 1).
TEST(Canvas, StretchBltScalesByRepeatingPixels) {
    TBitmap source(2, 2);
    PaintGradient(source);
    TBitmap dest(4, 4);
    ASSERT_TRUE(StretchBlt(dest.Canvas().Handle(), 0, 0, 4, 4, source.Canvas().Handle(), 0, 0, 2, 2,
                           SRCCOPY));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dest.Canvas().Pixels(x, y), Gradient(x / 2, y / 2));
    }
}

// Rectangles are left, top, right, bottom with the right and bottom edges excluded. Source {3, 1,
// 5, 4} is therefore 2 × 3, matching the destination, and destination (1, 2) maps to (3 + 1, 1 +
// 2) = (4, 3).
TEST(Canvas, CopyRectCopiesTheSourceRectangle) {
    TBitmap source(6, 6);
    PaintGradient(source);
    TBitmap dest(2, 3);
    dest.Canvas().CopyRect(TRect{0, 0, 2, 3}, source.Canvas(), TRect{3, 1, 5, 4});
    EXPECT_EQ(dest.Canvas().Pixels(0, 0), Gradient(3, 1));
    EXPECT_EQ(dest.Canvas().Pixels(1, 2), Gradient(4, 3));
}

// ---- TIcon ----

namespace {

// An icon directory with one entry whose image is the bytes "IMAGE".
Bytes SmallIconFile() {
    // Builds a 6-byte directory header (reserved 0, type 1, one entry) and a 16-byte entry. The
    // entry holds width and height 16, colour count and reserved 0, one plane, 32 bits, image size
    // 5 and image offset 22 = 6 + 16. The five image bytes follow, 27 bytes in all.
    Bytes ico;
    PutLE16(ico, 0);
    PutLE16(ico, 1);
    PutLE16(ico, 1);
    ico.insert(ico.end(), {16, 16, 0, 0});
    PutLE16(ico, 1);
    PutLE16(ico, 32);
    PutLE32(ico, 5);
    PutLE32(ico, 22);
    ico.insert(ico.end(), {'I', 'M', 'A', 'G', 'E'});
    return ico;
}

} // namespace

// Loading starts at the stream's current position, so the two leading bytes are skipped. Saving
// reproduces the 27 original bytes exactly, although the image payload is only five letters.
TEST(Icon, LoadedIconIsWrittenBackByteForByte) {
    const Bytes ico = SmallIconFile();
    Bytes prefixed{'x', 'y'};
    prefixed.insert(prefixed.end(), ico.begin(), ico.end());
    TMemoryStream stream = StreamOf(prefixed);
    stream.SetPosition(2); // the icon starts at the stream's position
    TIcon icon;
    icon.LoadFromStream(stream);
    EXPECT_EQ(SavedBytes(icon), ico);
    EXPECT_EQ(icon.Width(), 16);
    EXPECT_EQ(icon.Height(), 16);
}

// One corruption of SmallIconFile: a single byte overwritten, optionally followed by a truncation.
struct IconDamage {
    const char* Name;
    std::size_t Offset; // byte set to Value
    std::uint8_t Value;
    std::size_t CutTo; // 0: not cut
};

class IconInvalid : public ::testing::TestWithParam<IconDamage> {};

// A good icon is loaded first, so the test can check that a failed load leaves the previous image
// in place.
TEST_P(IconInvalid, RaisesAndKeepsTheIcon) {
    const IconDamage& c = GetParam();
    Bytes bad = SmallIconFile();
    // The byte is written before the cut. The cut cases write 0 to offset 0, which already holds
    // 0, so only the truncation changes the file.
    bad[c.Offset] = c.Value;
    if (c.CutTo != 0) bad.resize(c.CutTo);
    TIcon icon;
    TMemoryStream good = StreamOf(SmallIconFile());
    icon.LoadFromStream(good);
    TMemoryStream stream = StreamOf(bad);
    try {
        icon.LoadFromStream(stream);
        FAIL() << "no exception";
    } catch (const EInvalidGraphic& e) { EXPECT_EQ(e.Message(), "Icon image is not valid"); }
    EXPECT_EQ(SavedBytes(icon), SmallIconFile());
}

// Offsets follow SmallIconFile. Offset 0 is the reserved word and offset 2 the type, set to 2
// instead of 1. Offset 4 is the entry count, set to 0. Offset 14 is the image size, and 6 puts the
// image end at 22 + 6 = 28, past the 27-byte file. Cutting to 10 bytes ends inside the entry, and
// cutting to 4 ends inside the header.
INSTANTIATE_TEST_SUITE_P(
    Cases, IconInvalid,
    ::testing::Values(IconDamage{"reserved", 0, 1, 0}, IconDamage{"cursor", 2, 2, 0},
                      IconDamage{"noImage", 4, 0, 0}, IconDamage{"imagePastEnd", 14, 6, 0},
                      IconDamage{"cutDirectory", 0, 0, 10}, IconDamage{"cutHeader", 0, 0, 4}),
    [](const auto& info) { return std::string(info.param.Name); });

// A 3 × 2 bitmap becomes one 32-bit image. It has a 40-byte information header, 3 × 2 pixels of 4
// bytes, and a 1-bit mask whose rows are padded to 4 bytes. That gives 40 + 24 + 8 = 72 image
// bytes after the 22-byte directory.
TEST(Icon, IconMadeFromABitmapIsAValidIconFile) {
    TBitmap bitmap(3, 2);
    bitmap.Canvas().SetPixels(0, 0, 0x00332211);
    TIcon icon;
    icon.Assign(bitmap);
    const Bytes ico = SavedBytes(icon);
    // Three mask bits fit in one byte, but each mask row is padded to four bytes.
    const std::uint32_t maskRow = 4;
    const std::uint32_t imageSize = 40 + 3 * 2 * 4 + maskRow * 2;
    ASSERT_EQ(ico.size(), 22 + imageSize);
    EXPECT_EQ(U16(ico, 2), 1u);   // icon
    EXPECT_EQ(U16(ico, 4), 1u);   // one image
    EXPECT_EQ(ico[6], 3);         // width
    EXPECT_EQ(ico[7], 2);         // height
    EXPECT_EQ(U16(ico, 12), 32u); // bits per pixel
    EXPECT_EQ(U32(ico, 14), imageSize);
    EXPECT_EQ(U32(ico, 18), 22u);
    EXPECT_EQ(U32(ico, 22), 40u);
    EXPECT_EQ(U32(ico, 26), 3u);
    EXPECT_EQ(U32(ico, 30), 4u); // colour and mask rows
    EXPECT_EQ(U16(ico, 36), 32u);
    // Top-left pixel: in the last colour row, opaque.
    EXPECT_EQ((Bytes{ico.begin() + 62 + 12, ico.begin() + 62 + 16}),
              (Bytes{0x33, 0x22, 0x11, 0xFF}));
    // Colour rows begin at 22 + 40 = 62 and are stored bottom-up, 12 bytes each, which is why the
    // top-left pixel was found at 62 + 12. The eight mask bytes end the file.
    EXPECT_EQ(ico.back(), 0); // mask: every pixel shows
    EXPECT_EQ(icon.Width(), 3);

    // Reloading the generated file and saving it again must give identical bytes, so the loader
    // accepts what Assign writes.
    TIcon reloaded;
    TMemoryStream stream = StreamOf(ico);
    reloaded.LoadFromStream(stream);
    EXPECT_EQ(SavedBytes(reloaded), ico);
}

// A default icon saves nothing. 256 does not fit the one-byte width field, so it is written as 0,
// yet Width() still reports 256. Assigning an empty bitmap empties the icon, and a width of 257 is
// refused.
TEST(Icon, EmptyAndOversizedBitmaps) {
    TIcon icon;
    EXPECT_TRUE(SavedBytes(icon).empty());
    TBitmap big(256, 256);
    icon.Assign(big);
    EXPECT_EQ(SavedBytes(icon)[6], 0); // 256 is written as 0
    EXPECT_EQ(icon.Width(), 256);
    TBitmap empty;
    icon.Assign(empty);
    EXPECT_TRUE(icon.Empty());
    TBitmap tooBig(257, 1);
    EXPECT_THROW(icon.Assign(tooBig), EInvalidGraphic);
}

// A path that does not exist raises EFOpenError rather than EInvalidGraphic.
TEST(Icon, MissingFileRaisesCannotOpen) {
    TIcon icon;
    EXPECT_THROW(icon.LoadFromFile("/nonexistent/vantrel.ico"), EFOpenError);
}

// ---- TMetafile ----

namespace {

// An EMF of a header (frame 0.01 mm: 2540 × 1270), one comment of ACommentBytes and the end.
Bytes SmallEmf(std::uint32_t ACommentBytes = 4) {
    // The comment record's size is 12 header bytes plus the data rounded up to a multiple of four.
    // For example, 4 data bytes give 16 and 20000 give 20012. The total adds the 88-byte header
    // and a 20-byte end record, so the default EMF is 124 bytes.
    Bytes emf;
    const std::uint32_t commentSize = 12 + ((ACommentBytes + 3) & ~3u);
    const std::uint32_t total = 88 + commentSize + 20;
    PutLE32(emf, 1);
    PutLE32(emf, 88);
    // Writes the bounds (0, 0, 95, 47), then the frame (0, 0, 2540, 1270) in hundredths of a
    // millimetre, which MMWidth and MMHeight later report.
    for (std::uint32_t v : {0u, 0u, 95u, 47u, 0u, 0u, 2540u, 1270u}) PutLE32(emf, v);
    PutLE32(emf, 0x464D4520);
    PutLE32(emf, 0x10000);
    // Then come the total byte size, 3 records (header, comment and end), 1 handle and a reserved
    // word.
    PutLE32(emf, total);
    PutLE32(emf, 3);
    PutLE16(emf, 1);
    PutLE16(emf, 0);
    // Writes zero description and palette fields, then the device size, 1024 × 768 pixels and 271
    // × 203 millimetres.
    for (std::uint32_t v : {0u, 0u, 0u, 1024u, 768u, 271u, 203u}) PutLE32(emf, v);
    // Comment record: type 0x46, its padded size and the unpadded data length. The data bytes are
    // i * 7 truncated to a byte, so a reassembled copy can be compared byte for byte.
    PutLE32(emf, 0x46);
    PutLE32(emf, commentSize);
    PutLE32(emf, ACommentBytes);
    for (std::uint32_t i = 0; i < commentSize - 12; ++i)
        emf.push_back(static_cast<std::uint8_t>(i * 7));
    // End record: type 14, size 20, no palette entries, palette offset 16, and the size repeated
    // in the last dword.
    for (std::uint32_t v : {14u, 20u, 0u, 16u, 20u}) PutLE32(emf, v);
    return emf;
}

// A placeable WMF of one inch by half an inch (bounding box in 1440ths of an inch).
Bytes SmallWmf() {
    // Builds a 22-byte placeable header: the key, handle 0, bounding box 0, 0 to 1440, 720, 1440
    // units per inch, a reserved dword, and the XOR of the first ten words as checksum. The body
    // is a 9-word metafile header, one 5-word record and a 3-word end record, 17 words in all.
    Bytes wmf;
    PutLE32(wmf, 0x9AC6CDD7);
    for (std::uint16_t v : {0, 0, 0, 1440, 720, 1440}) PutLE16(wmf, v);
    PutLE32(wmf, 0);
    std::uint16_t sum = 0;
    for (int i = 0; i < 10; ++i) sum ^= U16(wmf, 2 * i);
    PutLE16(wmf, sum);
    // Metafile header: type 1, header size 9 words, version 0x0300, total size 17 words, no
    // objects, largest record 5 words and a zero word.
    for (std::uint16_t v : {1, 9, 0x0300}) PutLE16(wmf, v);
    PutLE32(wmf, 9 + 5 + 3);
    PutLE16(wmf, 0);
    PutLE32(wmf, 5);
    PutLE16(wmf, 0);
    for (std::uint16_t v : {5, 0, 0x020C, 720, 1440}) PutLE16(wmf, v); // SetWindowExt
    for (std::uint16_t v : {3, 0, 0}) PutLE16(wmf, v);                 // end of file
    return wmf;
}

// Loads a metafile from AData. An EInvalidGraphic from LoadFromStream passes through to the
// caller.
TMetafile Load(const Bytes& AData) {
    TMetafile metafile;
    TMemoryStream stream = StreamOf(AData);
    metafile.LoadFromStream(stream);
    return metafile;
}

// The EMF carried by the META_ESCAPE comments of a placeable WMF, reassembled.
Bytes EmbeddedEmf(const Bytes& AWmf, std::uint32_t& AChunks) {
    // Walks the records after the 22-byte placeable header and the 18-byte metafile header; each
    // record's first dword is its size in words. A record counts as a chunk when its function is
    // 0x0626, its first parameter 0x000F and the dword at +10 matches the tag. The chunk length is
    // at +32 and the data starts at +44. Chunks are appended in file order, and a zero-size record
    // stops the walk, which would otherwise never advance.
    Bytes emf;
    AChunks = 0;
    std::size_t at = 22 + 18;
    while (at < AWmf.size()) {
        const std::uint32_t words = U32(AWmf, at);
        if (U16(AWmf, at + 4) == 0x0626 && U16(AWmf, at + 6) == 0x000F &&
            U32(AWmf, at + 10) == 0x43464D57) {
            const std::uint32_t chunk = U32(AWmf, at + 32);
            // The byte count at +8 must be 34 plus the chunk length.
            EXPECT_EQ(U16(AWmf, at + 8), 34 + chunk);
            emf.insert(emf.end(), AWmf.begin() + at + 44, AWmf.begin() + at + 44 + chunk);
            ++AChunks;
        }
        if (words == 0) break;
        at += 2 * words;
    }
    return emf;
}

} // namespace

// An EMF round-trips unchanged, and its 2540 × 1270 frame is what MMWidth and MMHeight return.
TEST(Metafile, EnhancedMetafileIsWrittenAsLoaded) {
    const Bytes emf = SmallEmf();
    TMetafile metafile = Load(emf);
    EXPECT_TRUE(metafile.Enhanced());
    EXPECT_EQ(metafile.MMWidth(), 2540);
    EXPECT_EQ(metafile.MMHeight(), 1270);
    EXPECT_EQ(SavedBytes(metafile), emf);
}

// The box is 1440 × 720 at 1440 units per inch, so 1 × 0.5 inch. At 2540 hundredths of a
// millimetre per inch, that is the same 2540 × 1270 as the EMF.
TEST(Metafile, PlaceableMetafileIsWrittenAsLoaded) {
    const Bytes wmf = SmallWmf();
    TMetafile metafile = Load(wmf);
    EXPECT_FALSE(metafile.Enhanced());
    EXPECT_EQ(metafile.MMWidth(), 2540);
    EXPECT_EQ(metafile.MMHeight(), 1270);
    EXPECT_EQ(SavedBytes(metafile), wmf);
}

// A 20000-byte comment makes the EMF 88 + 20012 + 20 = 20120 bytes. The writer spreads it over
// three escape records, and the reassembled chunks must equal the source exactly.
TEST(Metafile, EnhancedPictureWrittenAsPlaceableMetafileCarriesTheEmf) {
    const Bytes emf = SmallEmf(20000); // more than one escape record's worth
    TMetafile metafile = Load(emf);
    metafile.SetEnhanced(false);
    const Bytes wmf = SavedBytes(metafile);
    ASSERT_GT(wmf.size(), 40u);
    EXPECT_EQ(U32(wmf, 0), 0x9AC6CDD7u);
    EXPECT_EQ(U16(wmf, 10), 1440u); // one inch wide
    EXPECT_EQ(U16(wmf, 12), 720u);
    EXPECT_EQ(U16(wmf, 14), 1440u);
    std::uint16_t sum = 0;
    for (int i = 0; i < 10; ++i) sum ^= U16(wmf, 2 * i);
    EXPECT_EQ(U16(wmf, 20), sum);
    // The metafile header's size dword at 22 + 6 counts 16-bit words, so doubling it gives every
    // byte after the placeable header.
    EXPECT_EQ(U32(wmf, 22 + 6) * 2, wmf.size() - 22); // size in words
    std::uint32_t chunks = 0;
    EXPECT_EQ(EmbeddedEmf(wmf, chunks), emf);
    EXPECT_EQ(chunks, 3u);
    // The end record is 3 words: the size 3 as a dword, followed by a zero function word.
    EXPECT_EQ(U16(wmf, wmf.size() - 2), 0u); // ends with the end-of-file record
    EXPECT_EQ(U32(wmf, wmf.size() - 6), 3u);

    TMetafile reloaded = Load(wmf); // a valid placeable metafile
    EXPECT_FALSE(reloaded.Enhanced());
    EXPECT_EQ(reloaded.MMWidth(), 2540);

    // SetEnhanced changes only the form written. Switching back still saves the original EMF
    // bytes.
    metafile.SetEnhanced(true); // the picture itself was kept
    EXPECT_EQ(SavedBytes(metafile), emf);
}

// A placeable WMF saved as enhanced becomes an EMF whose first record after the 88-byte header is
// a comment of type 0x46. The comment carries the WMF without its 22-byte placeable header, and
// the dword at 88 + 32 gives the byte count to compare from 88 + 36.
TEST(Metafile, PlaceablePictureWrittenAsEnhancedMetafileCarriesTheWmf) {
    const Bytes wmf = SmallWmf();
    TMetafile metafile = Load(wmf);
    metafile.SetEnhanced(true);
    const Bytes emf = SavedBytes(metafile);
    ASSERT_GT(emf.size(), 88u);
    EXPECT_EQ(U32(emf, 0), 1u);
    EXPECT_EQ(U32(emf, 40), 0x464D4520u);
    EXPECT_EQ(U32(emf, 48), emf.size());
    EXPECT_EQ(U32(emf, 32), 2540u); // frame
    EXPECT_EQ(U32(emf, 36), 1270u);
    EXPECT_EQ(U32(emf, 88), 0x46u);
    EXPECT_EQ(U32(emf, 88 + 12), 0x43494447u);
    EXPECT_EQ(U32(emf, 88 + 16), 0x80000001u);
    EXPECT_EQ(U16(emf, 88 + 20), 0x0300u);
    const std::uint32_t size = U32(emf, 88 + 32);
    EXPECT_EQ(Bytes(emf.begin() + 88 + 36, emf.begin() + 88 + 36 + size),
              Bytes(wmf.begin() + 22, wmf.end()));
    EXPECT_EQ(U32(emf, emf.size() - 20), 14u); // end of file
    // Reloading the converted EMF yields the same 2540 frame width.
    EXPECT_EQ(Load(emf).MMWidth(), 2540);
}

// An empty metafile saves nothing in either form. Each bad input raises EInvalidGraphic with one
// message: no bytes, 100 filler bytes, a WMF with a checksum bit flipped, and an EMF cut to 60
// bytes inside its 88-byte header.
TEST(Metafile, EmptyWritesNothingAndNonsenseRaises) {
    TMetafile metafile;
    EXPECT_TRUE(SavedBytes(metafile).empty());
    metafile.SetEnhanced(false);
    EXPECT_TRUE(SavedBytes(metafile).empty());

    Bytes badChecksum = SmallWmf();
    badChecksum[20] ^= 1;
    Bytes cutEmf = SmallEmf();
    cutEmf.resize(60);
    for (const Bytes& bad : {Bytes{}, Bytes(100, 0x41), badChecksum, cutEmf}) {
        TMemoryStream stream = StreamOf(bad);
        try {
            metafile.LoadFromStream(stream);
            ADD_FAILURE() << "no exception for " << bad.size() << " bytes";
        } catch (const EInvalidGraphic& e) { EXPECT_EQ(e.Message(), "Metafile is not valid"); }
    }
    // Clear returns a loaded metafile to the empty state that saves nothing.
    metafile = Load(SmallEmf());
    metafile.Clear();
    EXPECT_TRUE(metafile.Empty());
    EXPECT_TRUE(SavedBytes(metafile).empty());
}

// ---- TImageList ----

namespace {

// A 2 × 2 image list whose image has the colour AColor with its top-left pixel masked.
TImageList OneImageList(TColor AColor) {
    // In the mask, white marks the masked pixel and black the shown ones, so only (0, 0) is
    // masked. Add returns the new index, 0 for the first image.
    TImageList list(2, 2);
    TBitmap image(2, 2);
    image.Canvas().FillRect(TRect{0, 0, 2, 2}, AColor);
    TBitmap mask(2, 2);
    mask.Canvas().FillRect(TRect{0, 0, 2, 2}, clBlack);
    mask.Canvas().SetPixels(0, 0, clWhite);
    EXPECT_EQ(list.Add(image, &mask), 0);
    return list;
}

} // namespace

TEST(ImageList, Defaults) {
    TImageList list;
    EXPECT_EQ(list.Width(), 16);
    EXPECT_EQ(list.Height(), 16);
    EXPECT_EQ(list.BkColor(), clNone);
    EXPECT_EQ(list.BlendColor(), clNone);
    EXPECT_EQ(list.DrawingStyle(), dsNormal);
    EXPECT_EQ(list.ImageType(), itImage);
    EXPECT_TRUE(list.Masked());
    EXPECT_FALSE(list.ShareImages());
    EXPECT_EQ(list.Count(), 0);
}

// Add rejects an image or a mask whose size differs from the list's 2 × 2 and returns consecutive
// indices for accepted images. SetSize discards every stored image.
TEST(ImageList, AddChecksTheSizeAndResizingEmpties) {
    TImageList list(2, 2);
    TBitmap wrong(3, 2);
    EXPECT_THROW(list.Add(wrong, nullptr), EInvalidGraphic);
    TBitmap right(2, 2);
    EXPECT_THROW(list.Add(right, &wrong), EInvalidGraphic);
    EXPECT_EQ(list.Add(right, nullptr), 0);
    EXPECT_EQ(list.Add(right, nullptr), 1);
    list.SetSize(4, 4);
    EXPECT_EQ(list.Count(), 0);
}

// One drawing setup and the two pixels it should produce when image 0 is drawn at (1, 1) on a
// white 3 × 3 target. Target (1, 1) receives the masked pixel and (2, 2) an unmasked one.
struct DrawCase {
    const char* Name;
    TColor BkColor;
    TDrawingStyle Style;
    TImageType Type;
    bool Masked;
    TColor BlendColor;
    TColor MaskedPixel; // drawn at the masked top-left
    TColor OtherPixel;  // drawn elsewhere
};

class ImageListDraw : public ::testing::TestWithParam<DrawCase> {};

// Target (0, 0) lies outside the drawn 2 × 2 area and must stay white in every case.
TEST_P(ImageListDraw, DrawsAsTheListSays) {
    const DrawCase& c = GetParam();
    TImageList list = OneImageList(0x000000C8);
    list.SetBkColor(c.BkColor);
    list.SetDrawingStyle(c.Style);
    list.SetImageType(c.Type);
    list.SetMasked(c.Masked);
    list.SetBlendColor(c.BlendColor);
    TBitmap target(3, 3);
    list.Draw(target.Canvas(), 1, 1, 0);
    EXPECT_EQ(target.Canvas().Pixels(0, 0), clWhite);
    EXPECT_EQ(target.Canvas().Pixels(1, 1), c.MaskedPixel);
    EXPECT_EQ(target.Canvas().Pixels(2, 2), c.OtherPixel);
}

// A masked pixel stays white unless masking is off, or a background colour is set under dsNormal.
// itMask draws unmasked pixels black. With blend colour 0xC80000, dsSelected takes half of each:
// 0xC8 and 0xC80000 give 0x640064. dsFocus takes three quarters image and one quarter blend,
// giving 0x320096. Without a blend colour, dsSelected draws the plain colour.
INSTANTIATE_TEST_SUITE_P(
    Styles, ImageListDraw,
    ::testing::Values(
        DrawCase{"transparent", clNone, dsNormal, itImage, true, clNone, clWhite, 0xC8},
        DrawCase{"background", 0x00FF00, dsNormal, itImage, true, clNone, 0x00FF00, 0xC8},
        DrawCase{"forced", 0x00FF00, dsTransparent, itImage, true, clNone, clWhite, 0xC8},
        DrawCase{"unmasked", clNone, dsNormal, itImage, false, clNone, 0xC8, 0xC8},
        DrawCase{"mask", clNone, dsNormal, itMask, true, clNone, clWhite, clBlack},
        DrawCase{"selected", clNone, dsSelected, itImage, true, 0xC80000, clWhite, 0x640064},
        DrawCase{"focus", clNone, dsFocus, itImage, true, 0xC80000, clWhite, 0x320096},
        DrawCase{"noblend", clNone, dsSelected, itImage, true, clNone, clWhite, 0xC8}),
    [](const auto& info) { return std::string(info.param.Name); });

// Indices 1 and -1 fall outside a one-image list, so Draw paints nothing and raises nothing.
TEST(ImageList, DrawingOutsideTheListDrawsNothing) {
    TImageList list = OneImageList(0x000000C8);
    TBitmap target(2, 2);
    list.Draw(target.Canvas(), 0, 0, 1);
    list.Draw(target.Canvas(), 0, 0, -1);
    EXPECT_EQ(target.Canvas().Pixels(1, 1), clWhite);
}
