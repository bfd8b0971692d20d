// Source code, SQL, HTML, string lists and binary data sent by the general session.
#include <functional>

#include <gtest/gtest.h>

#include "SessionTest.h"
#include <vantrel/platform/rtl/StringList.h>
#include "support/Bytes.h"
#include "support/TempDir.h"

namespace vantrel {
namespace {

using SessionDocumentsTest = test::SessionTest;
using test::Bytes;
using test::Payload;

// Tests how the general session turns source code, SQL, HTML, string lists, binary data, streams
// and files into data messages. Each operation gets a title built from its name and kind, a
// subtype and exact payload bytes, and the level filter decides whether anything is sent at all.
// The table test runs every in-memory operation in its leveled and short form. The other tests
// check stream positions, file bytes that are not re-encoded, open errors raised whatever the
// filter says, and filtered calls that send nothing. Clear() empties the fixture's message list
// between cases, so Messages() and Single() see only the calls just made.
const std::string KBom = Bytes({0xEF, 0xBB, 0xBF});

// One table row. WithLevel passes its level explicitly, while WithoutLevel takes the session's
// default level at the time of the call. Both must produce Title, Subtype and the exact Payload
// bytes.
struct DocumentCase {
    const char* Name;
    test::LeveledCall WithLevel;
    test::ShortCall WithoutLevel;
    const char* Title;
    TGUID Subtype;
    std::string Payload;
};

// The list is a function-local static that is filled only while it is empty, so every call returns
// the same two lines. A caller that changed it would change every later case that uses it.
TStringList& TwoLines() {
    static TStringList list;
    if (list.Count() == 0) {
        list.Add("a");
        list.Add("b");
    }
    return list;
}

// The expected payloads show that encoding stops at a bad surrogate. For KUnpairedLow the lone low
// unit and the "cd" after it are both dropped, so the payload is KBom + "ab". KTrailingHigh ends
// the same way.
const std::u16string KUnpairedLow = std::u16string(u"ab") + char16_t(0xDC00) + u"cd";
const std::u16string KTrailingHigh = std::u16string(u"ab") + char16_t(0xD800);
// The zero byte in the middle shows that binary payloads are copied by the size given and are not
// cut at a NUL.
const char KBlob[] = {1, 0, 2};

// Both forms of every in-memory operation: title, subtype, payload bytes and level.
TEST_F(SessionDocumentsTest, TitlesSubtypesPayloadsAndLevels) {
    // clang-format off
    const DocumentCase cases[] = {
        {"SendSourceCode", [](auto& s, auto l) { s.SendSourceCode(l, "Order.xml", u"\u00E9", "XML"); },
         [](auto& s) { s.SendSourceCode("Order.xml", u"\u00E9", "XML"); }, "Order.xml=XML", stSourceCode, KBom + Bytes({0xC3, 0xA9})},
        {"SendSourceCode with U+FEFF", [](auto& s, auto l) { s.SendSourceCode(l, "N", u"\uFEFFx", "S"); },
         [](auto& s) { s.SendSourceCode("N", u"\uFEFFx", "S"); }, "N=S", stSourceCode, KBom + "x"},
        {"SendSourceCode empty", [](auto& s, auto l) { s.SendSourceCode(l, "", "", ""); },
         [](auto& s) { s.SendSourceCode("", "", ""); }, "", stSourceCode, KBom},
        {"SendSourceCode unpaired low", [](auto& s, auto l) { s.SendSourceCode(l, "N", KUnpairedLow, "S"); },
         [](auto& s) { s.SendSourceCode("N", KUnpairedLow, "S"); }, "N=S", stSourceCode, KBom + "ab"},
        {"SendSourceCode trailing high", [](auto& s, auto l) { s.SendSourceCode(l, "N", KTrailingHigh, "S"); },
         [](auto& s) { s.SendSourceCode("N", KTrailingHigh, "S"); }, "N=S", stSourceCode, KBom + "ab"},
        {"SendSql", [](auto& s, auto l) { s.SendSql(l, "Q", "select 1"); },
         [](auto& s) { s.SendSql("Q", "select 1"); }, "Q=SQL", stSourceCode, KBom + "select 1"},
        {"SendHtml", [](auto& s, auto l) { s.SendHtml(l, "page", "<b>"); },
         [](auto& s) { s.SendHtml("page", "<b>"); }, "HTML=page", stHtml, Bytes({0x3C, 0, 0x62, 0, 0x3E, 0})},
        {"SendHtml empty", [](auto& s, auto l) { s.SendHtml(l, "page", ""); },
         [](auto& s) { s.SendHtml("page", ""); }, "HTML=page", stHtml, ""},
        {"SendStringList", [](auto& s, auto l) { s.SendStringList(l, "list", TwoLines()); },
         [](auto& s) { s.SendStringList("list", TwoLines()); }, "StringList=list", stStringList, "a\r\nb\r\n"},
        {"SendStringList empty", [](auto& s, auto l) { s.SendStringList(l, "none", TStringList()); },
         [](auto& s) { s.SendStringList("none", TStringList()); }, "StringList=none", stStringList, ""},
        {"SendBinaryData", [](auto& s, auto l) { s.SendBinaryData(l, "blob", KBlob, 3); },
         [](auto& s) { s.SendBinaryData("blob", KBlob, 3); }, "Binary=blob", stBinary, Bytes({1, 0, 2})},
        {"SendBinaryData size 0", [](auto& s, auto l) { s.SendBinaryData(l, "blob", KBlob, 0); },
         [](auto& s) { s.SendBinaryData("blob", KBlob, 0); }, "Binary=blob", stBinary, ""},
        {"SendBinaryData negative size", [](auto& s, auto l) { s.SendBinaryData(l, "blob", nullptr, -5); },
         [](auto& s) { s.SendBinaryData("blob", nullptr, -5); }, "Binary=blob", stBinary, ""},
    };
    // clang-format on
    for (const DocumentCase& c : cases) {
        // Names the row in any failure message, because every row runs through the same
        // assertions.
        SCOPED_TRACE(c.Name);
        // The default is Debug here, yet messages[0] must carry Warning (1000). This proves that
        // an explicit level overrides the default.
        Session().SetDefaultLogLevel(KXRLogLevelDebug);
        c.WithLevel(Session(), KXRLogLevelWarning);
        Session().SetDefaultLogLevel(
            KXRLogLevelError); // the short form takes the level of the moment
        c.WithoutLevel(Session());
        const auto& messages = Messages();
        // ASSERT, not EXPECT, so that messages[0] and messages[1] are never read when a call was
        // filtered or sent twice.
        ASSERT_EQ(messages.size(), 2u);
        for (const auto& m : messages) {
            // The title formats differ by kind: "Order.xml=XML" for source code, "Q=SQL" for SQL,
            // and "HTML=page", "StringList=list" and "Binary=blob" with the kind first. Empty
            // source-code arguments give an empty title, not "=".
            EXPECT_EQ(m->Title(), c.Title);
            EXPECT_EQ(m->MessageType(), mtDataMessage);
            EXPECT_TRUE(m->MessageSubType().Equal(c.Subtype));
            // Source code is UTF-8 after KBom (é becomes C3 A9), even when it is empty, and a
            // leading U+FEFF is not written twice. HTML is UTF-16LE with no leading bytes ("<b>"
            // becomes 3C 00 62 00 3E 00), and empty HTML is empty. A size of zero or less sends no
            // binary bytes.
            EXPECT_EQ(Payload(*m), c.Payload);
        }
        EXPECT_EQ(messages[0]->LogLevel(), 1000u);
        EXPECT_EQ(messages[1]->LogLevel(), 5000u);
        // Empties the message list so the next row's ASSERT counts only its own two messages.
        Clear();
    }
}

// A list is saved in its own encoding, not the session's. Here that gives the encoding's two-byte
// preamble FF FE, then é as E9 00, and no line break because the trailing break is turned off.
TEST_F(SessionDocumentsTest, StringListSavesInItsOwnEncoding) {
    TStringList list;
    list.Add(u"\u00E9");
    list.SetEncoding(TEncoding::Unicode());
    list.SetTrailingLineBreak(false);
    Session().SendStringList("u", list);
    EXPECT_EQ(Payload(Single()), Bytes({0xFF, 0xFE, 0xE9, 0}));
}

// Both stream forms send the whole stream from its start, whatever the current position. The
// 8-byte stream is sent in full from position 3 and again from position 2, and both times it is
// left at 8.
TEST_F(SessionDocumentsTest, StreamsAreSentWholeAndLeftAtTheirEnd) {
    TMemoryStream stream;
    stream.WriteBuffer("<i>x</i>", 8);
    stream.SetPosition(3);
    Session().SendHtmlStream("s", stream);
    EXPECT_EQ(stream.Position(), 8);
    stream.SetPosition(2);
    Session().SendSourceCodeStream(KXRLogLevelInformation, "code", "Pascal", stream);
    EXPECT_EQ(stream.Position(), 8);
    const auto& messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]->Title(), "HTML=s");
    EXPECT_TRUE(messages[0]->MessageSubType().Equal(stHtml));
    EXPECT_EQ(Payload(*messages[0]), "<i>x</i>");
    EXPECT_EQ(messages[1]->Title(), "code=Pascal");
    // The explicit Information level shows up as 500.
    EXPECT_EQ(messages[1]->LogLevel(), 500u);
    EXPECT_TRUE(messages[1]->MessageSubType().Equal(stSourceCode));
    EXPECT_EQ(Payload(*messages[1]), "<i>x</i>");
}

// The allowed level is Error and both calls fall below it. A filtered call must not read the
// stream, so its position stays at 1.
TEST_F(SessionDocumentsTest, FilteredStreamIsNotTouched) {
    Session().SetAllowLogLevel(KXRLogLevelError);
    TMemoryStream stream;
    stream.WriteBuffer("abc", 3);
    stream.SetPosition(1);
    Session().SendHtmlStream("s", stream);
    Session().SendSourceCodeStream("s", "x", stream);
    EXPECT_EQ(stream.Position(), 1);
    EXPECT_TRUE(Messages().empty());
}

// The file bytes begin with FF FE and include a zero and a non-ASCII byte. Both file forms must
// send them exactly, with no KBom added, unlike SendSourceCode.
TEST_F(SessionDocumentsTest, FilesAreSentUnchanged) {
    test::TempDir dir;
    const std::string bytes = Bytes({0xFF, 0xFE, 'h', 0, 0x00, 0x80});
    const UnicodeString path(dir.Write("page.htm", bytes));
    Session().SendSourceCodeFile("unit.pas", "Pascal", path);
    Session().SendHtmlFile(KXRLogLevelFatal, "page", path);
    const auto& messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0]->Title(), "unit.pas=Pascal");
    // The short form carries the fixture's default level, 200. The Fatal call in the next form
    // gives 10000.
    EXPECT_EQ(messages[0]->LogLevel(), 200u);
    EXPECT_TRUE(messages[0]->MessageSubType().Equal(stSourceCode));
    EXPECT_EQ(Payload(*messages[0]), bytes);
    EXPECT_EQ(messages[1]->Title(), "HTML=page");
    EXPECT_EQ(messages[1]->LogLevel(), 10000u);
    EXPECT_TRUE(messages[1]->MessageSubType().Equal(stHtml));
    EXPECT_EQ(Payload(*messages[1]), bytes);
}

// The file is opened before the level filter runs, so a missing file raises even when the
// message would have been filtered out.
TEST_F(SessionDocumentsTest, MissingFileRaisesAndSendsNothing) {
    const UnicodeString missing("/nonexistent/dir/unit.pas");
    const std::function<void()> calls[] = {
        [&] { Session().SendSourceCodeFile("n", "Pascal", missing); },
        [&] { Session().SendSourceCodeFile(KXRLogLevelTrace, "n", "Pascal", missing); },
        [&] { Session().SendHtmlFile("n", missing); },
        [&] { Session().SendHtmlFile(KXRLogLevelTrace, "n", missing); },
    };
    // Runs every call once with everything allowed and once with everything filtered out. The open
    // error must come either way.
    for (const TKXRLogLevel* allow : {KXRLogLevelAll, KXRLogLevelOff}) {
        // SetAllowLogLevel takes a non-const pointer, so the const level pointers from the list
        // are cast.
        Session().SetAllowLogLevel(const_cast<TKXRLogLevel*>(allow));
        for (const auto& call : calls) {
            try {
                call();
                // Reached only when the call returned normally instead of raising.
                ADD_FAILURE() << "no error";
            } catch (const EFOpenError& e) {
                EXPECT_EQ(e.Message(), "Cannot open file /nonexistent/dir/unit.pas");
            }
        }
    }
    // None of the eight calls may leave a message behind, not even a partial one.
    EXPECT_TRUE(Messages().empty());
}

// Warning is the allowed threshold. Every short form here uses a default below Warning and is
// filtered out, and so is the explicit Information call.
TEST_F(SessionDocumentsTest, FilteredLevelSendsNothing) {
    Session().SetAllowLogLevel(KXRLogLevelWarning);
    Session().SendSourceCode("n", "x", "S");
    Session().SendSql(KXRLogLevelInformation, "n", "x");
    Session().SendHtml("n", "x");
    Session().SendStringList("n", TwoLines());
    Session().SendBinaryData("n", KBlob, 3);
    EXPECT_TRUE(Messages().empty());
    // A message at exactly the allowed level passes, so the threshold is inclusive.
    Session().SendSql(KXRLogLevelWarning, "n", "x");
    EXPECT_EQ(Messages().size(), 1u);
}

} // namespace
} // namespace vantrel
