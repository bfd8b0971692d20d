// What the viewer's decoder makes of frames: those that are no messages each counted with its
// reason, none a row with default fields; the source location beside the title; the order the
// viewer's state shows rows in.
#include <gtest/gtest.h>

#include "support/WorkedExample.h"
#include "tools/viewer/ViewerState.h"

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

// The source location is held as text beside the title, and kept when the rows of a source
// are merged again without those of another.
TEST(ViewerDecoder, TheSourceLocationIsHeldBesideTheTitle) {
    TDecoder decoder("file.vlog");
    TBatch batch;
    for (const bool located : {true, false}) {
        TKXRLogMessage m;
        m.SetTitle(UnicodeString(u"Count=42"));
        if (located) m.SetSourceLocation({"src/app.cpp", 17, "int main()"});
        TMemoryStream out;
        m.SaveToStream(out);
        decoder.Add(batch, out.Bytes().data(), out.Bytes().size(), std::nullopt);
    }
    TMessageStore store;
    store.Append(batch);
    TMessageStore again;
    std::vector<TBatch> kept = store.Without(LiveSource);
    ASSERT_EQ(kept.size(), 1u);
    again.Append(kept[0]);
    for (const TMessageStore* held : {&store, &again}) {
        ASSERT_EQ(held->Size(), 2u);
        const TRow &located = held->Row(0), &plain = held->Row(1);
        EXPECT_EQ(held->Title(located), "Count=42");
        EXPECT_EQ(held->Location(located), "src/app.cpp:17");
        EXPECT_EQ(held->Function(located), "int main()");
        EXPECT_EQ(held->Message(located)->SourceLocation().Line, 17u);
        EXPECT_EQ(held->Title(plain), "Count=42");
        EXPECT_EQ(held->Location(plain), "");
        EXPECT_EQ(held->Function(plain), "");
    }
}

// The rows of each source are shown in the order they came, those of different sources merged
// by the time sent; of rows at the same time, the one that came first stays first. Each batch
// is a source of its own; titles tell the order the rows came in: "n=sent".
TEST(ViewerState, SourcesAreMergedInTheOrderSentAndTellWhichRowsMoved) {
    const auto batchOf = [](std::initializer_list<double> sent, int& number) {
        TBatch batch;
        batch.Origins.push_back({"S", "C", "U", "A", "source " + std::to_string(number)});
        double latest = 0; // as TDecoder keeps it for its source
        for (const double time : sent) {
            const std::string title = std::to_string(number++) + "=" + std::to_string(int(time));
            TRow row;
            row.Offset = static_cast<std::uint32_t>(batch.Bytes.size());
            row.TitleSize = static_cast<std::uint32_t>(title.size());
            row.Sent = time;
            row.Order = latest = std::max(latest, time);
            row.Subtype = NoSubtype;
            batch.Bytes.insert(batch.Bytes.end(), title.begin(), title.end());
            batch.Rows.push_back(row);
        }
        return batch;
    };
    struct Case {
        std::vector<std::initializer_list<double>> Batches;
        std::vector<std::string> Shown;
        std::optional<std::size_t> LastMovedFrom;
    };
    const Case cases[] = {
        {{{1, 2}, {3}}, {"0=1", "1=2", "2=3"}, std::nullopt},
        {{{3, 1, 2}}, {"0=3", "1=1", "2=2"}, std::nullopt},
        {{{1, 3, 5}, {2, 4}}, {"0=1", "3=2", "1=3", "4=4", "2=5"}, 1},
        {{{1, 4}, {3, 2, 5}}, {"0=1", "2=3", "3=2", "1=4", "4=5"}, 1},
        {{{5}, {1, 1}}, {"1=1", "2=1", "0=5"}, 0},
        {{{2, 2}, {2}, {1, 2}}, {"3=1", "0=2", "1=2", "2=2", "4=2"}, 0},
    };
    for (const Case& c : cases) {
        TViewerState state;
        int number = 0;
        std::optional<std::size_t> movedFrom;
        for (const auto& sent : c.Batches) {
            TBatch batch = batchOf(sent, number);
            movedFrom = state.Merge(batch).MovedFrom;
        }
        const auto shown = [&] {
            std::vector<std::string> titles;
            for (const std::uint32_t i : state.Shown())
                titles.emplace_back(state.Store().Title(state.Store().Row(i)));
            return titles;
        };
        EXPECT_EQ(shown(), c.Shown);
        EXPECT_EQ(movedFrom, c.LastMovedFrom);
        // A new filter keeps the order.
        state.SetFilter({});
        EXPECT_EQ(shown(), c.Shown);
    }
}
