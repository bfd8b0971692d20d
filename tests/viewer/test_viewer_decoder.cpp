// What the viewer's decoder makes of frames: those that are no messages each counted with its
// reason, none a row with default fields; the rows read from the frames as the library reads
// them; the order the viewer's state shows rows in.
#include <gtest/gtest.h>

#include "support/WorkedExample.h"
#include "tools/receiver/Frames.h"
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

// The row is read from the frame in place, and must tell what the library's own decoding
// tells: every cut of a frame, texts with ill-formed UTF-8, a source location cut off or after
// bytes that are none.
TEST(ViewerDecoder, EveryCutOfAFrameReadsAsTheLibraryReadsIt) {
    const auto frameOf = [](std::string_view title, std::string_view session, bool located,
                            std::string_view after) {
        auto origin = std::make_shared<TKXRLogMessageOrigin>();
        origin->SessionName = UnicodeString(u"Main");
        origin->ComputerName = UnicodeString(u"PC1");
        origin->UserName = UnicodeString(u"user1");
        origin->AppName = UnicodeString(u"demo");
        TKXRLogMessage m(45000.5, origin);
        m.SetMessageType(mtDataMessage);
        m.MessageSubType().SetAsGUID(stSourceCode);
        m.SetProcessId(0x1234);
        m.SetBackgroundColor(0x00FF00);
        m.SetTitle(UnicodeString(u"PLACEHOLDER"));
        m.Storage().WriteBuffer("int x;", 6);
        if (located) m.SetSourceLocation({"src/app.cpp", 17, "int main()"});
        TMemoryStream out;
        m.SaveToStream(out);
        std::string bytes(out.Bytes().begin(), out.Bytes().end());
        // Texts the library would never send, put in place of those it sent.
        const auto replace = [&](std::string_view was, std::string_view now) {
            const std::size_t at = bytes.find(was) - 4;
            const auto size = static_cast<std::int32_t>(now.size());
            bytes.replace(at, 4 + was.size(),
                          std::string(reinterpret_cast<const char*>(&size), 4) + std::string(now));
        };
        replace("PLACEHOLDER", title);
        replace("Main", session);
        return bytes + std::string(after);
    };
    const std::string frames[] = {
        frameOf("Count=42", "Main", true, ""),
        frameOf("Na\xC3\xAFve=\xE2\x82", "Main", false, ""), // cut-off sequence
        frameOf("T=\xED\xA0\x80x", "S\xC0\xAF", true, ""),   // surrogate, overlong
        frameOf("T=\xF0\x9F\x98\x80\xFF", "\xF4\x90\x80\x80", false, "KXRS\x05"), // beyond U+10FFFF
        frameOf("T=1", "Main", false, "junk after the payload"),
    };
    std::size_t cuts = 0, rows = 0;
    for (const std::string& whole : frames)
        for (std::size_t size = 0; size <= whole.size(); ++size, ++cuts) {
            SCOPED_TRACE("frame " + std::to_string(&whole - frames) + " cut at " +
                         std::to_string(size));
            const auto* data = reinterpret_cast<const std::uint8_t*>(whole.data());
            TKXRLogMessage m;
            bool read = true;
            try {
                receiver::TByteViewStream in(data, size);
                m.LoadFromStream(in);
            } catch (const EKXRLogException&) { read = false; }
            TDecoder decoder("file");
            TBatch batch;
            decoder.Add(batch, data, size, std::nullopt);
            ASSERT_EQ(batch.Rows.size(), read ? 1u : 0u);
            if (!read) continue;
            ++rows;
            TMessageStore store;
            store.Append(batch);
            const TRow& r = store.Row(0);
            const TOrigin& o = store.Origin(r);
            EXPECT_EQ(store.Title(r), m.Title().ToUtf8());
            EXPECT_EQ(o.Session, m.SessionName().ToUtf8());
            EXPECT_EQ(o.Computer, m.ComputerName().ToUtf8());
            EXPECT_EQ(o.User, m.UserName().ToUtf8());
            EXPECT_EQ(o.App, m.AppName().ToUtf8());
            EXPECT_EQ(r.Type, m.MessageType());
            EXPECT_EQ(r.Subtype, SubtypeIndex(m.MessageSubType().AsGUID()));
            EXPECT_EQ(r.ProcessId, m.ProcessId());
            EXPECT_EQ(r.ThreadId, m.ThreadId());
            EXPECT_EQ(r.Sent, m.DateTimeSent());
            EXPECT_EQ(r.Received, m.DateTimeReceived());
            EXPECT_EQ(store.Color(r), m.BackgroundColor());
            EXPECT_EQ(r.Level, m.LogLevel());
            const TKXRLogSourceLocation& at = m.SourceLocation();
            EXPECT_EQ(store.Location(r),
                      at.File.empty() ? "" : at.File + ":" + std::to_string(at.Line));
            EXPECT_EQ(store.Function(r), at.Function);
            const auto again = store.Message(r);
            EXPECT_EQ(again->Storage().Bytes(), m.Storage().Bytes());
        }
    // Most cuts are no messages; those within the texts and the location are.
    EXPECT_GT(rows, 100u);
    EXPECT_LT(rows, cuts);
}

// The source location is read from the held frame, and kept when the rows of a source are
// merged again without those of another.
TEST(ViewerDecoder, TheSourceLocationIsReadFromTheHeldFrame) {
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
    const auto batchOf = [](const std::vector<double>& sent, int& number) {
        TDecoder decoder("source " + std::to_string(number));
        TBatch batch;
        for (const double time : sent) {
            TKXRLogMessage m(time, std::make_shared<TKXRLogMessageOrigin>());
            m.SetTitle(UnicodeString(std::to_string(number++) + "=" + std::to_string(int(time))));
            TMemoryStream frame;
            m.SaveToStream(frame);
            decoder.Add(batch, frame.Bytes().data(), frame.Bytes().size(), std::nullopt);
        }
        return batch;
    };
    struct Case {
        std::vector<std::vector<double>> Batches; // not initializer_lists: their arrays end here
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
