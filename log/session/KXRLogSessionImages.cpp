/*
 * Sends pictures: bitmaps, icons, metafiles, copies of a canvas, a device context or the screen,
 * and image lists. In-memory pictures are saved into a memory stream and passed on to the matching
 * Stream method. Icon and metafile files are opened and passed on the same way, while bitmap files
 * go through SendCustomFile. Each Stream method ends in SendPayload with the picture kind as its
 * title. The capturing methods check the level before any drawing or encoding, then build a bitmap
 * and end in SendBitmap.
 */
#include <memory>

#include <vantrel/log/session/KXRLogSession.h>
#include <vantrel/platform/graphics/Bitmap.h>
#include <vantrel/platform/graphics/Canvas.h>
#include <vantrel/platform/graphics/Icon.h>
#include <vantrel/platform/graphics/ImageList.h>
#include "platform/graphics/LittleEndian.h"
#include <vantrel/platform/graphics/Metafile.h>
#include "platform/graphics/Screen.h"

namespace vantrel {

namespace {

// Opened as SendCustomFile opens its files: reading, others may read but not write.
TFileStream OpenPicture(const UnicodeString& AFileName) {
    return TFileStream(AFileName, fmOpenRead | fmShareDenyWrite);
}

} // namespace

void TKXRLogSession::SendBitmap(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                const TBitmap& AValue) {
    // Nothing is captured or encoded for a message below the allowed level.
    if (!IsAllowed(ALogLevel)) return;
    TMemoryStream stream;
    AValue.SaveToStream(stream);
    SendBitmapStream(ALogLevel, AName, stream);
}

void TKXRLogSession::SendBitmapFile(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                    const UnicodeString& AFileName) {
    // Unlike icon and metafile files, a bitmap file is not opened here; it is handed to
    // SendCustomFile by name.
    SendCustomFile(ALogLevel, "Bitmap", AName, AFileName, mtDataMessage, stImage);
}

void TKXRLogSession::SendBitmapFile(const UnicodeString& AName, const UnicodeString& AFileName) {
    SendBitmapFile(DefaultLogLevel(), AName, AFileName);
}

void TKXRLogSession::SendBitmapStream(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                      TStream& AStream) {
    SendPayload(ALogLevel, "Bitmap", AName, AStream, stImage);
}

void TKXRLogSession::SendIcon(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                              const TIcon& AValue) {
    if (!IsAllowed(ALogLevel)) return;
    TMemoryStream stream;
    AValue.SaveToStream(stream);
    SendIconStream(ALogLevel, AName, stream);
}

void TKXRLogSession::SendIconFile(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                  const UnicodeString& AFileName) {
    TFileStream file = OpenPicture(AFileName);
    // The stream closes when file leaves scope, after SendIconStream returns.
    SendIconStream(ALogLevel, AName, file);
}

void TKXRLogSession::SendIconFile(const UnicodeString& AName, const UnicodeString& AFileName) {
    SendIconFile(DefaultLogLevel(), AName, AFileName);
}

void TKXRLogSession::SendIconStream(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                    TStream& AStream) {
    SendPayload(ALogLevel, "Icon", AName, AStream, stImage);
}

void TKXRLogSession::SendMetafile(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                  const TMetafile& AValue) {
    if (!IsAllowed(ALogLevel)) return;
    TMemoryStream stream;
    AValue.SaveToStream(stream);
    SendMetafileStream(ALogLevel, AName, stream);
}

void TKXRLogSession::SendMetafileFile(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                      const UnicodeString& AFileName) {
    TFileStream file = OpenPicture(AFileName);
    SendMetafileStream(ALogLevel, AName, file);
}

void TKXRLogSession::SendMetafileFile(const UnicodeString& AName, const UnicodeString& AFileName) {
    SendMetafileFile(DefaultLogLevel(), AName, AFileName);
}

void TKXRLogSession::SendMetafileStream(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                        TStream& AStream) {
    SendPayload(ALogLevel, "Metafile", AName, AStream, stImage);
}

void TKXRLogSession::SendCanvas(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                TCanvas& ACanvas, const TRect& ARect) {
    if (!IsAllowed(ALogLevel)) return;
    // The bitmap takes the rectangle's size, and the copy moves ARect's top-left corner to the
    // bitmap's origin. So a rectangle (10, 20, 110, 70) gives a 100 by 50 bitmap.
    TBitmap bitmap(ARect.Width(), ARect.Height());
    bitmap.Canvas().CopyRect(TRect{0, 0, bitmap.Width(), bitmap.Height()}, ACanvas, ARect);
    SendBitmap(ALogLevel, AName, bitmap);
}

void TKXRLogSession::SendHDC(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, HDC AHDC,
                             const TRect& ARect) {
    if (!IsAllowed(ALogLevel)) return;
    TBitmap bitmap(ARect.Width(), ARect.Height());
    // This works like SendCanvas but copies straight from the raw device context with SRCCOPY.
    BitBlt(bitmap.Canvas().Handle(), 0, 0, bitmap.Width(), bitmap.Height(), AHDC, ARect.Left,
           ARect.Top, SRCCOPY);
    SendBitmap(ALogLevel, AName, bitmap);
}

void TKXRLogSession::SendScreenShot(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                    HWND AWindow) {
    if (!IsAllowed(ALogLevel)) return;
    // Failed queries leave a zero rectangle and failed copies a white bitmap; both are sent.
    TRect rect;
    if (AWindow != 0) {
        // GetWindowRect measures the whole window, frame included, and the whole-window DC below
        // matches it.
        GetWindowRect(AWindow, rect);
    } else {
        GetWorkArea(rect);
    }
    TBitmap bitmap(rect.Width(), rect.Height());
    bitmap.SetPixelFormat(pf24bit);
    {
        // The deleter captures AWindow, so the DC is released against the same window it came
        // from, or against 0 for the desktop DC. The inner block releases the DC before the bitmap
        // is sent.
        const auto release = [AWindow](HDC ADC) { ReleaseDC(AWindow, ADC); };
        const std::unique_ptr<TDeviceContext, decltype(release)> source(
            AWindow != 0 ? GetWindowDC(AWindow) : GetDC(0), release);
        // The desktop is copied from the screen's top-left corner, wherever the work area begins.
        BitBlt(bitmap.Canvas().Handle(), 0, 0, bitmap.Width(), bitmap.Height(), source.get(), 0, 0,
               SRCCOPY);
    }
    SendBitmap(ALogLevel, AName, bitmap);
}

void TKXRLogSession::SendDesktopScreenshot(const TKXRLogLevel* ALogLevel) {
    // A window handle of 0 selects the work area and the whole-screen DC.
    SendScreenShot(ALogLevel, "Current desktop", 0);
}

void TKXRLogSession::SendImageList(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                   const TImageList* AImageList, int AFromIndex, int AToIndex) {
    if (!IsAllowed(ALogLevel)) return;
    // A null list sends nothing at all, not even the header.
    if (AImageList == nullptr) return;
    const TImageList& list = *AImageList;
    // 23 bytes, unaligned.
    std::vector<std::uint8_t> header;
    // The header fields are, in order: blend colour, background colour, width, height, image type,
    // masked, share-images and count. The 32-bit fields are little-endian. The count is the whole
    // list's, not the number of images sent.
    PutLE32(header, list.BlendColor());
    PutLE32(header, list.BkColor());
    PutLE32(header, static_cast<std::uint32_t>(list.Width()));
    PutLE32(header, static_cast<std::uint32_t>(list.Height()));
    header.push_back(static_cast<std::uint8_t>(list.ImageType()));
    header.push_back(list.Masked() ? 1 : 0);
    header.push_back(list.ShareImages() ? 1 : 0);
    PutLE32(header, static_cast<std::uint32_t>(list.Count()));
    TMemoryStream stream;
    stream.WriteBuffer(header.data(), static_cast<std::int64_t>(header.size()));

    const int from = AFromIndex < 0 ? 0 : AFromIndex;
    // Indices are clamped to the list. With Count 5, a from of -2 and a to of 9 become 0 and 4,
    // and five bitmaps follow the header. If the range is empty after clamping, only the header is
    // sent.
    const int to = AToIndex >= list.Count() ? list.Count() - 1 : AToIndex;
    for (int i = from; i <= to; ++i) {
        // A new bitmap is white, which shows where the list draws transparently.
        TBitmap bitmap(list.Width(), list.Height());
        list.Draw(bitmap.Canvas(), 0, 0, i);
        // Each image is appended as its own saved bitmap of the list's width and height, in index
        // order.
        bitmap.SaveToStream(stream);
    }
    SendPayload(ALogLevel, "ImageList", AName, stream, stImageList);
}

void TKXRLogSession::SendImageList(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                   const TImageList* AImageList) {
    if (AImageList == nullptr) return;
    // This sends the whole list, from 0 to Count - 1. An empty list gives a to of -1, so only the
    // header is sent.
    SendImageList(ALogLevel, AName, AImageList, 0, AImageList->Count() - 1);
}

} // namespace vantrel
