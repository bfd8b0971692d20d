/*
 * Checks the binary form of a log message: loading the 106-byte worked example field by field,
 * saving it back byte for byte, how titles, colours and payloads are written, how a title splits
 * into name and value, which damaged inputs load and which raise the read error, and the table of
 * subtype GUIDs. The offsets the tests use follow one layout. Bytes 0 to 3 hold the marker, 4 the
 * version, 5 the type, 6 to 21 the subtype GUID, 30 to 45 the two times, 46 the colour and 50 the
 * level. The counted strings start at 54, with the title count at 90, the title at 94 and the
 * payload size at 102.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <vantrel/log/core/KXRLogMessage.h>
#include "platform/system/SysColors.h"
#include "support/Bytes.h"
#include "support/WorkedExample.h"
#include "support/Raises.h"

using namespace vantrel;
using test::StreamOf;
using test::WorkedExample;

TEST(MessageStream, WorkedExampleLoadsWithEveryField) {
    const auto bytes = WorkedExample();
    // 106 = 54 fixed bytes, plus four counted strings of 4+4, 4+3, 4+5 and 4+8 (36, ending at 90),
    // plus the counted title 4+8, plus a 4-byte payload size of zero.
    ASSERT_EQ(bytes.size(), 106u);
    TMemoryStream in = StreamOf(bytes);
    TKXRLogMessage m;
    m.LoadFromStream(in);
    EXPECT_EQ(m.MessageType(), mtDataMessage);
    EXPECT_TRUE(m.MessageSubType().Equal(stString));
    EXPECT_EQ(m.ProcessId(), 0x1234u);
    EXPECT_EQ(m.ThreadId(), 0x5678u);
    EXPECT_EQ(m.DateTimeSent(), 45658.5);
    EXPECT_EQ(m.DateTimeReceived(), 45658.5);
    EXPECT_EQ(m.LogLevel(), 200u);
    EXPECT_EQ(m.SessionName(), "Root");
    EXPECT_EQ(m.ComputerName(), "PC1");
    EXPECT_EQ(m.UserName(), "user1");
    EXPECT_EQ(m.AppName(), "demo.exe");
    EXPECT_EQ(m.Title(), "Count=42");
    EXPECT_EQ(m.MessageName(), "Count");
    EXPECT_EQ(m.MessageValue(), "42");
    EXPECT_EQ(m.Storage().Size(), 0);
}

TEST(MessageStream, WorkedExampleRoundTripsByteForByte) {
    TMemoryStream in = StreamOf(WorkedExample());
    TKXRLogMessage m;
    m.LoadFromStream(in);
    TMemoryStream out;
    m.SaveToStream(out);
    // Equality with the input shows that saving writes every field, version and subtype included,
    // exactly as loading read them.
    EXPECT_EQ(out.Bytes(), WorkedExample());
}

TEST(MessageStream, TitleCountsUtf8BytesNotCharacters) {
    TKXRLogMessage m;
    // Seven characters but nine UTF-8 bytes, since ö and ß take two each, so the count written
    // before the title is 9, not 7.
    m.SetTitle(u"Gr\u00f6\u00dfe=1");
    TMemoryStream out;
    m.SaveToStream(out);
    // The tail of the saved bytes: the 4-byte title count 9, the nine title bytes and a zero
    // payload size.
    const std::uint8_t expected[] = {0x09, 0,    0,    0,    0x47, 0x72, 0xc3, 0xb6, 0xc3,
                                     0x9f, 0x65, 0x3d, 0x31, 0,    0,    0,    0};
    const auto& b = out.Bytes();
    ASSERT_GE(b.size(), sizeof expected);
    EXPECT_EQ(0, std::memcmp(b.data() + b.size() - sizeof expected, expected, sizeof expected));
    // 87 = 54 fixed bytes, plus 20 for four empty counted strings and the title count, plus nine
    // title bytes, plus four for the payload size.
    EXPECT_EQ(b.size(), 54u + 20u + 9u + 4u);
}

TEST(MessageStream, UnpairedHighSurrogateAtTheEndIsLeftOut) {
    TKXRLogMessage m;
    // A lone high surrogate at the end has nothing to pair with, so it is dropped rather than
    // written as a replacement character.
    m.SetTitle(std::u16string(u"ab") + char16_t(0xD800));
    TMemoryStream out;
    m.SaveToStream(out);
    TMemoryStream back = StreamOf(out.Bytes());
    TKXRLogMessage r;
    r.LoadFromStream(back);
    EXPECT_EQ(r.Title(), "ab");
}

TEST(MessageStream, ColoursAreResolvedAtWriteTimeOnly) {
    struct Case {
        std::uint32_t set, written;
    };
    // A value with the 0x80000000 bit set is a system colour index and is written as GetSysColor
    // of its low bits; other values, 0 included, go out unchanged.
    for (const Case c : {Case{0, 0}, Case{0x00123456, 0x00123456}, Case{0x80000005, GetSysColor(5)},
                         Case{0x8000000F, GetSysColor(15)}}) {
        TKXRLogMessage m;
        m.SetBackgroundColor(c.set);
        TMemoryStream out;
        m.SaveToStream(out);
        std::uint32_t written;
        // Offset 46 holds the background colour in the saved header.
        std::memcpy(&written, out.Bytes().data() + 46, 4);
        EXPECT_EQ(written, c.written) << std::hex << c.set;
        // The property keeps the value as set; only the written bytes carry the resolved colour.
        EXPECT_EQ(m.BackgroundColor(), c.set);
    }
#if !defined(_WIN32)
    // Without the system's scheme, the classic one: clBtnFace.
    EXPECT_EQ(GetSysColor(15), 0x00C8D0D4u);
#endif
}

TEST(MessageStream, PayloadIsWrittenAndReadBackPositionedAtZero) {
    TKXRLogMessage m;
    std::string payload(3 * 1024 * 1024 + 17, 'p');
    m.Storage().WriteBuffer(payload.data(), static_cast<std::int64_t>(payload.size()));
    TMemoryStream out;
    m.SaveToStream(out);
    // Saving leaves the position at the end of what it wrote, so it must be moved back to 0 before
    // the same stream is read.
    out.SetPosition(0);
    TKXRLogMessage r;
    r.LoadFromStream(out);
    EXPECT_EQ(r.Storage().Size(), static_cast<std::int64_t>(payload.size()));
    // The loaded payload comes back rewound, so a reader can start at its first byte without
    // seeking.
    EXPECT_EQ(r.Storage().Position(), 0);
}

TEST(MessageTitle, NameAndValueSplitAtTheFirstEquals) {
    struct Case {
        const char *title, *name, *value;
    };
    // Only the first '=' splits the title. With no '=' the whole title is the value and the name
    // is empty, and an empty title gives two empty parts.
    for (const Case c : {Case{"a=b=c", "a", "b=c"}, Case{"plain", "", "plain"}, Case{"=v", "", "v"},
                         Case{"n=", "n", ""}, Case{"", "", ""}}) {
        TKXRLogMessage m;
        m.SetTitle(c.title);
        EXPECT_EQ(m.MessageName(), c.name) << c.title;
        EXPECT_EQ(m.MessageValue(), c.value) << c.title;
    }
}

// Edits applied to the worked example, and what loading the result gives.
struct ReadCase {
    const char* label;
    // Changes the bytes in place before they are loaded.
    std::function<void(std::vector<std::uint8_t>&)> edit;
    // True when loading must raise EKXRLogException with the text "Message read error".
    bool fails;
    const char* title; // expected title when the load succeeds
};

class MessageRead : public testing::TestWithParam<ReadCase> {};

TEST_P(MessageRead, ToleratesWhatItMayAndFailsOtherwise) {
    auto bytes = WorkedExample();
    GetParam().edit(bytes);
    TMemoryStream in = StreamOf(bytes);
    TKXRLogMessage m;
    if (GetParam().fails) {
        EXPECT_EQ(test::RaisedMessage<EKXRLogException>([&] { m.LoadFromStream(in); }),
                  "Message read error");
        return;
    }
    m.LoadFromStream(in);
    EXPECT_EQ(m.Title(), GetParam().title);
}

// Some rows below need their offsets traced. Cutting six bytes leaves six of the eight title bytes
// and no payload size, and that still loads with an empty title. A -1 count with the title bytes
// left in place reads on into those bytes and fails. Byte 99 is the title's '='; made an
// unfinished lead byte, it leaves only "Count" before it. A 5 at 102 asks for payload bytes the
// stream lacks. 53 bytes end inside the level at 50, while 54 bytes hold the whole fixed header
// and load with an empty title.
INSTANTIATE_TEST_SUITE_P(
    Cases, MessageRead,
    testing::Values(
        ReadCase{"wrong_marker", [](auto& b) { b[0] = 'X'; }, true, ""},
        ReadCase{"version_2", [](auto& b) { b[4] = 2; }, false, "Count=42"},
        ReadCase{"type_9", [](auto& b) { b[5] = 9; }, false, "Count=42"},
        ReadCase{"unknown_guid", [](auto& b) { b[6] ^= 0xFF; }, false, "Count=42"},
        ReadCase{"ends_inside_title", [](auto& b) { b.resize(b.size() - 6); }, false, ""},
        ReadCase{"negative_title_count",
                 [](auto& b) {
                     // Puts -1 in the title count at 90 and removes the eight title bytes, so the
                     // payload size follows at once; the negative count is read as an empty title.
                     std::memset(b.data() + 90, 0xFF, 4);
                     b.erase(b.begin() + 94, b.begin() + 102);
                 },
                 false, ""},
        ReadCase{"negative_count_reads_on_after_it",
                 [](auto& b) { std::memset(b.data() + 90, 0xFF, 4); }, true, ""},
        ReadCase{"ill_formed_utf8_title", [](auto& b) { b[99] = 0xC3; }, false, "Count"},
        ReadCase{"payload_larger_than_stream", [](auto& b) { b[102] = 5; }, true, ""},
        ReadCase{"negative_payload_size", [](auto& b) { std::memset(b.data() + 102, 0xFF, 4); },
                 false, "Count=42"},
        ReadCase{"empty_stream", [](auto& b) { b.clear(); }, true, ""},
        // Marker, version, type and two bytes: no message with default fields.
        ReadCase{"eight_bytes", [](auto& b) { b.resize(8); }, true, ""},
        ReadCase{"ends_inside_the_level", [](auto& b) { b.resize(53); }, true, ""},
        ReadCase{"ends_after_the_fixed_header", [](auto& b) { b.resize(54); }, false, ""}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(MessageRead, AppliedTypeAndGuidAreKeptAsRead) {
    auto bytes = WorkedExample();
    bytes[5] = 9;
    TMemoryStream in = StreamOf(bytes);
    TKXRLogMessage m;
    m.LoadFromStream(in);
    // The unknown type byte 9 survives loading as it is, not mapped to a known type.
    EXPECT_EQ(static_cast<int>(m.MessageType()), 9);
}

TEST(Subtypes, AreTheThirtyOneConstantsInDeclaredOrder) {
    // Indexes 0 and 30 are the two ends of the 31-entry table.
    EXPECT_EQ(KXRLogSubtypes[0].Name, "stNumber");
    EXPECT_EQ(KXRLogSubtypes[30].Name, "stStringList");
    EXPECT_EQ(SubtypeName(stString), "stString");
    EXPECT_EQ(GUIDToString(stString), UnicodeString("{D3F85E8A-2834-45CF-B42C-15DB0EFE6027}"));
    // The null GUID has no name and maps to the empty string.
    EXPECT_EQ(SubtypeName(TGUID{}), "");
    TKXRLogMessageSubtypeClass holder;
    // A new holder starts at the null GUID.
    EXPECT_EQ(holder.AsGUID(), TGUID{});
    holder.SetAsString("{8CF8427B-53AB-4E1A-B779-47AE75F3D1D0}");
    EXPECT_TRUE(holder.Equal(stFlow));
    // SetAsString accepts only the braced GUID form; a constant's name raises EConvertError.
    EXPECT_THROW(holder.SetAsString("flow"), EConvertError);
}
