// The image and screenshot operations of the general session.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "SessionTest.h"
#include <vantrel/platform/graphics/Bitmap.h>
#include <vantrel/platform/graphics/Canvas.h>
#include <vantrel/platform/graphics/Icon.h>
#include <vantrel/platform/graphics/ImageList.h>
#include "platform/graphics/LittleEndian.h"
#include <vantrel/platform/graphics/Metafile.h>
#include "support/Bmp.h"
#include "support/Bytes.h"
#include "support/TempDir.h"

namespace vantrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The bytes in a memory stream left at its end, as their writer leaves it.
TMemoryStream StreamAtEnd(const Bytes& ABytes) {
    // Tests the image operations of the general session: bitmaps, icons, metafiles, canvas and
    // device-context copies, image lists and screenshots. Each one is sent as a data message
    // titled "Kind=name" with an image or image-list subtype. The form test checks that the
    // leveled and short forms produce identical bytes. Payload tests compare against the object's
    // own saved file, the raw file bytes or the stream contents, and decode copied pixels with
    // TBmp. Image-list tests read a 23-byte header followed by one BMP file per image, using
    // ListOf and ImageColor to build lists whose images can be recognised by colour.
    TMemoryStream stream = test::StreamOf(ABytes);
    // Moving to the end makes each test prove that the senders rewind the stream themselves,
    // instead of relying on a stream that already sits at position 0.
    stream.SetPosition(stream.Size());
    return stream;
}

using SessionImagesTest = test::SessionTest;
using test::TBmp;
using test::TempFile;

// ---- titles, subtypes, levels and both forms ----

struct FormCase {
    // Operation names the row in SCOPED_TRACE. WithLevel and WithoutLevel must send the same
    // payload, which the loop compares byte for byte.
    const char* Operation;
    test::LeveledCall WithLevel;
    test::ShortCall WithoutLevel;
    const char* Title;
    TGUID Subtype;
};

TEST_F(SessionImagesTest, BothFormsSendTheKindWordTitleSubtypeAndLevel) {
    const Bytes content{'p', 'i', 'c'};
    TBitmap bitmap(1, 1);
    TIcon icon;
    TMetafile metafile;
    TBitmap canvasSource(4, 4);
    TImageList list;
    // The file holds plain text. The file forms send it without parsing it as an image, so a row
    // can use it for bitmaps, icons and metafiles alike.
    TempFile file("not a picture");
    const std::string path = file.Path();
    // One stream is shared by three rows and both forms of each. Since every send reads the whole
    // stream and leaves it at its end, each send sees the same three bytes.
    TMemoryStream stream = StreamAtEnd(content);
    // clang-format off
    const FormCase cases[] = {
        {"SendBitmap", [&](auto& s, auto l) { s.SendBitmap(l, "Form1", bitmap); }, [&](auto& s) { s.SendBitmap("Form1", bitmap); }, "Bitmap=Form1", stImage},
        {"SendBitmapFile", [&](auto& s, auto l) { s.SendBitmapFile(l, "F", path); }, [&](auto& s) { s.SendBitmapFile("F", path); }, "Bitmap=F", stImage},
        {"SendBitmapStream", [&](auto& s, auto l) { s.SendBitmapStream(l, "Logo", stream); }, [&](auto& s) { s.SendBitmapStream("Logo", stream); }, "Bitmap=Logo", stImage},
        {"SendBitmapStream unnamed", [&](auto& s, auto l) { s.SendBitmapStream(l, "", stream); }, [&](auto& s) { s.SendBitmapStream("", stream); }, "Bitmap=", stImage},
        {"SendIcon", [&](auto& s, auto l) { s.SendIcon(l, "I", icon); }, [&](auto& s) { s.SendIcon("I", icon); }, "Icon=I", stImage},
        {"SendIconFile", [&](auto& s, auto l) { s.SendIconFile(l, "I", path); }, [&](auto& s) { s.SendIconFile("I", path); }, "Icon=I", stImage},
        {"SendIconStream", [&](auto& s, auto l) { s.SendIconStream(l, "I", stream); }, [&](auto& s) { s.SendIconStream("I", stream); }, "Icon=I", stImage},
        {"SendMetafile", [&](auto& s, auto l) { s.SendMetafile(l, "M", metafile); }, [&](auto& s) { s.SendMetafile("M", metafile); }, "Metafile=M", stImage},
        {"SendMetafileFile", [&](auto& s, auto l) { s.SendMetafileFile(l, "M", path); }, [&](auto& s) { s.SendMetafileFile("M", path); }, "Metafile=M", stImage},
        {"SendMetafileStream", [&](auto& s, auto l) { s.SendMetafileStream(l, "M", stream); }, [&](auto& s) { s.SendMetafileStream("M", stream); }, "Metafile=M", stImage},
        {"SendCanvas", [&](auto& s, auto l) { s.SendCanvas(l, "C", canvasSource.Canvas(), TRect{0, 0, 2, 2}); }, [&](auto& s) { s.SendCanvas("C", canvasSource.Canvas(), TRect{0, 0, 2, 2}); }, "Bitmap=C", stImage},
        {"SendHDC", [&](auto& s, auto l) { s.SendHDC(l, "H", canvasSource.Canvas().Handle(), TRect{0, 0, 2, 2}); }, [&](auto& s) { s.SendHDC("H", canvasSource.Canvas().Handle(), TRect{0, 0, 2, 2}); }, "Bitmap=H", stImage},
        {"SendImageList ranged", [&](auto& s, auto l) { s.SendImageList(l, "L", &list, 0, 0); }, [&](auto& s) { s.SendImageList("L", &list, 0, 0); }, "ImageList=L", stImageList},
        {"SendImageList", [&](auto& s, auto l) { s.SendImageList(l, "L", &list); }, [&](auto& s) { s.SendImageList("L", &list); }, "ImageList=L", stImageList},
    };
    // clang-format on
    for (const FormCase& c : cases) {
        SCOPED_TRACE(c.Operation);
        // Clears at the top of each row so that Single-style counts and the indexes below refer
        // only to this row.
        Clear();
        Session().SetDefaultLogLevel(KXRLogLevelDebug);
        c.WithLevel(Session(), KXRLogLevelWarning);
        Session().SetDefaultLogLevel(KXRLogLevelInformation); // read at the moment of the call
        c.WithoutLevel(Session());
        const auto& messages = Messages();
        ASSERT_EQ(messages.size(), 2u);
        // Warning is 1000 and Information is 500, so messages[0] shows the explicit level and
        // messages[1] shows the default as changed just before the short call.
        EXPECT_EQ(messages[0]->LogLevel(), 1000u);
        EXPECT_EQ(messages[1]->LogLevel(), 500u);
        for (const auto& m : messages) {
            EXPECT_EQ(m->Title(), c.Title);
            EXPECT_EQ(m->MessageType(), mtDataMessage);
            EXPECT_TRUE(m->MessageSubType().Equal(c.Subtype));
        }
        // The first send must not alter the bitmap, stream or list, or the second send's bytes
        // would differ.
        EXPECT_EQ(messages[0]->Storage().Bytes(), messages[1]->Storage().Bytes());
    }
}

// ---- image objects, files and streams ----

TEST_F(SessionImagesTest, BitmapPayloadIsItsBmpFile) {
    TBitmap bitmap(3, 2);
    bitmap.Canvas().SetPixels(1, 1, 0x123456);
    Session().SendBitmap("B", bitmap);
    // The payload is the BMP file the bitmap itself would save. The one coloured pixel keeps the
    // picture from being all one colour.
    EXPECT_EQ(Single().Storage().Bytes(), test::SavedBytes(bitmap));
}

TEST_F(SessionImagesTest, BitmapOfWidthZeroSendsAnEmptyPayload) {
    TBitmap bitmap(0, 10);
    Session().SendBitmap("Empty", bitmap);
    EXPECT_EQ(Single().Title(), "Bitmap=Empty");
    // A zero-width bitmap still produces a message with the usual title, but with zero payload
    // bytes.
    EXPECT_EQ(Single().Storage().Size(), 0);
}

TEST_F(SessionImagesTest, IconAndMetafilePayloadsAreTheirFiles) {
    TBitmap pixels(2, 2);
    TIcon icon;
    icon.Assign(pixels);
    TMemoryStream iconFile;
    icon.SaveToStream(iconFile);
    Session().SendIcon("I", icon);
    // The icon is built from a 2×2 bitmap, and its payload must equal what SaveToStream writes.
    EXPECT_EQ(Single().Storage().Bytes(), iconFile.Bytes());

    // A minimal placeable metafile, written back as loaded while Enhanced is false.
    Bytes wmf;
    // Builds the header field by field in little-endian order: this 32-bit key, six 16-bit fields
    // and a 32-bit zero, which together make 4 + 12 + 4 = 20 bytes.
    PutLE32(wmf, 0x9AC6CDD7);
    for (std::uint16_t v : {0, 0, 0, 100, 100, 1440}) PutLE16(wmf, v);
    PutLE32(wmf, 0);
    std::uint16_t sum = 0;
    // The checksum is the XOR of the ten 16-bit words written so far, meaning all 20 header bytes.
    for (int i = 0; i < 10; ++i) sum ^= GetLE16(&wmf[2 * i]);
    PutLE16(wmf, sum);
    for (std::uint16_t v : {1, 9, 0x0300, 12, 0, 0, 3, 0, 0, 3, 0, 0}) PutLE16(wmf, v);
    TMemoryStream source = test::StreamOf(wmf);
    TMetafile metafile;
    metafile.LoadFromStream(source);
    // Drops the icon message so that Single() finds only the metafile message.
    Clear();
    Session().SendMetafile("M", metafile);
    EXPECT_EQ(Single().Storage().Bytes(), wmf);
    // With Enhanced set, the payload is written in the other format and is no longer the loaded
    // bytes. The check reads 32 bits at offset 40 of the new payload.
    metafile.SetEnhanced(true);
    Clear();
    Session().SendMetafile("M", metafile);
    EXPECT_EQ(GetLE32(Single().Storage().Memory() + 40), 0x464D4520u); // " EMF"
}

TEST_F(SessionImagesTest, FileFormsSendTheFileBytesWhateverTheyAre) {
    const std::string content = "plain text, not a picture\n";
    TempFile file(content);
    const Bytes expected(content.begin(), content.end());
    const std::function<void(TKXRLogSession&, const UnicodeString&)> forms[] = {
        [](auto& s, auto& f) { s.SendBitmapFile("F", f); },
        [](auto& s, auto& f) { s.SendIconFile("F", f); },
        [](auto& s, auto& f) { s.SendMetafileFile("F", f); },
    };
    for (const auto& send : forms) {
        // Each form starts from an empty list so that Single() sees only its own message.
        Clear();
        send(Session(), UnicodeString(file.Path()));
        EXPECT_EQ(Single().Storage().Bytes(), expected);
    }
}

TEST_F(SessionImagesTest, MissingFileRaisesBeforeTheLevelFilterAndSendsNothing) {
    // Nothing is allowed, yet the open error must still come, because opening the file happens
    // before the filter runs.
    Session().SetAllowLogLevel(KXRLogLevelOff);
    const std::string path = "/nonexistent/picture.bmp";
    const std::function<void(TKXRLogSession&)> forms[] = {
        [&](auto& s) { s.SendBitmapFile("F", path); },
        [&](auto& s) { s.SendIconFile(KXRLogLevelTrace, "F", path); },
        [&](auto& s) { s.SendMetafileFile("F", path); },
    };
    for (const auto& send : forms) {
        try {
            send(Session());
            ADD_FAILURE() << "no exception";
        } catch (const EFOpenError& e) {
            // The message is "Cannot open file " followed by the path exactly as given.
            EXPECT_EQ(e.Message(), UnicodeString("Cannot open file " + path));
        }
    }
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SessionImagesTest, StreamAtItsEndIsSentWholeAndLeftAtItsEnd) {
    const Bytes content{1, 2, 3, 4, 5};
    TMemoryStream stream = StreamAtEnd(content);
    ASSERT_EQ(stream.Position(), 5);
    // The stream is at 5 on entry, and all five bytes must still be sent, leaving it at 5
    // afterwards.
    Session().SendMetafileStream("M", stream);
    EXPECT_EQ(Single().Storage().Bytes(), content);
    EXPECT_EQ(stream.Position(), 5);
}

// ---- canvases and device contexts ----

class SessionCopyTest : public SessionImagesTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SessionCopyTest, CopiesTheRectangleFromItsOwnCorner) {
    TBitmap source(8, 8);
    for (int y = 0; y < 8; ++y) {
        // Each pixel's colour encodes its own coordinates as 0x010000 + 16*y + x, so every copied
        // pixel shows where it came from.
        for (int x = 0; x < 8; ++x) source.Canvas().SetPixels(x, y, 0x010000 + 16 * y + x);
    }
    // The rectangle is {left, top, right, bottom}, so the copy is 5−2 = 3 pixels wide and 7−3 = 4
    // pixels high.
    const TRect rect{2, 3, 5, 7};
    if (GetParam()) {
        Session().SendCanvas("C", source.Canvas(), rect);
    } else {
        Session().SendHDC("C", source.Canvas().Handle(), rect);
    }
    const Bytes& payload = Single().Storage().Bytes();
    const TBmp bmp(payload);
    EXPECT_EQ(bmp.Width(), 3);
    EXPECT_EQ(bmp.Height(), 4);
    EXPECT_EQ(bmp.Bits(), 32); // the display's format
    // The header's file size must match the payload length, so the payload is one BMP file with
    // nothing after it.
    EXPECT_EQ(bmp.FileSize(), payload.size());
    for (int y = 0; y < 4; ++y) {
        // Output pixel (x, y) comes from source pixel (2+x, 3+y). For example, (0, 0) must be
        // 0x010000 + 16*3 + 2 = 0x010032.
        for (int x = 0; x < 3; ++x) EXPECT_EQ(bmp.Pixel(x, y), 0x010000u + 16 * (3 + y) + (2 + x));
    }
}

TEST_P(SessionCopyTest, RectangleReachingPastTheSourceLeavesWhite) {
    TBitmap source(4, 4);
    source.Canvas().FillRect(TRect{0, 0, 4, 4}, clBlack);
    if (GetParam()) {
        // The 4-pixel rectangle starts at (2, 2) of a 4×4 source. Output (1, 1) maps to source (3,
        // 3), which is black, while output (2, 2) maps to (4, 4), which lies outside the source
        // and stays white.
        Session().SendCanvas("C", source.Canvas(), TRect{2, 2, 6, 6});
    } else {
        Session().SendHDC("C", source.Canvas().Handle(), TRect{2, 2, 6, 6});
    }
    const TBmp bmp(Single().Storage().Bytes());
    EXPECT_EQ(bmp.Pixel(1, 1), clBlack);
    EXPECT_EQ(bmp.Pixel(2, 2), clWhite);
}

TEST_P(SessionCopyTest, NegativeRectangleSendsAnEmptyPayload) {
    TBitmap source(4, 4);
    if (GetParam()) {
        Session().SendCanvas("C", source.Canvas(), TRect{3, 3, 1, 1});
    } else {
        Session().SendHDC("C", source.Canvas().Handle(), TRect{3, 3, 1, 1});
    }
    // Right and bottom are below left and top, so the size is negative. The message is still sent,
    // with an empty payload.
    EXPECT_EQ(Single().Storage().Size(), 0);
}

// Runs every copy test once through SendCanvas (true) and once through SendHDC (false), naming
// each run after the call it makes.
INSTANTIATE_TEST_SUITE_P(CanvasAndHDC, SessionCopyTest, ::testing::Values(true, false),
                         [](const auto& info) {
                             return std::string(info.param ? "SendCanvas" : "SendHDC");
                         });

TEST_F(SessionImagesTest, HDCWithNothingToReadSendsWhite) {
    // A null device context gives nothing to copy. The result is a white bitmap rather than an
    // error or an empty payload.
    Session().SendHDC("H", nullptr, TRect{0, 0, 2, 2});
    const TBmp bmp(Single().Storage().Bytes());
    EXPECT_EQ(bmp.Pixel(1, 1), clWhite);
}

// ---- image lists ----

namespace {

// Image i of the list is filled with the colour ImageColor(i).
TColor ImageColor(int AIndex) { return 0x102030u + static_cast<TColor>(AIndex); }

// Each image is a solid fill of ImageColor(i) with no mask, so the colour at (0, 0) of a sent
// image identifies its index. Images are ASize pixels square, 4 by default.
std::unique_ptr<TImageList> ListOf(int ACount, int ASize = 4) {
    auto list = std::make_unique<TImageList>(ASize, ASize);
    for (int i = 0; i < ACount; ++i) {
        TBitmap image(ASize, ASize);
        image.Canvas().FillRect(TRect{0, 0, ASize, ASize}, ImageColor(i));
        list->Add(image, nullptr);
    }
    return list;
}

// The colours of the BMP files after the 23-byte header, in order.
std::vector<TColor> ImagesIn(const Bytes& APayload) {
    std::vector<TColor> colors;
    // Skips the 23-byte list header. Each step then moves past one whole BMP file using the size
    // stored in that file's own header.
    std::size_t at = 23;
    while (at < APayload.size()) {
        const TBmp bmp(APayload, at);
        colors.push_back(bmp.Pixel(0, 0));
        at += bmp.FileSize();
    }
    // The BMP files must fill the payload exactly. A stray tail or an overrun would leave the
    // offset somewhere other than the payload's end.
    EXPECT_EQ(at, APayload.size());
    return colors;
}

} // namespace

// From and To are passed to SendImageList as they are. Sent lists the indexes of the images
// expected in the payload, in order.
struct RangeCase {
    const char* Name;
    int From, To;
    std::vector<int> Sent;
};

class SessionImageListRange : public SessionImagesTest,
                              public ::testing::WithParamInterface<RangeCase> {};

TEST_P(SessionImageListRange, SendsTheClampedRange) {
    const RangeCase& c = GetParam();
    const auto list = ListOf(5);
    Session().SendImageList("L", list.get(), c.From, c.To);
    const Bytes& payload = Single().Storage().Bytes();
    ASSERT_GE(payload.size(), 23u);
    EXPECT_EQ(GetLE32(&payload[19]), 5u); // the whole list's count
    std::vector<TColor> expected;
    for (int i : c.Sent) expected.push_back(ImageColor(i));
    EXPECT_EQ(ImagesIn(payload), expected);
}

// The range is clamped to the list: −4..100 on five images sends 0..4. A reversed range such as
// 3..1, or one starting past the end such as 7..9, sends no images.
INSTANTIATE_TEST_SUITE_P(Ranges, SessionImageListRange,
                         ::testing::Values(RangeCase{"OneToThree", 1, 3, {1, 2, 3}},
                                           RangeCase{"BeyondBothEnds", -4, 100, {0, 1, 2, 3, 4}},
                                           RangeCase{"Reversed", 3, 1, {}},
                                           RangeCase{"Single", 4, 4, {4}},
                                           RangeCase{"PastTheEnd", 7, 9, {}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(SessionImagesTest, ImageListHeaderCarriesTheListsProperties) {
    auto list = ListOf(2, 16);
    list->SetBlendColor(0x00112233);
    list->SetBkColor(clNone);
    list->SetImageType(itMask);
    list->SetMasked(false);
    list->SetShareImages(true);
    Session().SendImageList("L", list.get());
    const Bytes& payload = Single().Storage().Bytes();
    ASSERT_GE(payload.size(), 23u);
    // The header is laid out as: bytes 0–3 blend colour, 4–7 background colour, 8–11 width, 12–15
    // height, one byte each at 16, 17 and 18, then the image count at 19–22.
    EXPECT_EQ(GetLE32(&payload[0]), 0x00112233u);
    // clNone appears here as 0x1FFFFFFF.
    EXPECT_EQ(GetLE32(&payload[4]), 0x1FFFFFFFu);
    EXPECT_EQ(GetLE32(&payload[8]), 16u);
    EXPECT_EQ(GetLE32(&payload[12]), 16u);
    EXPECT_EQ(payload[16], 1); // masks
    // Masked is false here, so this byte is 0.
    EXPECT_EQ(payload[17], 0);
    // ShareImages is true here, so this byte is 1.
    EXPECT_EQ(payload[18], 1);
    EXPECT_EQ(GetLE32(&payload[19]), 2u);
    const TBmp first(payload, 23);
    EXPECT_EQ(first.Width(), 16);
    EXPECT_EQ(first.Bits(), 32);
    EXPECT_EQ(first.Pixel(0, 0), clBlack); // the mask of an unmasked list: all shown
    // Both images are sent as BMP files of the same size, so the payload is exactly the header
    // plus twice one file's size.
    EXPECT_EQ(payload.size(), 23u + 2 * first.FileSize());
}

TEST_F(SessionImagesTest, ImageListTransparentPixelsShowWhite) {
    TImageList list(2, 1);
    TBitmap image(2, 1);
    image.Canvas().FillRect(TRect{0, 0, 2, 1}, clBlack);
    TBitmap mask(2, 1);
    // In the mask, black means shown and white means transparent. The payload must show the
    // transparent pixel as white, not as the image's black.
    mask.Canvas().SetPixels(0, 0, clBlack); // pixel 1 stays white: transparent
    list.Add(image, &mask);
    Session().SendImageList("L", &list);
    const TBmp bmp(Single().Storage().Bytes(), 23);
    EXPECT_EQ(bmp.Pixel(0, 0), clBlack);
    EXPECT_EQ(bmp.Pixel(1, 0), clWhite);
}

TEST_F(SessionImagesTest, EmptyListSendsTheHeaderAloneAndNoListSendsNothing) {
    TImageList empty;
    Session().SendImageList("L", &empty);
    const Bytes& payload = Single().Storage().Bytes();
    // An empty list still sends the full 23-byte header, with a count of 0 and no image files
    // after it.
    ASSERT_EQ(payload.size(), 23u);
    EXPECT_EQ(GetLE32(&payload[19]), 0u);
    Clear();
    // A null list sends no message in either form, unlike an empty list.
    Session().SendImageList("L", nullptr);
    Session().SendImageList(KXRLogLevelError, "L", nullptr, 0, 3);
    EXPECT_TRUE(Messages().empty());
}

TEST_F(SessionImagesTest, WithoutDisplayScreenshotsSendEmptyPayloads) {
    const char* saved = std::getenv("DISPLAY");
    // Copies the value before unsetenv, because the pointer returned by getenv may no longer be
    // valid once the variable is removed.
    const std::string display = saved ? saved : "";
    unsetenv("DISPLAY");
    Session().SendScreenShot("W", 12345);
    Session().SendDesktopScreenshot();
    // Puts the variable back only if it was set at the start, so the tests that follow see the
    // environment unchanged.
    if (saved) setenv("DISPLAY", display.c_str(), 1);
    const auto& messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1]->Title(), "Bitmap=Current desktop");
    // With no display both screenshot calls still send a message, but each payload is empty.
    for (const auto& m : messages) EXPECT_EQ(m->Storage().Size(), 0);
}

} // namespace
} // namespace vantrel
