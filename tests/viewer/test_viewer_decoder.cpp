// What the viewer's decoder makes of frames that are no messages: each counted with its reason,
// none a row with default fields.
#include <gtest/gtest.h>

#include "support/WorkedExample.h"
#include "tools/viewer/MessageStore.h"

using namespace vantrel;
using namespace vantrel::viewer;

TEST(ViewerDecoder, AFrameShorterThanTheFixedHeaderIsABadFrameAndTheNextMessageARow) {
    const std::vector<std::uint8_t> good = test::WorkedExample();
    TDecoder decoder;
    TBatch batch;
    // Marker, version, type and two bytes; then the fixed header less its last byte.
    decoder.Add(batch, good.data(), 8, std::nullopt);
    decoder.Add(batch, good.data(), 53, std::nullopt);
    decoder.Add(batch, good.data(), good.size(), std::nullopt);
    EXPECT_EQ(batch.BadFrames, 2u);
    EXPECT_EQ(batch.LastError, "a frame of 53 bytes is not a log message: Message read error");
    ASSERT_EQ(batch.Rows.size(), 1u);
    EXPECT_EQ(batch.Rows[0].ProcessId, 0x1234u);
}
