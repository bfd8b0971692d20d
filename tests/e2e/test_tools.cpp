// vantrel-log and vantrel-console as real processes, talking through the library.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>

#include "e2e/ConsoleProcess.h"
#include <vantrel/log/KXRLog.h>
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>
#include "support/CopyDataMessage.h"
#include "support/PrivateRuntimeDir.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The window of this test, unique per test and process so that nothing else meets it.
std::string UniqueName() {
    // Called while a test runs, for example from the Tools members' initialisers, so it yields a
    // name like "Tools.RawFramesLoadBackAsMessages.4242". The process id keeps parallel runs of
    // the same test apart.
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    return std::string(info->test_suite_name()) + "." + info->name() + "." +
           std::to_string(::getpid());
}

// Sends the bytes as one copy-data frame. An empty vector gives cbData 0. lpData points into
// bytes, so the caller must keep the vector alive across Send.
bool SendFrame(TCopyDataSender& sender, const std::vector<std::uint8_t>& bytes) {
    COPYDATASTRUCT data;
    data.cbData = static_cast<std::uint32_t>(bytes.size());
    data.lpData = bytes.data();
    return sender.Send(data);
}

// The operations vantrel-log lists under --help.
std::set<std::string> ListedOperations() {
    // Reads the --help text: each line after the one starting with "Operations", up to the first
    // empty line, names one operation.
    const ToolResult help = RunTool(LogPath(), {"--help"});
    std::istringstream in(help.Out);
    std::set<std::string> ops;
    bool inList = false;
    for (std::string line; std::getline(in, line);) {
        // Listed lines are indented by two. The name runs from column 2 to the next space, so "
        // string NAME VALUE" gives "string". With no space, find returns npos and substr takes the
        // rest of the line.
        if (line.rfind("Operations", 0) == 0)
            inList = true;
        else if (inList && line.empty())
            break;
        else if (inList)
            ops.insert(line.substr(2, line.find(' ', 2) - 2));
    }
    return ops;
}

// Set up fresh for each test: a private runtime dir, a window class and name no other test or
// process shares, and the connect string for them. Connect is declared after Class and Name
// because members are initialised in declaration order and it reads both.
class Tools : public testing::Test {
protected:
    PrivateRuntimeDir Dir;
    std::string Class = "E2E." + UniqueName();
    std::string Name = UniqueName();
    std::string Connect = ConnectString(Class, Name);
};

// One vantrel-log call and the JSON fields the console must show for it. Options go before the
// operation; Type, Subtype, Level and Title are the expected values.
struct OperationCase {
    std::vector<std::string> Options;
    std::vector<std::string> Call; // operation and arguments
    int Type;
    const char* Subtype;
    std::uint32_t Level;
    std::string Title;
};

// The temporary stream writes the exact byte count, keeping embedded NUL bytes. It closes at the
// end of the statement, so the file is complete when the next line runs.
void WriteFile(const std::string& path, std::string_view bytes) {
    std::ofstream(path, std::ios::binary)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST_F(Tools, EveryOperationReachesTheConsole) {
    // One text file with CRLF line ends is reused by every operation that reads a file, whatever
    // kind of file that operation expects.
    const std::string file = Dir.Path() + "/sample.txt";
    WriteFile(file, "line1\r\nline2\r\n");
    // Numbers and dates are shown in the user's locale, which the library reads the same way
    // in this process and in vantrel-log.
    const std::string dateTime =
        DateTimeToStr(EncodeDate(2024, 3, 5) + EncodeTime(14, 7, 9, 0)).ToUtf8();
    // Rows without --level expect the operation's own default: 200 for most, 1000 for warning,
    // 5000 for error and 10000 for fatal. A --level option overrides it, either by name or as a
    // number such as 0x1267, which is 4711. Integers wrap to 32 bits, so 0xFFFFFFFF shows as -1.
    // Currency -12.34 is -123400 in units of 1/10000. Expected float, currency, date and OS-error
    // texts come from the same library functions in this process.
    const OperationCase cases[] = {
        {{}, {"string", "Count", "42"}, 1, "stString", 200, "Count=42"},
        {{"--level", "Warning"}, {"string", "Größe", "a\"b"}, 1, "stString", 1000, "Größe=a\"b"},
        {{"--level", "0x1267"}, {"string", "", "bare"}, 1, "stString", 4711, "bare"},
        {{"--level", "trace"}, {"string", "-n", "-v"}, 1, "stString", 100, "-n=-v"},
        {{}, {"watch-string", "W", "v"}, 3, "stString", 200, "W=v"},
        {{},
         {"format", "F", "%d.%d.%s/%x", "192", "168", "abc", "0x1F"},
         1,
         "stString",
         200,
         "F=192.168.abc/1F"},
        {{"--level", "Information"}, {"format", "F", "%s%%", "ab"}, 1, "stString", 500, "F=ab%"},
        {{}, {"integer", "I", "-7"}, 1, "stNumber", 200, "I=-7"},
        {{}, {"integer", "I", "0xFFFFFFFF"}, 1, "stNumber", 200, "I=-1"},
        {{}, {"float", "X", "0.5"}, 1, "stNumber", 200, "X=" + FloatToStr(0.5).ToUtf8()},
        {{},
         {"currency", "C", "-12.34"},
         1,
         "stCurrency",
         200,
         "C=" + CurrToStr(Currency{-123400}).ToUtf8()},
        {{}, {"boolean", "B", "TRUE"}, 1, "stBoolean", 200, "B=True"},
        {{}, {"datetime", "D", "2024-03-05T14:07:09"}, 1, "stDateTime", 200, "D=" + dateTime},
        {{}, {"warning", "w"}, 1, "stWarning", 1000, "Warning=w"},
        {{}, {"error", "e"}, 1, "stError", 5000, "Error=e"},
        {{}, {"fatal", "f"}, 1, "stFatal", 10000, "Fatal=f"},
        {{"--level", "Error"}, {"comment", "c"}, 1, "stComment", 5000, "Comment=c"},
        {{}, {"separator"}, 0, "stCommand", 200, "-=-"},
        {{}, {"clear-log"}, 0, "stCommand", 200, "Command=ClearLog"},
        {{}, {"clear-watch"}, 0, "stCommand", 200, "Command=ClearWatch"},
        {{}, {"clear-callstack"}, 0, "stCommand", 200, "Command=ClearCallStack"},
        {{}, {"enter-method", "TForm1.Create"}, 2, "stFlow", 200, "EnterMethod=TForm1.Create"},
        {{"--level", "Trace"},
         {"leave-method", "TForm1.Create"},
         2,
         "stFlow",
         100,
         "LeaveMethod=TForm1.Create"},
        {{}, {"time-mark", "T"}, 2, "stTimeMark", 200, "TimeMark=T"},
        {{}, {"inc-counter", "Items", "5"}, 2, "stIncCounter", 200, "Items=5"},
        {{}, {"dec-counter", "Items", "3"}, 2, "stDecCounter", 200, "Items=3"},
        {{}, {"source", "S", "Pascal", file}, 1, "stSourceCode", 200, "S=Pascal"},
        {{}, {"source-text", "S", "XML", "<a/>"}, 1, "stSourceCode", 200, "S=XML"},
        {{}, {"sql", "Q", "select 1"}, 1, "stSourceCode", 200, "Q=SQL"},
        {{}, {"html", "H", "<b>"}, 1, "stHtml", 200, "HTML=H"},
        {{}, {"html-file", "H", file}, 1, "stHtml", 200, "HTML=H"},
        {{}, {"string-list", "L", file}, 1, "stStringList", 200, "StringList=L"},
        {{}, {"binary", "Bin", file}, 1, "stBinary", 200, "Binary=Bin"},
        {{}, {"bitmap-file", "Bm", file}, 1, "stImage", 200, "Bitmap=Bm"},
        {{}, {"icon-file", "Ic", file}, 1, "stImage", 200, "Icon=Ic"},
        {{}, {"metafile-file", "Mf", file}, 1, "stImage", 200, "Metafile=Mf"},
        {{}, {"sysinfo"}, 1, "stSystemInformation", 200, "System Information"},
        {{}, {"heap", "Hp"}, 1, "stIniProperties", 200, "Heap Status=Hp"},
        {{}, {"screenshot", "Sc", "0"}, 1, "stImage", 200, "Bitmap=Sc"},
        {{"--level", "Warning"}, {"desktop"}, 1, "stImage", 1000, "Bitmap=Current desktop"},
        {{}, {"window-info", "Wi", "0x0"}, 1, "stIniProperties", 200, "Window Details=Wi"},
        {{},
         {"window-message", "0x000F"},
         1,
         "stWindowMessage",
         200,
         "Message=Message: WM_PAINT, WPARAM: 0, LPARAM: 0"},
        {{},
         {"window-message", "256", "65", "0xFFFFFFFF"},
         1,
         "stWindowMessage",
         200,
         "Message=Message: WM_KEYDOWN, WPARAM: 65, LPARAM: -1"},
        {{}, {"last-os-error", "OS", "2"}, 1, "stError", 200, "OS=" + SysErrorMessage(2).ToUtf8()},
        {{},
         {"hresult", "HR", "0x80004005"},
         1,
         "stError",
         200,
         "HR=" + SysErrorMessage(static_cast<std::int32_t>(0x80004005)).ToUtf8()},
    };
    // One console serves all rows. Each row starts one vantrel-log process and then reads exactly
    // one line, so rows and lines stay paired in order.
    ConsoleProcess console(Class, Name, {"--json"});
    std::set<std::string> covered;
    for (const auto& c : cases) {
        std::vector<std::string> args{"--connect", Connect};
        args.insert(args.end(), c.Options.begin(), c.Options.end());
        args.insert(args.end(), c.Call.begin(), c.Call.end());
        const ToolResult sent = RunTool(LogPath(), args);
        // ASSERT rather than EXPECT: after a failed send, the next line read would belong to a
        // later row.
        ASSERT_EQ(sent.ExitCode, 0) << c.Call[0] << ": " << sent.Err;
        const auto line = console.ReadLine();
        ASSERT_TRUE(line) << c.Call[0] << " did not arrive";
        EXPECT_EQ(JsonField(*line, "type"), std::to_string(c.Type)) << *line;
        EXPECT_EQ(JsonField(*line, "subtype_name"), c.Subtype) << *line;
        EXPECT_EQ(JsonField(*line, "level"), std::to_string(c.Level)) << *line;
        EXPECT_EQ(JsonField(*line, "title"), c.Title) << *line;
        EXPECT_EQ(JsonField(*line, "session"), "Root");
        EXPECT_EQ(JsonField(*line, "app"), "vantrel-log");
        // A set, so an operation with several rows, such as string, counts once.
        covered.insert(c.Call[0]);
    }
    // Any operation listed by --help that has no row here, or any row for an unlisted operation,
    // makes the two sets differ.
    EXPECT_EQ(covered, ListedOperations()) << "every operation of vantrel-log has a row here";
}

TEST_F(Tools, RepeatDeliversEveryMessageBeforeExit) {
    constexpr int N = 1000; // far more than the send buffer holds
    // With --count the console exits after N lines, which ends the ReadLine loop below.
    ConsoleProcess console(Class, Name, {"--json", "--count", std::to_string(N)});
    ChildProcess sender(LogPath(),
                        {"--connect", Connect, "--repeat", std::to_string(N), "string", "n", "v"});
    // The console's output is read while it comes, or a full pipe would hold everything up.
    int lines = 0;
    while (console.ReadLine()) ++lines;
    EXPECT_EQ(lines, N);
    EXPECT_EQ(console.Wait(), 0) << "the console ends after its count";
    // Exit 0 means the sender saw every message delivered before it ended. Otherwise its stderr is
    // shown.
    EXPECT_EQ(sender.Wait(), 0) << sender.ReadRest().second;
}

// VANTREL_LEVEL sets the allowed level of the process's sessions; a message at Off follows
// each case, so that one that was dropped is told from one still on its way.
TEST_F(Tools, VantrelLevelSetsTheAllowedLevelAtStartUp) {
    // One VANTREL_LEVEL value, the level of the message sent under it, whether that message must
    // arrive, and the stderr text that must be reported.
    struct Case {
        const char* Setting;
        const char* Level; ///< of the message sent
        bool Arrives;
        const char* Report; ///< on stderr, or empty
    };
    // Numbers compare as levels: 1000, the Warning level in the operation table, lets a Warning
    // through, while 1001 does not. 0x3e8 is 1000 in hex. Level names ignore case. Values that are
    // no level are reported and Trace still arrives, as it does for an empty value.
    const Case cases[] = {
        {"error", "Warning", false, ""},
        {"ERROR", "Error", true, ""},
        {"1000", "Warning", true, ""},
        {"1001", "Warning", false, ""},
        {"0x3e8", "Warning", true, ""},
        {"off", "Fatal", false, ""},
        {"loud", "Trace", true, "VANTREL_LEVEL=loud is neither a level name"},
        {"-5", "Trace", true, "VANTREL_LEVEL=-5 is neither a level name"},
        {"", "Trace", true, ""},
    };
    ConsoleProcess console(Class, Name, {"--json"});
    for (const Case& c : cases) {
        ::setenv("VANTREL_LEVEL", c.Setting, 1);
        const ToolResult sent =
            RunTool(LogPath(), {"--connect", Connect, "--level", c.Level, "string", "n", "v"});
        // Every case expects this marker to arrive, even under "off". Reading it therefore shows
        // the first message was dropped rather than still on its way.
        const ToolResult marker =
            RunTool(LogPath(), {"--connect", Connect, "--level", "Off", "string", "end", "x"});
        ::unsetenv("VANTREL_LEVEL");
        ASSERT_EQ(sent.ExitCode, 0) << c.Setting << ": " << sent.Err;
        ASSERT_EQ(marker.ExitCode, 0) << c.Setting << ": " << marker.Err;
        // Report is never null. An empty text means no report is expected and stderr must be
        // empty.
        if (*c.Report)
            EXPECT_NE(sent.Err.find(c.Report), std::string::npos) << c.Setting << ": " << sent.Err;
        else
            EXPECT_EQ(sent.Err, "") << c.Setting;
        // When the message arrives, it comes first and the marker is the next line. Otherwise the
        // first line read is already the marker.
        auto line = console.ReadLine();
        ASSERT_TRUE(line) << c.Setting;
        if (c.Arrives) {
            EXPECT_EQ(JsonField(*line, "title"), "n=v") << c.Setting;
            EXPECT_EQ(JsonField(*line, "level_name"), c.Level) << c.Setting;
            line = console.ReadLine();
            ASSERT_TRUE(line) << c.Setting;
        }
        EXPECT_EQ(JsonField(*line, "title"), "end=x") << c.Setting;
        EXPECT_EQ(JsonField(*line, "level_name"), "Off") << c.Setting;
    }
}

TEST_F(Tools, TextLinesWithoutATerminalHaveNoColours) {
    // Without --json the console writes text lines, and its stdout here is a pipe, not a terminal.
    ConsoleProcess console(Class, Name);
    ASSERT_EQ(
        RunTool(LogPath(), {"--connect", Connect, "--level", "Fatal", "string", "Count", "42"})
            .ExitCode,
        0);
    const auto line = console.ReadLine();
    ASSERT_TRUE(line);
    // Only part of the line is matched, with its space-padded columns, so whatever comes before it
    // may vary.
    EXPECT_NE(line->find(" Fatal       Root data    stString            Count=42"),
              std::string::npos)
        << *line;
    // 0x1b is the escape byte that starts a colour sequence.
    EXPECT_EQ(line->find('\x1b'), std::string::npos);
}

TEST_F(Tools, RawFramesLoadBackAsMessages) {
    const std::string raw = Dir.Path() + "/frames.raw";
    // --raw stores every received frame. --count 3 makes the console exit once the three messages
    // are in, so the file is complete after Wait.
    ConsoleProcess console(Class, Name, {"--json", "--count", "3", "--raw", raw});
    for (const char* value : {"one", "two", "three"})
        ASSERT_EQ(RunTool(LogPath(), {"--connect", Connect, "string", "n", value}).ExitCode, 0);
    ASSERT_EQ(console.Wait(), 0);
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), {});
    std::vector<std::string> titles;
    // Raw file layout: for each frame, a 4-byte little-endian length followed by that many bytes.
    // The ASSERTs stop at a cut length or a cut frame before reading past the string.
    for (std::size_t at = 0; at < bytes.size();) {
        ASSERT_LE(at + 4, bytes.size());
        const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data() + at);
        // For example, bytes 50 00 00 00 give 80. p[3] is widened before the shift by 24, because
        // a byte promoted to int and shifted into the sign bit would overflow.
        const std::uint32_t size =
            p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
        ASSERT_LE(at + 4 + size, bytes.size());
        TMemoryStream frame;
        frame.WriteBuffer(p + 4, size);
        frame.SetPosition(0);
        TKXRLogMessage m;
        m.LoadFromStream(frame);
        // Loading must consume the frame to its last byte, with nothing left over.
        EXPECT_EQ(frame.Position(), frame.Size()) << "a frame is exactly one message";
        titles.push_back(m.Title().ToUtf8());
        at += 4 + size;
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"n=one", "n=two", "n=three"}));
}

TEST_F(Tools, PayloadsAreSavedAsFiles) {
    const std::string dir = Dir.Path() + "/payloads";
    const std::string file = Dir.Path() + "/data.bin";
    // The explicit length 10 keeps the three leading control bytes, including the NUL that a
    // C-string length would stop at.
    WriteFile(file, std::string_view("\0\1\2payload", 10));
    ConsoleProcess console(Class, Name, {"--json", "--save-payloads", dir});
    ASSERT_EQ(RunTool(LogPath(), {"--connect", Connect, "binary", "B", file}).ExitCode, 0);
    ASSERT_EQ(RunTool(LogPath(), {"--connect", Connect, "sql", "Q", "select 1"}).ExitCode, 0);
    const auto binary = console.ReadLine();
    const auto sql = console.ReadLine();
    ASSERT_TRUE(binary && sql);
    EXPECT_EQ(JsonField(*binary, "payload_size"), "10");
    // Saved payloads are numbered per message in arrival order with six digits. The extension
    // follows the payload kind: .bin for binary, .txt for SQL text.
    EXPECT_EQ(JsonField(*binary, "payload_file"), dir + "/000001.bin");
    EXPECT_EQ(JsonField(*sql, "payload_file"), dir + "/000002.txt");
    std::ifstream saved(dir + "/000001.bin", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(saved), {}),
              std::string("\0\1\2payload", 10));
    // 11 = a 3-byte UTF-8 byte-order mark + the 8 bytes of "select 1".
    EXPECT_EQ(std::filesystem::file_size(dir + "/000002.txt"), 11u)
        << "byte-order mark and the text";
}

TEST_F(Tools, CountTakesExactlyThatManyAndTheSenderHearsOfTheRest) {
    ConsoleProcess console(Class, Name, {"--json", "--count", "3"});
    // The sender runs to its end before the console's lines are counted. The console is a separate
    // process and takes its three messages meanwhile.
    const ToolResult sent =
        RunTool(LogPath(), {"--connect", Connect, "--repeat", "10", "string", "n", "v"});
    int lines = 0;
    while (console.ReadLine()) ++lines;
    EXPECT_EQ(lines, 3);
    EXPECT_EQ(console.Wait(), 0);
    // Exit 1, and 7 = 10 sent minus the 3 the console took.
    EXPECT_EQ(sent.ExitCode, 1);
    EXPECT_EQ(sent.Err.rfind("vantrel-log: 7 of 10 messages were not delivered: ", 0), 0u)
        << sent.Err;
}

TEST_F(Tools, FilesAreNeitherFollowedThroughLinksNorOpenToOthers) {
    const std::string target = Dir.Path() + "/target", link = Dir.Path() + "/link";
    // A real directory reached through a symbolic link. Both options must refuse the link itself
    // with exit 1, even though its target is a usable directory.
    ASSERT_EQ(::mkdir(target.c_str(), 0700), 0);
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    const ToolResult raw =
        RunTool(ConsolePath(), {"--class", Class, "--name", Name, "--raw", link});
    EXPECT_EQ(raw.ExitCode, 1);
    EXPECT_EQ(raw.Err, "vantrel-console: cannot open " + link + ": it is a symbolic link\n");
    const ToolResult save =
        RunTool(ConsolePath(), {"--class", Class, "--name", Name, "--save-payloads", link});
    EXPECT_EQ(save.ExitCode, 1);
    EXPECT_NE(save.Err.find("cannot save payloads in " + link), std::string::npos) << save.Err;

    const std::string dir = Dir.Path() + "/payloads", rawFile = Dir.Path() + "/frames.raw";
    {
        // Real paths this time. --count 1 makes the console exit after the one SQL message, so
        // both files exist and are closed before stat.
        ConsoleProcess console(Class, Name,
                               {"--count", "1", "--save-payloads", dir, "--raw", rawFile});
        ASSERT_EQ(RunTool(LogPath(), {"--connect", Connect, "sql", "Q", "select 1"}).ExitCode, 0);
        ASSERT_EQ(console.Wait(), 0);
    }
    struct stat st {};
    ASSERT_EQ(::stat(dir.c_str(), &st), 0);
    // mode & 0777 keeps only the permission bits: owner-only 0700 for the directory, 0600 for the
    // saved payload and the raw file.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    for (const std::string& file : {dir + "/000001.txt", rawFile}) {
        ASSERT_EQ(::stat(file.c_str(), &st), 0) << file;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
    }
}

TEST_F(Tools, SessionsComeFromAConfigurationFile) {
    const std::string config = Dir.Path() + "/sessions.xml";
    {
        // The manager lives only in this block. It is used just to write a configuration with the
        // sessions Root and Configured, both aimed at this test's window, and it is gone before
        // the console starts.
        TKXRLogManager manager;
        manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
        manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
        manager.AddSession(ConnectString(Class, Name, "Root"));
        manager.AddSession(ConnectString(Class, Name, "Configured"));
        ASSERT_TRUE(manager.SaveConfig(config));
    }
    ConsoleProcess console(Class, Name, {"--json"});
    // Without --session the message goes out through Root, as the checks at the end show.
    ASSERT_EQ(RunTool(LogPath(), {"--config", config, "string", "a", "1"}).ExitCode, 0);
    ASSERT_EQ(
        RunTool(LogPath(), {"--config", config, "--session", "Configured", "string", "b", "2"})
            .ExitCode,
        0);
    const ToolResult missing =
        RunTool(LogPath(), {"--config", config, "--session", "Nobody", "string", "c", "3"});
    // Exit 2 for an unknown session, and nothing is sent, so the console shows only two lines.
    EXPECT_EQ(missing.ExitCode, 2);
    EXPECT_NE(missing.Err.find("the configuration has no session Nobody"), std::string::npos)
        << missing.Err;
    const auto first = console.ReadLine();
    const auto second = console.ReadLine();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(JsonField(*first, "session"), "Root");
    EXPECT_EQ(JsonField(*second, "session"), "Configured");
    EXPECT_EQ(JsonField(*second, "title"), "b=2");
}

TEST_F(Tools, InterruptedSenderStopsAndExits) {
    // The console leaves after one message, so the sender runs on without anyone to wait for.
    ConsoleProcess console(Class, Name, {"--json", "--count", "1"});
    // A count of 4000000000 keeps the sender busy far longer than the test runs.
    ChildProcess sender(LogPath(),
                        {"--connect", Connect, "--repeat", "4000000000", "string", "n", "v"});
    EXPECT_EQ(console.Wait(), 0);
    ::kill(sender.Pid(), SIGINT);
    // 130 is 128 plus SIGINT's 2. Signalled being false shows the process ended by exiting, not
    // through the signal's default action.
    EXPECT_EQ(sender.Wait(), 130);
    EXPECT_FALSE(sender.Signalled()) << "it stops sending and shuts the library down";
}

TEST_F(Tools, KilledConsoleIsFoundAgainByASenderThatKeepsSending) {
    // Held by pointer so it can be destroyed before the second console with the same class and
    // name starts.
    auto first = std::make_unique<ConsoleProcess>(Class, Name, std::vector<std::string>{"--json"});
    TKXRLogManager manager;
    manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
    manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
    auto* session =
        dynamic_cast<TKXRLogSession*>(manager.AddSession(ConnectString(Class, Name, "Steady")));
    ASSERT_NE(session, nullptr);
    std::atomic<bool> stop{false};
    // Sends about once a millisecond through one session until stop is set, so messages keep
    // coming across the console's death and restart.
    std::thread sender([&] {
        for (int i = 0; !stop; ++i) {
            session->SendString("tick", IntToStr(i));
            std::this_thread::sleep_for(1ms);
        }
    });
    const auto before = first->ReadLine();
    EXPECT_TRUE(before && JsonField(*before, "name") == "tick");
    // SIGKILL gives the console no chance to remove its endpoint, so the second console meets a
    // stale one.
    EXPECT_EQ(first->Stop(SIGKILL), 128 + SIGKILL);
    EXPECT_TRUE(first->Signalled());
    first.reset();
    // The killed console's endpoint is stale; the new one takes it over.
    ConsoleProcess second(Class, Name, {"--json"});
    const auto after = second.ReadLine(20s);
    // stop and join come before the ASSERT, because a failed ASSERT returns from the test, and
    // destroying a still-joinable std::thread terminates the program.
    stop = true;
    sender.join();
    ASSERT_TRUE(after) << "the restarted console got nothing";
    EXPECT_EQ(JsonField(*after, "session"), "Steady");
    EXPECT_EQ(JsonField(*after, "name"), "tick");
}

TEST_F(Tools, MalformedFramesDoNotStopTheConsole) {
    ConsoleProcess console(Class, Name, {"--json"});
    TCopyDataSender sender(Class, Name);
    // A valid encoded message cut to 80 bytes.
    std::vector<std::uint8_t> truncated = test::MessageBytes(mtDataMessage, stString, "cut=short");
    truncated.resize(80); // inside the title
    ASSERT_TRUE(SendFrame(sender, {1, 2, 3}));
    ASSERT_TRUE(SendFrame(sender, {}));
    ASSERT_TRUE(SendFrame(sender, truncated));
    ASSERT_TRUE(SendFrame(sender, test::MessageBytes(mtDataMessage, stString, "after=bad")));
    sender.Flush();
    // Each frame that is no message gives one stderr line stating its size, and no stdout line.
    EXPECT_EQ(console.ReadErrorLine(),
              "vantrel-console: a frame of 3 bytes is not a log message: Message read error");
    EXPECT_EQ(console.ReadErrorLine(),
              "vantrel-console: a frame of 0 bytes is not a log message: Message read error");
    const auto line = console.ReadLine();
    ASSERT_TRUE(line);
    // A string cut off inside reads as empty text; the message itself still loads.
    EXPECT_EQ(JsonField(*line, "title"), "");
    const auto next = console.ReadLine();
    ASSERT_TRUE(next);
    EXPECT_EQ(JsonField(*next, "title"), "after=bad");
    // The console is still running after four frames, three of them bad.
    EXPECT_TRUE(console.Running());
}

TEST_F(Tools, SecondConsoleForTheSameWindowRefusesToStart) {
    ConsoleProcess console(Class, Name);
    // Exit 1 with "already exists" on stderr, while the first console keeps running.
    const ToolResult second = RunTool(ConsolePath(), {"--class", Class, "--name", Name});
    EXPECT_EQ(second.ExitCode, 1);
    EXPECT_NE(second.Err.find("already exists"), std::string::npos) << second.Err;
    EXPECT_TRUE(console.Running());
}

// Tools, parameterised by the signal number sent to the console.
class ConsoleSignals : public Tools, public testing::WithParamInterface<int> {};

TEST_P(ConsoleSignals, EndCleanlyWithOutputFlushedAndEndpointRemoved) {
    // The first ReadLine takes the message's own line. What is left on stdout after the signal is
    // the watch list, one JSON line for w.
    ConsoleProcess console(Class, Name, {"--json", "--watches"});
    TCopyDataSender sender(Class, Name);
    ASSERT_TRUE(SendFrame(sender, test::MessageBytes(mtWatchMessage, stNumber, "w=7")));
    sender.Flush();
    ASSERT_TRUE(console.ReadLine());
    // Both SIGINT and SIGTERM must give exit code 0, not death by signal.
    EXPECT_EQ(console.Stop(GetParam()), 0);
    const auto [out, err] = console.ReadRest();
    EXPECT_EQ(out, "{\"watch\":\"w\",\"value\":\"7\"}\n");
    EXPECT_EQ(err, "");
    // The runtime directory must be empty afterwards: the console removed its endpoint and
    // anything else it made there.
    for (const auto& entry : std::filesystem::directory_iterator(Dir.Path()))
        ADD_FAILURE() << "left behind: " << entry.path();
}

INSTANTIATE_TEST_SUITE_P(Signals, ConsoleSignals, testing::Values(SIGINT, SIGTERM),
                         [](const auto& info) {
                             // Names the instances SIGINT and SIGTERM instead of by number.
                             return std::string(info.param == SIGINT ? "SIGINT" : "SIGTERM");
                         });

TEST(ToolCommandLines, HelpVersionAndUsageErrors) {
    struct Case {
        bool Console;
        std::vector<std::string> Args;
        int ExitCode;
        const char* Stdout; // a text the output holds
        const char* Stderr;
    };
    // Exit code 2 marks usage errors, 1 marks failures while running, and 0 marks help and
    // version.
    const Case cases[] = {
        {true, {"--help"}, 0, "Usage: vantrel-console", ""},
        {true, {"--version"}, 0, "vantrel-console ", ""},
        {true, {"--bogus"}, 2, "", "unknown option or missing value: --bogus"},
        {true, {"--count", "0"}, 2, "", "--count needs a positive number"},
        {true, {"--count"}, 2, "", "missing value"},
        {true, {"extra"}, 2, "", "unexpected argument 'extra'"},
        {true, {"--open"}, 2, "", "--open needs at least one file"},
        {true, {"--follow"}, 2, "", "--follow goes with --open"},
        {true, {"--open", "f", "--nats", "nats://x"}, 2, "", "--open and --nats exclude each other"},
        {true, {"--open", "/nonexistent/f"}, 1, "", "cannot open /nonexistent/f"},
        {false, {"--help"}, 0, "Usage: vantrel-log", ""},
        {false, {"--version"}, 0, "vantrel-log ", ""},
        {false, {}, 2, "", "no operation given"},
        {false, {"nope"}, 2, "", "unknown operation 'nope'"},
        {false, {"string", "only-name"}, 2, "", "usage: vantrel-log [OPTION]... string NAME VALUE"},
        {false, {"--level", "Loud", "string", "a", "b"}, 2, "", "unknown level 'Loud'"},
        {false, {"--repeat", "0", "string", "a", "b"}, 2, "", "--repeat needs a positive number"},
        {false,
         {"--connect", "x", "string", "a", "b"},
         2,
         "",
         "Error parsing \"x\" connect string"},
        {false,
         {"--connect", "a|b|c|d", "--session", "s", "string", "a", "b"},
         2,
         "",
         "--session does not go with --connect"},
        {false,
         {"--config", "/nonexistent/config.xml", "string", "a", "b"},
         2,
         "",
         "cannot load the configuration"},
        {false,
         {"--level", "Debug", "warning", "w"},
         2,
         "",
         "SendWarning has no form with a level"},
        {false, {"integer", "I", "1.5"}, 2, "", "'1.5' is not a 32-bit integer"},
        {false,
         {"window-message", "15", "0"},
         2,
         "",
         "window-message takes WPARAM and LPARAM together"},
        {false, {"format", "F", "%d"}, 1, "", "No argument for format '%d'"},
        {false, {"binary", "B", "/nonexistent/file"}, 1, "", "Cannot open file /nonexistent/file"},
    };
    for (const auto& c : cases) {
        const ToolResult r = RunTool(c.Console ? ConsolePath() : LogPath(), c.Args);
        // Labels each failure with the tool and its first argument, or just the tool when there
        // are no arguments.
        const std::string what = (c.Console ? "vantrel-console" : "vantrel-log") +
                                 std::string(" ") + (c.Args.empty() ? "" : c.Args[0]);
        EXPECT_EQ(r.ExitCode, c.ExitCode) << what << "\n" << r.Err;
        EXPECT_NE(r.Out.find(c.Stdout), std::string::npos) << what << "\n" << r.Out;
        // An empty Stdout or Stderr pattern always matches, since find of "" returns 0.
        EXPECT_NE(r.Err.find(c.Stderr), std::string::npos) << what << "\n" << r.Err;
        // Successful runs must write nothing to stderr, and failing ones nothing to stdout.
        if (c.ExitCode == 0)
            EXPECT_EQ(r.Err, "") << what;
        else
            EXPECT_EQ(r.Out, "") << what;
    }
}
