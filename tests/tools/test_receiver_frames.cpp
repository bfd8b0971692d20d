// Decoding a frame in place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/receiver/FileSource.h"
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
