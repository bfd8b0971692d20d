/*
 * Checks that TKXRLogManager writes its sessions to an exact XML layout and reads such files back
 * into sessions. Each test gets a private manager with two session classes and two transport
 * classes registered, and a temporary directory for the files. Sessions() flattens the manager's
 * list into records of name, type, transport type and parameter text, so a whole load result is
 * compared in one EXPECT_EQ. Two parameterized tables drive the loading tests. Files that load
 * must end with a root session. Files that fail must keep exactly the sessions read before the
 * first fault.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include <vantrel/log/KXRLog.h>
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>
#include "support/RecordingLogClasses.h"
#include "support/TempDir.h"

using namespace vantrel;

namespace {

// Binary mode keeps the saved "\n" line breaks byte-for-byte, so the expected layouts can be
// compared as plain strings.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Binary mode writes embedded NUL bytes and any byte order mark unchanged, which the UTF-16 and
// binary cases rely on. The temporary stream is flushed and closed at the end of the statement,
// before the file is loaded.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// What a session is made of, as the configuration records it.
struct SessionRecord {
    // Parameters is the transport's GetParameters() text, one "name=value" line per parameter,
    // each line ended by "\r\n".
    std::string Name, Type, TransportType, Parameters;
    // The defaulted comparison lets EXPECT_EQ compare whole vectors of records, including their
    // order.
    bool operator==(const SessionRecord&) const = default;
};

// Lets gtest print a record when a comparison fails, with the four fields joined by '|'.
std::ostream& operator<<(std::ostream& out, const SessionRecord& r) {
    return out << r.Name << "|" << r.Type << "|" << r.TransportType << "|" << r.Parameters;
}

class LogConfig : public testing::Test {
protected:
    // Connect strings and files refer to classes by type name, and a type that is not registered
    // here makes its session fail to load, as the "unknown session type" case shows.
    void SetUp() override {
        Manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
        Manager.RegisterSessionClass(SessionClassOf<test::ForeignSession>());
        Manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
        Manager.RegisterTransportClass(TransportClassOf<test::RecordingTransport>());
    }

    // Name() is the session's own name, while GetName() is its registered type name, e.g. "Root"
    // against "kxr_general_session".
    std::vector<SessionRecord> Sessions() const {
        std::vector<SessionRecord> result;
        for (int i = 0; i < Manager.Sessions().Count(); ++i) {
            const TKXRLogCustomSession* s = Manager.Sessions().Items(i);
            result.push_back({s->Name().ToUtf8(), s->GetName().ToUtf8(),
                              s->Transport()->GetName().ToUtf8(),
                              s->Transport()->GetParameters().ToUtf8()});
        }
        return result;
    }

    // Writes a file and loads it.
    bool Load(const std::string& text) {
        // Every call writes the same file name, so each Load overwrites the file read by the one
        // before.
        WriteFile(Dir / "config.xml", text);
        return Manager.LoadConfig((Dir / "config.xml").string());
    }

    // FTemp is declared before Dir because members are initialised in declaration order and Dir is
    // taken from FTemp.Path().
    test::TempDir FTemp;
    const std::filesystem::path Dir{FTemp.Path()};
    TKXRLogManager Manager;
};

// The record of the root the manager creates for itself: both WM_COPYDATA parameters, joined by
// "\r\n" with no line break after the last.
const SessionRecord DefaultRoot{"Root", "kxr_general_session", "kxr_wmcopydata_log",
                                "WindowClass=TKXRLogHelperWindow\r\nWindowName=KXRLogHelper"};

TEST_F(LogConfig, SavingTheDefaultRootWritesTheLayout) {
    // On a manager with no sessions, RootSession() creates the default root, which is then the
    // only session saved.
    Manager.RootSession();
    ASSERT_TRUE(Manager.SaveConfig((Dir / "root.xml").string()));
    EXPECT_EQ(ReadFile(Dir / "root.xml"),
              "<?xml version=\"1.0\"?>\n"
              "<kxrlogconfig>\n"
              "  <session name=\"Root\" type=\"kxr_general_session\">\n"
              "    <transport type=\"kxr_wmcopydata_log\">\n"
              "      <parameter name=\"WindowClass\">TKXRLogHelperWindow</parameter>\n"
              "      <parameter name=\"WindowName\">KXRLogHelper</parameter>\n"
              "    </transport>\n"
              "  </session>\n"
              "</kxrlogconfig>\n");
}

TEST_F(LogConfig, ParameterLinesAreSavedWithTheFirstValueOfTheirName) {
    // The parameter field splits on ';' into five lines. The saved value for each name is the
    // first value found for it: "A" gets "1" from "a=1". "b" has no '=' and saves an empty value,
    // "=3" gives an empty name, and "c=x=y" splits only at its first '='.
    Manager.AddSession("S|kxr_general_session|recording_transport|a=1;A=2;b;=3;c=x=y");
    ASSERT_TRUE(Manager.SaveConfig((Dir / "lines.xml").string()));
    EXPECT_EQ(ReadFile(Dir / "lines.xml"), "<?xml version=\"1.0\"?>\n"
                                           "<kxrlogconfig>\n"
                                           "  <session name=\"S\" type=\"kxr_general_session\">\n"
                                           "    <transport type=\"recording_transport\">\n"
                                           "      <parameter name=\"a\">1</parameter>\n"
                                           "      <parameter name=\"A\">1</parameter>\n"
                                           "      <parameter name=\"b\"></parameter>\n"
                                           "      <parameter name=\"\">3</parameter>\n"
                                           "      <parameter name=\"c\">x=y</parameter>\n"
                                           "    </transport>\n"
                                           "  </session>\n"
                                           "</kxrlogconfig>\n");
}

// The odd name needs escaping of XML specials and carries non-ASCII text, so the round trip checks
// both the escaping and the encoding. The root is added second so that it sits at index 1.
TEST_F(LogConfig, SaveAndLoadGiveTheSameSessionsAndLeaveKXRLogAlone) {
    Manager.AddSession("First|kxr_general_session|kxr_wmcopydata_log|WindowClass=C1;WindowName=N1");
    Manager.RootSession();
    Manager.AddSession(
        "Odd <&\"'> "
        "\u00e9\U0001F600|foreign_session|kxr_wmcopydata_log|WindowClass=<&>;WindowName=");
    Manager.AddSession("Lines|kxr_general_session|recording_transport|x=1;y=2");
    // Taken before saving; the load must reproduce exactly this list.
    const auto saved = Sessions();
    // Captured to show that loading into a private manager leaves the global KXRLog untouched.
    TKXRLogSession* globalLog = KXRLog;
    const auto file = (Dir / "round trip.xml").string();
    ASSERT_TRUE(Manager.SaveConfig(file));
    // Added after the save, so a load that appended rather than replaced would leave it in the
    // list.
    Manager.AddSession("Extra|kxr_general_session|kxr_wmcopydata_log||");

    ASSERT_TRUE(Manager.LoadConfig(file));
    EXPECT_EQ(Sessions(), saved);
    // One transport per loaded session; the transport of the dropped "Extra" session must be gone
    // too.
    EXPECT_EQ(Manager.Transports().Count(), 4);
    // The root read from the file is returned as it is, rather than a new default being created.
    EXPECT_EQ(Manager.RootSession(), Manager.Sessions().Items(1));
    EXPECT_EQ(KXRLog, globalLog);
}

TEST_F(LogConfig, SourceLocationIsSavedOnlyWhereItIsOnAndLoadedBack) {
    // The fifth connect-string field turns source location on; only that session gets the
    // sourcelocation attribute when saved.
    Manager.AddSession(
        "On|kxr_general_session|kxr_wmcopydata_log|WindowClass=C|SourceLocation=true");
    Manager.AddSession("Off|kxr_general_session|kxr_wmcopydata_log|WindowClass=C");
    const auto file = Dir / "located.xml";
    ASSERT_TRUE(Manager.SaveConfig(file.string()));
    const std::string text = ReadFile(file);
    EXPECT_NE(
        text.find(R"(<session name="On" type="kxr_general_session" sourcelocation="true">)"),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("<session name=\"Off\" type=\"kxr_general_session\">"), std::string::npos)
        << text;
    ASSERT_TRUE(Manager.LoadConfig(file.string()));
    ASSERT_NE(Manager.GetSession("On"), nullptr);
    EXPECT_TRUE(Manager.GetSession("On")->SourceLocation());
    EXPECT_FALSE(Manager.GetSession("Off")->SourceLocation());
}

TEST_F(LogConfig, SavingReplacesAFileAndFailsOnAPathThatCannotBeWritten) {
    Manager.RootSession();
    // The old content is longer than the new layout, so the prefix check below also shows that the
    // file was replaced rather than overwritten in place.
    WriteFile(Dir / "old.xml", std::string(10000, 'x'));
    EXPECT_TRUE(Manager.SaveConfig((Dir / "old.xml").string()));
    // rfind starting at position 0 can only match at the start, so this tests the prefix.
    EXPECT_EQ(ReadFile(Dir / "old.xml").rfind("<?xml", 0), 0u);
    // A path in a directory that does not exist, and then a path that names a directory, must both
    // fail to save.
    EXPECT_FALSE(Manager.SaveConfig((Dir / "missing" / "config.xml").string()));
    EXPECT_FALSE(Manager.SaveConfig(Dir.string()));
    // Failed saves leave the sessions as they were.
    EXPECT_EQ(Sessions(), std::vector<SessionRecord>{DefaultRoot});
}

struct LoadCase {
    const char* Title;
    std::string Text;
    std::vector<SessionRecord> Sessions; // after the load; the default root is added on success
};

// Makes gtest print the case title instead of the raw, possibly binary, file text.
void PrintTo(const LoadCase& c, std::ostream* out) { *out << c.Title; }

// The case's title as a test name.
std::string CaseName(const testing::TestParamInfo<LoadCase>& info) {
    // Each character that is not a letter or digit becomes '_', because gtest names allow only
    // those; "utf-16 with a byte order mark" becomes "utf_16_with_a_byte_order_mark". The unsigned
    // char cast keeps isalnum defined for bytes above 127.
    std::string name;
    for (const char* c = info.param.Title; *c; ++c)
        name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
    return name;
}

const std::string Head = "<?xml version=\"1.0\"?>\n";

// Cases that must load. They show that the document element's name is not checked, and that a
// missing WindowClass still gives a "WindowClass=" line. A file root placed first stops a default
// root from being added. Text, comments, processing instructions, unknown elements, extra
// attributes and a second transport are skipped, and CDATA is read as text. A ';' inside a value
// splits into an extra parameter line, and the first value of that name wins. The UTF-16 text is
// given an explicit length of 10 because its NUL bytes would otherwise end the literal.
const LoadCase GoodFiles[] = {
    {"no sessions", Head + "<kxrlogconfig/>", {}},
    {"another document element",
     "<other><session name=\"A\" type=\"kxr_general_session\"><transport "
     "type=\"kxr_wmcopydata_log\">"
     "<parameter name=\"WindowName\">N</parameter></transport></session></other>",
     {{"A", "kxr_general_session", "kxr_wmcopydata_log", "WindowClass=\r\nWindowName=N"}}},
    {"a file root comes first and no default is added",
     "<kxrlogconfig><session name=\"Root\" type=\"kxr_general_session\"><transport "
     "type=\"recording_transport\">"
     "<parameter name=\"n\">1</parameter></transport></session></kxrlogconfig>",
     {{"Root", "kxr_general_session", "recording_transport", "n=1\r\n"}}},
    {"other nodes are skipped and comments count as transport children",
     "<kxrlogconfig>text<!-- c --><?pi x?><sessions/>\n"
     "  <session name=\"A\" type=\"kxr_general_session\" extra=\"1\"><other/><transport "
     "type=\"recording_transport\">"
     "<!-- c --><parameter name=\"a\">1</parameter>text<other/><parameter "
     "name=\"b\"><![CDATA[2]]></parameter>"
     "<!-- c --></transport><transport type=\"none\"/></session></kxrlogconfig>",
     {{"A", "kxr_general_session", "recording_transport", "a=1\r\nb=2\r\n"}}},
    {"missing attributes read as empty text",
     "<kxrlogconfig><session type=\"kxr_general_session\"><transport type=\"recording_transport\">"
     "<parameter>v</parameter><parameter name=\"n\"/></transport></session></kxrlogconfig>",
     {{"", "kxr_general_session", "recording_transport", "=v\r\nn=\r\n"}}},
    {"separators in values are not escaped",
     "<kxrlogconfig><session name=\"A\" type=\"kxr_general_session\"><transport "
     "type=\"kxr_wmcopydata_log\">"
     "<parameter name=\"WindowClass\">C;WindowName=Injected</parameter>"
     "<parameter name=\"WindowName\">N|ignored</parameter></transport></session></kxrlogconfig>",
     {{"A", "kxr_general_session", "kxr_wmcopydata_log", "WindowClass=C\r\nWindowName=Injected"}}},
    {"utf-16 with a byte order mark", std::string("\xFF\xFE<\0a\0/\0>\0", 10), {}},
};

class GoodConfigFiles : public LogConfig, public testing::WithParamInterface<LoadCase> {};

TEST_P(GoodConfigFiles, LoadAndEndWithARoot) {
    // "Before" must be gone after every successful load, which shows that a load replaces the
    // list.
    Manager.AddSession("Before|kxr_general_session|kxr_wmcopydata_log||");
    ASSERT_TRUE(Load(GetParam().Text));
    auto expected = GetParam().Sessions;
    // A default root is appended at the end only when the file gave none named "Root".
    if (std::none_of(expected.begin(), expected.end(),
                     [](const auto& s) { return s.Name == "Root"; }))
        expected.push_back(DefaultRoot);
    EXPECT_EQ(Sessions(), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, GoodConfigFiles, testing::ValuesIn(GoodFiles), CaseName);

// What SessionAText loads to: one parameter line ended by "\r\n".
const SessionRecord SessionA{"A", "kxr_general_session", "recording_transport", "n=1\r\n"};
const std::string Transport =
    "<transport type=\"recording_transport\"><parameter name=\"n\">1</parameter></transport>";
const std::string SessionAText =
    "<session name=\"A\" type=\"kxr_general_session\">" + Transport + "</session>";

// Ten entity levels, each holding ten references to the level below, so l9 would expand to 10^9
// copies of l0's two characters.
const std::string Laughs = "<!DOCTYPE kxrlogconfig [\n<!ENTITY l0 \"ha\">\n"
                           "<!ENTITY l1 \"&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;&l0;\">\n"
                           "<!ENTITY l2 \"&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;&l1;\">\n"
                           "<!ENTITY l3 \"&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;&l2;\">\n"
                           "<!ENTITY l4 \"&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;&l3;\">\n"
                           "<!ENTITY l5 \"&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;&l4;\">\n"
                           "<!ENTITY l6 \"&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;&l5;\">\n"
                           "<!ENTITY l7 \"&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;&l6;\">\n"
                           "<!ENTITY l8 \"&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;&l7;\">\n"
                           "<!ENTITY l9 \"&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;&l8;\">\n]>\n";

// Cases that must fail. The expected list holds the sessions read before the fault: "Before" is
// gone in every case and no default root is added. A bad second session keeps the first one, and
// the sessions after the fault are never read. When the third session fails, the first two remain.
// A '|' in a session name breaks the connect string on the very first session, so nothing remains.
// The binary case has an explicit length of 7 because of its NUL bytes.
const LoadCase BadFiles[] = {
    {"empty file", "", {}},
    {"not xml", "this is not XML at all", {}},
    {"binary", std::string("\x00\x01\xFF\xFE\x80<\x00", 7), {}},
    {"no document element", Head + "<!-- only a comment -->", {}},
    {"cut off", "<kxrlogconfig>" + SessionAText + "<session name=\"B\"", {}},
    {"mismatched end", "<kxrlogconfig>" + SessionAText + "</session></kxrlogconfig>", {}},
    {"session without transport",
     "<kxrlogconfig>" + SessionAText +
         "<session name=\"B\" type=\"kxr_general_session\"><other/></session>" + SessionAText +
         "</kxrlogconfig>",
     {SessionA}},
    {"unknown session type",
     "<kxrlogconfig>" + SessionAText +
         "<session name=\"B\" type=\"none\"><transport type=\"recording_transport\"/>"
         "</session></kxrlogconfig>",
     {SessionA}},
    {"unknown transport type in the third session",
     "<kxrlogconfig>" + SessionAText + SessionAText +
         "<session name=\"C\" type=\"kxr_general_session\"><transport type=\"none\"/></session>" +
         SessionAText + "</kxrlogconfig>",
     {SessionA, SessionA}},
    {"a transport without parameters ends the connect string in a separator",
     "<kxrlogconfig>" + SessionAText +
         "<session name=\"B\" type=\"kxr_general_session\"><transport "
         "type=\"recording_transport\"/></session>"
         "</kxrlogconfig>",
     {SessionA}},
    {"a separator in a session name",
     "<kxrlogconfig><session name=\"A|B\" type=\"kxr_general_session\">" + Transport +
         "</session></kxrlogconfig>",
     {}},
    {"entity expansion",
     Laughs + "<kxrlogconfig><session name=\"&l9;\" type=\"kxr_general_session\">" + Transport +
         "</session></kxrlogconfig>",
     {}},
    {"external entity",
     "<!DOCTYPE kxrlogconfig [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
     "<kxrlogconfig><session name=\"&x;\" type=\"kxr_general_session\">" +
         Transport + "</session></kxrlogconfig>",
     {}},
};

class BadConfigFiles : public LogConfig, public testing::WithParamInterface<LoadCase> {};

TEST_P(BadConfigFiles, FailAndKeepTheSessionsReadBeforeTheFault) {
    Manager.AddSession("Before|kxr_general_session|kxr_wmcopydata_log||");
    // Load is expected to return false for every case in the table.
    EXPECT_FALSE(Load(GetParam().Text));
    // Compared before RootSession() below, which creates a new root on demand when none exists.
    EXPECT_EQ(Sessions(), GetParam().Sessions);
    // The manager goes on working.
    EXPECT_EQ(Manager.RootSession()->Name(), "Root");
}

INSTANTIATE_TEST_SUITE_P(Table, BadConfigFiles, testing::ValuesIn(BadFiles), CaseName);

TEST_F(LogConfig, AMillionNestedElementsFailWithoutHarm) {
    // A million start tags nest far deeper than any real file; the load is expected to return
    // false rather than crash.
    constexpr int Depth = 1000000;
    std::string opening, closing;
    for (int i = 0; i < Depth; ++i) {
        opening += "<session>";
        closing += "</session>";
    }
    // Well-formed, but the outer session has no transport of its own.
    EXPECT_FALSE(Load("<kxrlogconfig>" + opening + closing + "</kxrlogconfig>"));
    // The same depth, but left unclosed.
    EXPECT_FALSE(Load("<kxrlogconfig>" + opening));
    // Neither load read a full session, so nothing remains.
    EXPECT_EQ(Manager.Sessions().Count(), 0);
}

TEST_F(LogConfig, FilesThatCannotBeReadFail) {
    // Gives the manager one session, so the final counts show that a failed read clears it.
    Manager.RootSession();
    EXPECT_FALSE(Manager.LoadConfig((Dir / "missing.xml").string()));
    EXPECT_FALSE(Manager.LoadConfig(Dir.string()));
    EXPECT_FALSE(Manager.LoadConfig(""));
    // Mode 0600 lets only the owner read and write the FIFO; LoadConfig is expected to return
    // false on it.
    ASSERT_EQ(::mkfifo((Dir / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(Manager.LoadConfig((Dir / "pipe").string()));
    EXPECT_EQ(Manager.Sessions().Count(), 0);
    EXPECT_EQ(Manager.Transports().Count(), 0);
}

} // namespace
