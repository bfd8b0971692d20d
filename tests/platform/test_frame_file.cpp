// The frame file that the file transport, vantrel-console (--raw, --open) and vantrel-viewer
// write and read.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/system/FrameFile.h"
#include "platform/system/PrivateFile.h"
#include "support/TempDir.h"

using namespace vantrel;

TEST(FrameFile, FramesWrittenAreReadBackInOrder) {
    std::string file;
    // Each frame is a four-byte little-endian length followed by its bytes, as the first seven
    // bytes show for abc; the 70000-byte frame needs more than 16 bits of length.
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
    // good is 6 bytes, so a frame cut in its length or in its bytes is reported at byte 6, where
    // the cut frame starts; a length of all ones is reported by the size it claims.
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
    // A file that cannot be opened yields no frames, and Error names the path.
    TFrameFileReader missing("/nonexistent/frames");
    std::vector<std::uint8_t> frame;
    EXPECT_FALSE(missing.Next(frame));
    EXPECT_NE(missing.Error().find("cannot open /nonexistent/frames"), std::string::npos);
}

// A cut last frame is where a writer was stopped: everything before it is read, and a follower
// gets the frame once its writer has finished it.
TEST(FrameFile, ACutLastFrameIsReadOnceItIsWhole) {
    std::string whole;
    AppendFrame(whole, "first", 5);
    AppendFrame(whole, "second", 6);
    test::TempDir dir;
    // The last 3 bytes of the second frame are held back, so the 9-byte first frame reads whole
    // and the cut is reported at byte 9.
    const std::string path = dir.Write("frames", whole.substr(0, whole.size() - 3));
    TFrameFileReader reader(path);
    std::vector<std::uint8_t> frame;
    ASSERT_TRUE(reader.Next(frame));
    EXPECT_EQ(std::string(frame.begin(), frame.end()), "first");
    EXPECT_FALSE(reader.Next(frame));
    EXPECT_TRUE(reader.Truncated());
    EXPECT_EQ(reader.Error(), "the file ends inside a frame at byte 9");
    // Appending the rest to the same path lets the same reader pick up the finished frame, which
    // clears Truncated and Error.
    std::ofstream(path, std::ios::binary | std::ios::app) << whole.substr(whole.size() - 3);
    ASSERT_TRUE(reader.Next(frame));
    EXPECT_EQ(std::string(frame.begin(), frame.end()), "second");
    EXPECT_FALSE(reader.Next(frame));
    EXPECT_FALSE(reader.Truncated());
    EXPECT_EQ(reader.Error(), "");
}

// What a writer finds in a file it is to append to.
TEST(FrameFile, TheChainEndOfAFile) {
    std::string two;
    AppendFrame(two, "KXRL1", 5);
    AppendFrame(two, "KXRL22", 6);
    struct Case {
        const char* Name;
        std::string Bytes;
        std::uint64_t WholeBytes;
        bool IsFrameFile;
    };
    // WholeBytes counts only complete frames and FileBytes the real size. A cut first frame still
    // counts as a frame file with 0 whole bytes, while plain text does not. A damaged length after
    // whole frames stops the chain at those frames.
    const Case cases[] = {
        {"empty", "", 0, true},
        {"whole frames", two, two.size(), true},
        {"cut in the last frame", two + std::string("\x09\0\0\0KXR", 7), two.size(), true},
        {"cut in the last length", two + std::string("\x09\0", 2), two.size(), true},
        {"cut in the first frame", two.substr(0, 6), 0, true},
        {"text", "hello, this is no frame file\n", 0, false},
        {"a damaged length after whole frames", two + "\xff\xff\xff\xff", two.size(), true},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        const std::string path = dir.Write("f", c.Bytes);
        // FindFrameChainEnd works on an open descriptor, so each case opens and closes its own.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const TFrameChainEnd end = FindFrameChainEnd(fd);
        ::close(fd);
        EXPECT_EQ(end.WholeBytes, c.WholeBytes) << c.Name;
        EXPECT_EQ(end.FileBytes, c.Bytes.size()) << c.Name;
        EXPECT_EQ(end.IsFrameFile, c.IsFrameFile) << c.Name;
    }
}
