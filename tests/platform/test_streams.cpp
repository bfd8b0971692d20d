/*
 * Tests of the in-memory and file streams and of GUID conversion between text and 16 bytes. Each
 * test builds its own stream, file or GUID and checks sizes, positions, the error type raised and,
 * where given, the exact message text, so changing a message in the stream or conversion code
 * fails these tests. The file tests use a temporary file helper and expect /tmp to be a directory.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <vantrel/platform/rtl/Classes.h>
#include <vantrel/platform/rtl/Guid.h>
#include "support/TempDir.h"

using namespace vantrel;
using test::TempFile;

TEST(MemoryStream, WritesReadsSeeksAndGrows) {
    TMemoryStream s;
    s.WriteBuffer("hello", 5);
    EXPECT_EQ(s.Size(), 5);
    EXPECT_EQ(s.Position(), 5);
    s.SetPosition(1);
    char buf[4] = {};
    // Read asks for 10 bytes from position 1 of a 5-byte stream and returns only the 4 that
    // remain. At the end it returns 0, while ReadBuffer raises EReadError instead of giving a
    // short count.
    EXPECT_EQ(s.Read(buf, 10), 4);
    EXPECT_EQ(std::string(buf, 4), "ello");
    EXPECT_EQ(s.Read(buf, 1), 0);
    EXPECT_THROW(s.ReadBuffer(buf, 1), EReadError);
    // Setting the position past the end (7 on a 5-byte stream) and writing one byte grows the size
    // to 8, the position plus the length written.
    s.SetPosition(7);
    s.WriteBuffer("!", 1);
    EXPECT_EQ(s.Size(), 8);
}

TEST(MemoryStream, CopyFromWholeSourceIsChunkedAndLeavesSourceAtEnd) {
    TMemoryStream src, dst;
    std::string data(3000, 'x');
    src.WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
    // A count of 0 copies the whole source from its start, in chunks of 1024, so 3000 bytes pass
    // in three chunks.
    dst.CopyFrom(src, 0, 1024);
    EXPECT_EQ(dst.Size(), 3000);
    EXPECT_EQ(src.Position(), 3000);
}

TEST(FileStream, MissingFileRaisesCannotOpen) {
    try {
        TFileStream f("/nonexistent/x.bin", fmOpenRead | fmShareDenyWrite);
        FAIL() << "no error";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(e.Message(), UnicodeString("Cannot open file /nonexistent/x.bin"));
    }
}

TEST(FileStream, ADirectoryIsNoFile) {
    EXPECT_THROW(TFileStream("/tmp", fmOpenRead | fmShareDenyWrite), EFOpenError);
}

TEST(FileStream, DenyWriteReadersShareButRefuseWhileAWriterHoldsTheFile) {
    TempFile file("abc");
    {
        TFileStream r1(file.Path(), fmOpenRead | fmShareDenyWrite);
        TFileStream r2(file.Path(), fmOpenRead | fmShareDenyWrite);
        // Two readers that deny writers can share the file, but opening it for writing is then
        // refused.
        EXPECT_THROW(TFileStream(file.Path(), fmOpenWrite), EFOpenError);
        EXPECT_EQ(r1.Size(), 3);
    }
    TFileStream writer(file.Path(), fmOpenReadWrite);
    // Once a writer holds the file, a reader that asks to deny writers is refused as well.
    EXPECT_THROW(TFileStream(file.Path(), fmOpenRead | fmShareDenyWrite), EFOpenError);
}

TEST(Guid, RoundTripsRegistryFormAndBinaryForm) {
    const TGUID g = StringToGUID("{d3f85e8a-2834-45cf-b42c-15db0efe6027}");
    // Lowercase hex is accepted on input, and the text is written back in uppercase inside braces.
    EXPECT_EQ(GUIDToString(g), UnicodeString("{D3F85E8A-2834-45CF-B42C-15DB0EFE6027}"));
    std::uint8_t b[16];
    g.ToBytes(b);
    const std::uint8_t expected[16] = {0x8a, 0x5e, 0xf8, 0xd3, 0x34, 0x28, 0xcf, 0x45,
                                       0xb4, 0x2c, 0x15, 0xdb, 0x0e, 0xfe, 0x60, 0x27};
    EXPECT_EQ(0, std::memcmp(b, expected, 16));
    EXPECT_EQ(TGUID::FromBytes(b), g);
}

TEST(Guid, RejectsTextsNotInRegistryForm) {
    // Each text is wrong in one way: empty, one digit short, no braces, a non-hex digit, a wrong
    // separator. Each must raise EConvertError quoting the text.
    for (const char* bad :
         {"", "{D3F85E8A-2834-45CF-B42C-15DB0EFE602}", "D3F85E8A-2834-45CF-B42C-15DB0EFE6027",
          "{D3F85E8A-2834-45CF-B42C-15DB0EFE602G}", "{D3F85E8A+2834-45CF-B42C-15DB0EFE6027}"}) {
        try {
            StringToGUID(bad);
            ADD_FAILURE() << bad;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(),
                      UnicodeString(std::string("'") + bad + "' is not a valid GUID value"));
        }
    }
}
