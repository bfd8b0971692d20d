// Decoding a frame in place, and the frame file that vantrel-console --raw and vantrel-viewer
// write and read.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TempDir.h"
#include "tools/receiver/Frames.h"

using namespace vantrel;
using namespace vantrel::receiver;

TEST(ByteViewStream, ReadsAndSeeksWithinItsBytes) {
    const char data[] = "abcdef";
    TByteViewStream s(data, 6);
    char buf[8] = {};
    EXPECT_EQ(s.Read(buf, 4), 4);
    EXPECT_EQ(std::string(buf, 4), "abcd");
    EXPECT_EQ(s.Read(buf, 4), 2);
    EXPECT_EQ(s.Read(buf, 4), 0);
    EXPECT_EQ(s.Seek(-2, TSeekOrigin::soEnd), 4);
    EXPECT_EQ(s.Seek(100, TSeekOrigin::soCurrent), 6);
    EXPECT_EQ(s.Seek(-100, TSeekOrigin::soBeginning), 0);
    EXPECT_EQ(s.Size(), 6);
    EXPECT_EQ(s.Write("x", 1), 0);
    EXPECT_THROW(s.SetSize(2), EStreamError);
}

TEST(FrameFile, FramesWrittenAreReadBackInOrder) {
    std::string file;
    AppendFrame(file, "abc", 3);
    AppendFrame(file, "", 0);
    AppendFrame(file, std::string(70000, 'x').data(), 70000);
    EXPECT_EQ(file.substr(0, 7), std::string("\x03\0\0\0abc", 7));
    test::TempFile f(file);
    TFrameFileReader reader(f.Path());
    std::vector<std::uint8_t> frame;
    std::vector<std::size_t> sizes;
    while (reader.Next(frame)) sizes.push_back(frame.size());
    EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 0, 70000}));
    EXPECT_EQ(reader.Error(), "");
    EXPECT_EQ(reader.Position(), file.size());
}

TEST(FrameFile, DamagedFilesStopWithAReason) {
    struct Case {
        const char* Name;
        std::string Bytes;
        std::size_t Frames;
        const char* Error;
    };
    std::string good;
    AppendFrame(good, "ab", 2);
    const Case cases[] = {
        {"cut in the length", good + std::string("\x05\0", 2), 1,
         "the file ends inside a frame at byte 6"},
        {"cut in the bytes", good + std::string("\x05\0\0\0ab", 6), 1,
         "the file ends inside a frame at byte 6"},
        {"absurd length", good + std::string("\xff\xff\xff\xff", 4), 1, "claims 4294967295 bytes"},
    };
    for (const auto& c : cases) {
        test::TempFile f(c.Bytes);
        TFrameFileReader reader(f.Path());
        std::vector<std::uint8_t> frame;
        std::size_t frames = 0;
        while (reader.Next(frame)) ++frames;
        EXPECT_EQ(frames, c.Frames) << c.Name;
        EXPECT_NE(reader.Error().find(c.Error), std::string::npos)
            << c.Name << ": " << reader.Error();
    }
    TFrameFileReader missing("/nonexistent/frames");
    std::vector<std::uint8_t> frame;
    EXPECT_FALSE(missing.Next(frame));
    EXPECT_NE(missing.Error().find("cannot open /nonexistent/frames"), std::string::npos);
}
