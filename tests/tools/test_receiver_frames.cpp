// Decoding a frame in place, and frame files read as a source.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/system/FrameFile.h"
#include "support/TempDir.h"
#include "tools/receiver/FileSource.h"
#include "tools/receiver/Frames.h"

using namespace vantrel;
using namespace vantrel::receiver;

// Reads stop at the end, returning 4, then 2, then 0. Seeks clamp into 0..6: -2 from the end gives
// 4, +100 from current gives 6, and -100 from the start gives 0. Write writes nothing and SetSize
// throws, so the view cannot change its bytes.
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

// A higher numeric suffix is older, and numbers compare as numbers, so .10 comes before .2. The
// unsuffixed file comes last. Files group by base name, and names without such a suffix keep the
// given order.
TEST(OrderRotatedFiles, OldestFirstWhateverOrderTheyAreNamedIn) {
    using receiver::OrderRotatedFiles;
    using TFiles = std::vector<std::string>;
    struct Case {
        TFiles Given, Ordered;
    };
    const Case cases[] = {
        {{"a.frames", "a.frames.1", "a.frames.10", "a.frames.2"},
         {"a.frames.10", "a.frames.2", "a.frames.1", "a.frames"}},
        {{"a.frames.1", "b.frames", "a.frames", "b.frames.3"},
         {"a.frames.1", "a.frames", "b.frames.3", "b.frames"}},
        {{"x.log"}, {"x.log"}},
        {{"v1.2", "v1.x"}, {"v1.2", "v1.x"}},
        {{"run.frames.1"}, {"run.frames.1"}},
    };
    for (const auto& c : cases) EXPECT_EQ(OrderRotatedFiles(c.Given), c.Ordered);
}

namespace {

// All frames go into one buffer, appended in binary mode so earlier frames stay. The temporary
// stream closes at the end of the statement, so the bytes are in the file before the next step.
void AppendFrames(const std::string& path, const std::vector<std::string>& frames) {
    std::string bytes;
    for (const std::string& frame : frames) AppendFrame(bytes, frame.data(), frame.size());
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

} // namespace

// A followed file that the writer rotates twice while nobody reads: the rest of the old file,
// then the file it was rotated through, then the new one; nothing missed, nothing twice.
TEST(FileSource, FollowingReadsTheFilesRotatedThroughWhileNobodyLooked) {
    const test::TempDir dir;
    const std::string path = dir.Path() + "/app.frames";
    AppendFrames(path, {"a1", "a2"});
    std::vector<std::string> reports, read;
    // Runs in following mode; any problem reported through the callback would fail the last
    // checks.
    TFileSource source({path}, true, [&](const std::string& what) { reports.push_back(what); });
    const auto readAll = [&] {
        read.clear();
        source.Read([&](const void* data,
                        std::size_t size) { read.emplace_back(static_cast<const char*>(data), size); },
                    100, 1 << 20);
        return read;
    };
    EXPECT_EQ(readAll(), (std::vector<std::string>{"a1", "a2"}));
    // A second read finds nothing, so no frame comes twice.
    EXPECT_TRUE(readAll().empty());

    AppendFrames(path, {"a3"});
    std::filesystem::rename(path, path + ".1");
    AppendFrames(path, {"b1", "b2"});
    // Now the file that was being read is app.frames.2, holding a3 unread. app.frames.1 holds b1
    // and b2, and app.frames holds c1; all must come in that order.
    std::filesystem::rename(path + ".1", path + ".2");
    std::filesystem::rename(path, path + ".1");
    AppendFrames(path, {"c1"});
    EXPECT_EQ(readAll(), (std::vector<std::string>{"a3", "b1", "b2", "c1"}));

    // Rotated once more: the files before it are not read again.
    std::filesystem::rename(path + ".1", path + ".2");
    std::filesystem::rename(path, path + ".1");
    AppendFrames(path, {"d1"});
    EXPECT_EQ(readAll(), (std::vector<std::string>{"d1"}));
    // reports.front() is only streamed when the expectation fails, that is, when reports is not
    // empty.
    EXPECT_TRUE(reports.empty()) << reports.front();
    // A followed source has not ended here.
    EXPECT_FALSE(source.Ended());
}
