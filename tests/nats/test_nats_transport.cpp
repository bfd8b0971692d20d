// The NATS transport and vantrel-console reading from NATS, against a real nats-server on a
// free loopback port.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <regex>
#include <thread>

#include "e2e/ConsoleProcess.h"
#include "nats/NatsTestSupport.h"
#include <vantrel/platform/graphics/Bitmap.h>
#include <vantrel/platform/rtl/Components.h>
#include <vantrel/platform/rtl/StringList.h>
#include "support/NatsServer.h"
#include "support/PrivateRuntimeDir.h"

using namespace vantrel;
using namespace vantrel::test;
using namespace std::chrono_literals;

namespace {

using Clock = std::chrono::steady_clock;

// The bytes of the send and receive times in the stream form: the only bytes in which two
// sends of the same call differ.
constexpr std::size_t TimesAt = 30, TimesSize = 16;

// The system information and the heap status are read anew for every call: their payloads
// are left out of the comparison.
const char* const LiveTitles[] = {"System Information", "Heap Status=Hp"};

std::string Comparable(std::string frame) {
    if (frame.size() >= TimesAt + TimesSize) frame.replace(TimesAt, TimesSize, TimesSize, '\0');
    for (const std::string title : LiveTitles)
        if (const auto at = frame.find(title); at != std::string::npos)
            frame.resize(at + title.size());
    return frame;
}

std::string ComparableLine(const std::string& jsonLine) {
    static const std::regex times(R"re("(sent|received)":"[^"]*",?)re");
    static const std::regex size(R"re("payload_size":[0-9]+,?)re");
    std::string line = std::regex_replace(jsonLine, times, "");
    for (const std::string title : LiveTitles)
        if (line.find("\"title\":\"" + title + "\"") != std::string::npos)
            line = std::regex_replace(line, size, "");
    return line;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t eol; (eol = text.find('\n', start)) != std::string::npos; start = eol + 1)
        lines.push_back(text.substr(start, eol - start));
    return lines;
}

// One call of each operation family, made the same way on any session.
const std::vector<std::function<void(TKXRLogSession&)>>& FamilyCalls() {
    static const std::vector<std::function<void(TKXRLogSession&)>> calls = {
        // Scalar values and watches.
        [](TKXRLogSession& s) { s.SendString("S", u"Gr\u00fc\u00dfe"); },
        [](TKXRLogSession& s) { s.SendInteger("I", -7); },
        [](TKXRLogSession& s) { s.SendFloat("F", 0.25); },
        [](TKXRLogSession& s) { s.SendCurrency("C", Currency{-123400}); },
        [](TKXRLogSession& s) { s.SendBoolean("B", true); },
        [](TKXRLogSession& s) { s.SendDateTime("D", 45000.5); },
        [](TKXRLogSession& s) { s.WatchString("W", "v"); },
        [](TKXRLogSession& s) { s.WatchInteger("WI", 3); },
        // Severity messages, comments, separators and console commands.
        [](TKXRLogSession& s) { s.SendWarning("w"); },
        [](TKXRLogSession& s) { s.SendError("e"); },
        [](TKXRLogSession& s) { s.SendFatal("f"); },
        [](TKXRLogSession& s) { s.SendComment("c"); },
        [](TKXRLogSession& s) { s.SendSeparator(); },
        [](TKXRLogSession& s) { s.ClearWatch(); },
        // Flow tracing, time marks and counters.
        [](TKXRLogSession& s) { s.EnterMethod("TForm1.Create"); },
        [](TKXRLogSession& s) { s.LeaveMethod("TForm1.Create"); },
        [](TKXRLogSession& s) { s.TimeMark("T"); },
        [](TKXRLogSession& s) { s.IncCounter("Items", 5); },
        // Conditional sends.
        [](TKXRLogSession& s) { s.SendIf("If", true, UnicodeString("yes")); },
        [](TKXRLogSession& s) { s.SendAssigned("P", nullptr); },
        // Text, source code, HTML, SQL, string lists and binary data.
        [](TKXRLogSession& s) { s.SendSourceCode("Src", "<a/>", "XML"); },
        [](TKXRLogSession& s) { s.SendSql("Q", "select 1"); },
        [](TKXRLogSession& s) { s.SendHtml("H", "<b>x</b>"); },
        [](TKXRLogSession& s) {
            TStringList list;
            list.SetText("one\r\ntwo");
            s.SendStringList("L", list);
        },
        [](TKXRLogSession& s) { s.SendBinaryData("Bin", "\x00\x01\x02\xff", 4); },
        // Exceptions and operating-system errors.
        [](TKXRLogSession& s) { s.SendException(EKXRLogException("boom")); },
        [](TKXRLogSession& s) { s.SendLastOSError("OS", 2); },
        // Images.
        [](TKXRLogSession& s) { s.SendBitmap("Bm", TBitmap(4, 3)); },
        // System information and heap status.
        [](TKXRLogSession& s) { s.SendSystemInformation(); },
        [](TKXRLogSession& s) { s.SendHeapStatus("Hp"); },
        // Window details and window messages.
        [](TKXRLogSession& s) { s.SendWindowInfo("Wi", 0); },
        [](TKXRLogSession& s) { s.SendWindowMessage(0x000F, 0, 0); },
        // Objects, properties and components.
        [](TKXRLogSession& s) {
            TKXRComponent c;
            c.SetName("Comp1");
            s.SendObject("Obj", &c);
            s.SendComponentAsText("Text", &c);
        },
    };
    return calls;
}

// Replays a stream with the console (reading options AOptions), from its start and from a span
// back that holds everything, and expects the titles i=0 ... i=AN-1 in order.
void ExpectReplayedInOrder(const std::string& AUrl, const std::vector<std::string>& AOptions,
                           int AN) {
    for (const std::vector<std::string>& since :
         {std::vector<std::string>{}, std::vector<std::string>{"--since", "1h"}}) {
        std::vector<std::string> args = AOptions;
        args.insert(args.end(), {"--json", "--count", std::to_string(AN)});
        args.insert(args.end(), since.begin(), since.end());
        NatsConsoleProcess replay(AUrl, args);
        const auto [out, err] = replay.ReadRest();
        ASSERT_EQ(replay.Wait(), 0) << err;
        const auto lines = Lines(out);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(AN));
        for (int i = 0; i < AN; ++i)
            EXPECT_EQ(JsonField(lines[static_cast<std::size_t>(i)], "title"),
                      "i=" + std::to_string(i));
    }
}

class NatsTransport : public testing::Test {
protected:
    static void SetUpTestSuite() {
        Server = new NatsServer();
        Server->Start();
    }
    static void TearDownTestSuite() {
        delete Server;
        Server = nullptr;
    }
    // A subject no other test of the run uses.
    static std::string UniqueSubject() {
        const auto* info = testing::UnitTest::GetInstance()->current_test_info();
        return std::string("vantrel.test.") + info->name();
    }

    static NatsServer* Server;
    PrivateRuntimeDir Dir;
};
NatsServer* NatsTransport::Server = nullptr;

} // namespace

TEST_F(NatsTransport, EveryOperationFamilyReachesAConsoleWithTheSameBytesAsThroughTheWindow) {
    const std::string subject = UniqueSubject();
    const std::string rawWindow = Dir.Path() + "/window.raw", rawNats = Dir.Path() + "/nats.raw";
    // Count the messages once: some calls send more than one.
    int count = 0;
    {
        PrivateRuntimeDir counting;
        ConsoleProcess probe("NatsSame", "Count", {"--json"});
        LogSession window(
            "E2E|kxr_general_session|kxr_wmcopydata_log|WindowClass=NatsSame;WindowName=Count");
        for (const auto& call : FamilyCalls()) call(*window.Session);
        window.Manager.DeleteSession("E2E");
        probe.Stop();
        count = static_cast<int>(Lines(probe.ReadRest().first).size());
    }
    ASSERT_GE(count, static_cast<int>(FamilyCalls().size()));

    ConsoleProcess windowConsole("NatsSame", "Window",
                                 {"--json", "--raw", rawWindow, "--count", std::to_string(count)});
    NatsConsoleProcess natsConsole(Server->Url(), {"--subject", subject, "--json", "--raw", rawNats,
                                                   "--count", std::to_string(count)});
    {
        LogSession window(
            "E2E|kxr_general_session|kxr_wmcopydata_log|WindowClass=NatsSame;WindowName=Window");
        LogSession nats(NatsConnect("Url=" + Server->Url() + ";Subject=" + subject));
        for (const auto& call : FamilyCalls()) {
            call(*window.Session);
            call(*nats.Session);
        }
        nats.Nats()->WaitDelivered();
        EXPECT_EQ(nats.Nats()->Counts().Dropped, 0u) << nats.Nats()->Counts().LastError.ToUtf8();
        EXPECT_EQ(nats.Nats()->Counts().Delivered, static_cast<std::uint64_t>(count));
    }
    const auto windowOut = windowConsole.ReadRest(), natsOut = natsConsole.ReadRest();
    ASSERT_EQ(windowConsole.Wait(), 0) << windowOut.second;
    ASSERT_EQ(natsConsole.Wait(), 0) << natsOut.second;

    const auto windowFrames = RawFrames(rawWindow), natsFrames = RawFrames(rawNats);
    ASSERT_EQ(windowFrames.size(), static_cast<std::size_t>(count));
    ASSERT_EQ(natsFrames.size(), windowFrames.size());
    for (std::size_t i = 0; i < windowFrames.size(); ++i)
        EXPECT_EQ(Comparable(natsFrames[i]), Comparable(windowFrames[i])) << "frame " << i;

    const auto windowLines = Lines(windowOut.first), natsLines = Lines(natsOut.first);
    ASSERT_EQ(natsLines.size(), windowLines.size());
    for (std::size_t i = 0; i < windowLines.size(); ++i)
        EXPECT_EQ(ComparableLine(natsLines[i]), ComparableLine(windowLines[i])) << i;
}

TEST_F(NatsTransport, SeveralConsolesWatchOneSubjectAndPlaceholdersNameAppAndSession) {
    constexpr int N = 500;
    // The application is this test program; a "." in the session name cannot split the token.
    NatsConsoleProcess all(Server->Url(), {"--subject", "vantrel.placeholders.>", "--json",
                                           "--count", std::to_string(N)});
    NatsConsoleProcess one(Server->Url(),
                           {"--subject", "vantrel.placeholders.vantrel_nats_tests.Sess_One",
                            "--json", "--count", std::to_string(N)});
    {
        LogSession log(NatsConnect(
            "Url=" + Server->Url() + ";Subject=vantrel.placeholders.{app}.{session}", "Sess.One"));
        for (int i = 0; i < N; ++i) log.Session->SendInteger("i", i);
    }
    for (ChildProcess* console :
         {static_cast<ChildProcess*>(&all), static_cast<ChildProcess*>(&one)}) {
        const auto [out, err] = console->ReadRest();
        ASSERT_EQ(console->Wait(), 0) << err;
        const auto lines = Lines(out);
        ASSERT_EQ(lines.size(), static_cast<std::size_t>(N));
        for (int i = 0; i < N; ++i)
            EXPECT_EQ(JsonField(lines[static_cast<std::size_t>(i)], "title"),
                      "i=" + std::to_string(i));
        EXPECT_EQ(JsonField(lines[0], "session"), "Sess.One");
    }
}

TEST_F(NatsTransport, SubjectsWithWildcardsOrEmptyTokensAreRefusedForPublishing) {
    for (const char* subject :
         {"vantrel.*", "vantrel.>", ">", "a.*.b", "a..b", ".a", "a.", "a b", "a.{app}*"}) {
        LogSession log("Root|kxr_general_session|kxr_wmcopydata_log|WindowClass=x;WindowName=y");
        try {
            log.Manager.AddSession(NatsConnect(std::string("Subject=") + subject));
            ADD_FAILURE() << subject << " was taken";
        } catch (const EKXRLogException& e) {
            EXPECT_EQ(e.Message().ToUtf8(),
                      std::string("Subject ") + subject + " cannot be published to");
        }
    }
}

// The credentials and the password file stay file names; a password given in Url is saved
// too, so the file is private (also one that was readable before).
TEST_F(NatsTransport, ParametersAreSavedAsGivenAndTheCredentialsStayAFileName) {
    TempDir dir;
    const std::string creds =
        dir.Write("user.creds", "-----BEGIN NATS USER JWT-----\nSECRET-TOKEN\n");
    const std::string password = dir.Write("password", "SECRET-PASSWORD\n");
    const std::string params = "Url=nats://alice@a:4222, nats://b:4222;Subject=vantrel.{app};"
                               "Stream=LOG;Credentials=" +
                               creds + ";Tls=true;CaFile=/etc/ssl/ca.pem;PasswordFile=" + password;
    LogSession log(NatsConnect(params));
    LogSession inUrl(NatsConnect("Url=nats://alice:SECRET-IN-URL@a:4222", "InUrl"));
    EXPECT_EQ(log.Session->Transport()->GetParameters().ToUtf8(),
              "Url=nats://alice@a:4222, nats://b:4222\r\nSubject=vantrel.{app}\r\nStream=LOG\r\n"
              "Credentials=" +
                  creds + "\r\nTls=true\r\nCaFile=/etc/ssl/ca.pem\r\nPasswordFile=" + password);
    for (const bool existed : {false, true}) {
        const std::string config = dir.Path() + "/config" + (existed ? "-old" : "") + ".xml";
        if (existed) ::close(::open(config.c_str(), O_CREAT | O_WRONLY, 0644));
        ::chmod(config.c_str(), 0644);
        ASSERT_TRUE(log.Manager.SaveConfig(config));
        ASSERT_TRUE(inUrl.Manager.SaveConfig(config + ".url"));
        for (const std::string& file : {config, config + ".url"}) {
            struct stat st {};
            ASSERT_EQ(::stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u) << file;
        }
    }
    const std::string config = dir.Path() + "/config.xml";
    std::ifstream in(config);
    const std::string saved((std::istreambuf_iterator<char>(in)), {});
    EXPECT_NE(saved.find(creds), std::string::npos);
    EXPECT_EQ(saved.find("SECRET-TOKEN"), std::string::npos);
    EXPECT_EQ(saved.find("SECRET-PASSWORD"), std::string::npos);
    LogSession loaded("Root|kxr_general_session|kxr_wmcopydata_log|WindowClass=x;WindowName=y");
    ASSERT_TRUE(loaded.Manager.LoadConfig(config));
    EXPECT_EQ(loaded.Manager.GetSession("E2E")->Transport()->GetParameters(),
              log.Session->Transport()->GetParameters());
}

TEST_F(NatsTransport, AServerDownAtStartGetsEveryMessageOnceItIsUp) {
    SendTimeLimit limit(20000);
    constexpr int N = 200;
    NatsServer late;
    LogSession log(NatsConnect("Url=" + late.Url() + ";Subject=vantrel.late;Stream=LATE"));
    std::thread sender([&] {
        for (int i = 0; i < N; ++i) {
            log.Session->SendInteger("i", i);
            std::this_thread::sleep_for(5ms);
        }
    });
    std::this_thread::sleep_for(500ms);
    late.Start();
    sender.join();
    log.Nats()->WaitDelivered();
    EXPECT_EQ(log.Nats()->Counts().Dropped, 0u) << log.Nats()->Counts().LastError.ToUtf8();
    EXPECT_EQ(log.Nats()->Counts().Delivered, static_cast<std::uint64_t>(N));

    ExpectReplayedInOrder(late.Url(), {"--subject", "vantrel.late", "--stream", "LATE"}, N);

    // From a time after the last message kept: only what comes from now on.
    NatsConsoleProcess later(late.Url(), {"--subject", "vantrel.late", "--stream", "LATE", "--json",
                                          "--since", "2099-01-01 00:00"});
    log.Session->SendString("new", "one");
    log.Nats()->WaitDelivered();
    EXPECT_EQ(JsonField(later.ReadLine().value_or(""), "title"), "new=one");
}

// Without --subject, a stream is read with its own subjects, which need not lie under the
// default vantrel.>, with and without --since.
TEST_F(NatsTransport, AStreamIsReadWithItsOwnSubjectsWhenNoSubjectIsGiven) {
    constexpr int N = 3;
    {
        LogSession log(
            NatsConnect("Url=" + Server->Url() + ";Subject=app.logs.{session};Stream=OWNSUBJECTS"));
        for (int i = 0; i < N; ++i) log.Session->SendInteger("i", i);
        log.Nats()->WaitDelivered();
        ASSERT_EQ(log.Nats()->Counts().Delivered, static_cast<std::uint64_t>(N))
            << log.Nats()->Counts().LastError.ToUtf8();
    }
    ExpectReplayedInOrder(Server->Url(), {"--stream", "OWNSUBJECTS"}, N);
}

TEST_F(NatsTransport, ConsoleOptionsForNatsAreCheckedBeforeAnythingRuns) {
    const std::vector<std::vector<std::string>> misuses = {
        {"--subject", "vantrel.>"},
        {"--stream", "LOG"},
        {"--nats", Server->Url(), "--since", "1h"},
        {"--nats", Server->Url(), "--stream", "LOG", "--since", "yesterday"},
        {"--nats", Server->Url(), "--stream", "LOG", "--since", "2026-13-45"},
    };
    for (const auto& args : misuses) {
        const ToolResult r = RunTool(ConsolePath(), args);
        EXPECT_EQ(r.ExitCode, 2) << args.back();
        EXPECT_NE(r.Err.find("Try 'vantrel-console --help'"), std::string::npos) << r.Err;
    }
    const ToolResult missing =
        RunTool(ConsolePath(), {"--nats", Server->Url(), "--stream", "NO_SUCH_STREAM"});
    EXPECT_EQ(missing.ExitCode, 1);
    EXPECT_NE(missing.Err.find("cannot read stream NO_SUCH_STREAM"), std::string::npos)
        << missing.Err;
}

// A refused port, and a server that takes the connection and never greets: one time limit in
// all, not one per connect attempt.
TEST_F(NatsTransport, WithoutAServerEveryMessageIsDroppedAndCountedWithinTheTimeLimit) {
    constexpr int LimitMs = 300, N = 2000;
    SendTimeLimit limit(LimitMs);
    SilentServer silent;
    const std::string refused = "nats://127.0.0.1:" + std::to_string(FreePort());
    for (const std::string& url : {refused, silent.Url()})
        for (const std::string stream : {"", ";Stream=NONE"}) {
            SCOPED_TRACE(url + stream);
            LogSession log(NatsConnect("Url=" + url + stream));
            Clock::duration longest{};
            const auto start = Clock::now();
            for (int i = 0; i < N; ++i) {
                const auto before = Clock::now();
                log.Session->SendInteger("i", i);
                longest = std::max(longest, Clock::now() - before);
            }
            log.Nats()->WaitDelivered();
            EXPECT_LT(longest, std::chrono::milliseconds(LimitMs + 400))
                << stream; // the rest is scheduling
            EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(LimitMs * 5)) << stream;
            EXPECT_EQ(log.Nats()->Counts().Dropped, static_cast<std::uint64_t>(N)) << stream;
            EXPECT_EQ(log.Nats()->Counts().Delivered, 0u) << stream;
            EXPECT_NE(log.Nats()->Counts().LastError.ToUtf8(), "") << stream;
        }
    // vantrel-log ends after about as long with a silent server as with a refused port (the
    // time limit), with time limits of 0.5 s and 2 s.
    for (const int ms : {500, 2000}) {
        SendTimeLimit toolLimit(ms);
        Clock::duration took[2];
        for (int i = 0; i < 2; ++i) {
            const std::string url = i == 0 ? refused : silent.Url();
            const auto start = Clock::now();
            const ToolResult sent =
                RunTool(LogPath(), {"--repeat", "3", "--connect", NatsConnect("Url=" + url),
                                    "string", "n", "v"});
            took[i] = Clock::now() - start;
            EXPECT_EQ(sent.ExitCode, 1);
            EXPECT_NE(sent.Err.find("3 of 3 messages were not delivered to NATS: "),
                      std::string::npos)
                << sent.Err;
            if (i == 1) {
                EXPECT_NE(sent.Err.find("No answer from the server"), std::string::npos);
            }
        }
        EXPECT_LT(took[1], took[0] + std::chrono::milliseconds(ms / 2 + 300)) << ms;
    }
}

// The client library keeps each message until its acknowledgement. Under a load that never
// lets the queue run empty, the sender waits for them (up to the time limit) once 4096 are
// outstanding, rather than piling up every message sent while the stream does not take them:
// here a stream made beforehand for another subject, so that each publish is refused.
TEST_F(NatsTransport, UnderConstantLoadUnacknowledgedMessagesStayCapped) {
    constexpr int LimitMs = 300, Capped = 4096, N = Capped + 2000;
    SendTimeLimit limit(LimitMs);
    {
        LogSession maker(
            NatsConnect("Url=" + Server->Url() + ";Subject=vantrel.other;Stream=CAPPED"));
        maker.Session->SendString("made", "1");
        maker.Nats()->WaitDelivered();
        ASSERT_EQ(maker.Nats()->Counts().Delivered, 1u) << maker.Nats()->Counts().LastError.ToUtf8();
    }
    LogSession log(NatsConnect("Url=" + Server->Url() + ";Subject=vantrel.capped;Stream=CAPPED"));
    for (int i = 0; i < N; ++i) log.Session->SendInteger("i", i);
    // The sender had to give the first 4096 or so up before it could take the rest (none
    // without the cap: the round would only end with the loop).
    const std::uint64_t droppedWhileSending = log.Nats()->Counts().Dropped;
    log.Nats()->WaitDelivered();
    EXPECT_GT(droppedWhileSending, static_cast<std::uint64_t>(Capped / 2));
    EXPECT_EQ(log.Nats()->Counts().Dropped, static_cast<std::uint64_t>(N));
    EXPECT_EQ(log.Nats()->Counts().Delivered, 0u);
}

TEST_F(NatsTransport, ARestartedServerIsFoundAgainByTransportAndConsole) {
    SendTimeLimit limit(10000);
    NatsServer::Options coreOnly;
    coreOnly.JetStream = false;
    NatsServer server(coreOnly);
    server.Start();
    NatsConsoleProcess console(server.Url(), {"--subject", "vantrel.restart", "--json"});
    LogSession log(NatsConnect("Url=" + server.Url() + ";Subject=vantrel.restart"));
    log.Session->SendString("phase", "before");
    ASSERT_EQ(JsonField(console.ReadLine().value_or(""), "title"), "phase=before");

    server.Kill();
    // Messages published before the client noticed are lost with the connection (and counted
    // so, see below); those sent once it is known to be gone are held until the server is back.
    for (;;) {
        const auto line = console.ReadErrorLine(20s);
        ASSERT_TRUE(line) << "the console did not notice";
        if (line->find("lost the NATS server") != std::string::npos) break;
    }
    std::this_thread::sleep_for(200ms);
    for (int i = 0; i < 20; ++i) log.Session->SendInteger("down", i);
    server.Start();
    for (;;) {
        const auto line = console.ReadErrorLine(20s);
        ASSERT_TRUE(line) << "the console did not reconnect";
        if (line->find("reconnected to") != std::string::npos) break;
    }
    log.Session->SendString("phase", "after");
    for (;;) {
        const auto line = console.ReadLine(20s);
        ASSERT_TRUE(line) << "nothing arrived after the restart";
        if (JsonField(*line, "title") == "phase=after") break;
    }
    log.Nats()->WaitDelivered();
    EXPECT_EQ(log.Nats()->Counts().Delivered + log.Nats()->Counts().Dropped, 22u);
    EXPECT_EQ(log.Nats()->Counts().Dropped, 0u) << "the outage was shorter than the time limit";
}

// A subject longer than the server's control line makes it close the connection: a subject too
// long for the default is refused at once; one too long for a server with a shorter line loses
// every message published on that connection, and all of them are counted (plain publishing
// had counted as delivered whatever the client library took).
TEST_F(NatsTransport, SubjectsTooLongForTheServerAreRefusedOrEveryLostMessageCounted) {
    const std::string tooLong = "vantrel." + std::string(3961, 'x'); // 3969 bytes
    for (const std::string& subject : {tooLong, "vantrel.{app}." + std::string(3959, 'x')}) {
        const ToolResult r = RunTool(
            LogPath(), {"--connect", NatsConnect("Subject=" + subject), "string", "n", "v"});
        EXPECT_EQ(r.ExitCode, 2);
        EXPECT_NE(r.Err.find("is longer than 3968 bytes"), std::string::npos) << r.Err;
    }
    // Names put in for a placeholder can make it too long too.
    {
        SendTimeLimit limit(500);
        LogSession log(NatsConnect("Url=" + Server->Url() + ";Subject=vantrel.{session}.long",
                                   std::string(3960, 's')));
        log.Session->SendString("n", "v");
        log.Nats()->WaitDelivered();
        EXPECT_EQ(log.Nats()->Counts().Dropped, 1u);
        EXPECT_NE(log.Nats()->Counts().LastError.ToUtf8().find("is longer than 3968 bytes"),
                  std::string::npos);
    }
    NatsServer::Options shortLine;
    shortLine.JetStream = false;
    shortLine.Config = "max_control_line: 512\n";
    NatsServer server(shortLine);
    server.Start();
    const ToolResult sent =
        RunTool(LogPath(),
                {"--repeat", "3", "--connect",
                 NatsConnect("Url=" + server.Url() + ";Subject=vantrel." + std::string(1000, 'x')),
                 "string", "n", "v"});
    EXPECT_EQ(sent.ExitCode, 1);
    EXPECT_NE(sent.Err.find("3 of 3 messages were not delivered to NATS"), std::string::npos)
        << sent.Err;
}

TEST_F(NatsTransport, RefusedCredentialsAreToldClearlyAndNeverShown) {
    SendTimeLimit limit(500);
    NatsServer::Options withPassword;
    withPassword.JetStream = false;
    withPassword.User = "alice";
    withPassword.Password = "right-pass";
    NatsServer server(withPassword);
    server.Start();
    const std::string wrong = "nats://alice:wrong-pass@127.0.0.1:" + std::to_string(server.Port());
    const std::string right = "nats://alice:right-pass@127.0.0.1:" + std::to_string(server.Port());
    TempDir dir;
    const std::string badCreds = dir.Write("bad.creds", "not a credentials file SECRET-SEED\n");
    const std::string alice = "nats://alice@127.0.0.1:" + std::to_string(server.Port());
    const std::string wrongFile = dir.Write("wrong.pass", "wrong-pass\n");
    const std::string rightFile = dir.Write("right.pass", "right-pass\r\n");
    const std::string missingFile = dir.Path() + "/missing.pass";

    struct Case {
        std::string Url, Credentials, PasswordFile, Expected;
    };
    const Case cases[] = {{wrong, "", "", "Authorization Violation"},
                          {server.Url(), badCreds, "", badCreds},
                          {alice, "", wrongFile, "Authorization Violation"},
                          {alice, "", missingFile, "cannot read the password file " + missingFile}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Expected);
        const std::string extra = (c.Credentials.empty() ? "" : ";Credentials=" + c.Credentials) +
                                  (c.PasswordFile.empty() ? "" : ";PasswordFile=" + c.PasswordFile);
        LogSession log(NatsConnect("Url=" + c.Url + extra));
        for (int i = 0; i < 10; ++i) log.Session->SendInteger("i", i);
        log.Nats()->WaitDelivered();
        EXPECT_EQ(log.Nats()->Counts().Dropped, 10u);
        const std::string error = log.Nats()->Counts().LastError.ToUtf8();
        EXPECT_NE(error.find(c.Expected), std::string::npos) << error;

        const ToolResult sent = RunTool(
            LogPath(), {"--connect", NatsConnect("Url=" + c.Url + extra), "string", "n", "v"});
        EXPECT_EQ(sent.ExitCode, 1);
        EXPECT_NE(sent.Err.find(c.Expected), std::string::npos) << sent.Err;

        std::vector<std::string> args{"--nats", c.Url};
        if (!c.Credentials.empty()) args.insert(args.end(), {"--credentials", c.Credentials});
        if (!c.PasswordFile.empty()) args.insert(args.end(), {"--password-file", c.PasswordFile});
        const ToolResult console = RunTool(ConsolePath(), args);
        EXPECT_EQ(console.ExitCode, 1);
        EXPECT_NE(console.Err.find(c.Expected), std::string::npos) << console.Err;

        for (const std::string& shown : {error, sent.Err, console.Err}) {
            EXPECT_EQ(shown.find("wrong-pass"), std::string::npos) << shown;
            EXPECT_EQ(shown.find("SECRET-SEED"), std::string::npos) << shown;
        }
    }
    // The same server takes the right password, in the URL or from a file.
    const std::string fromFile = ";PasswordFile=" + rightFile;
    for (const auto& [url, extra, consoleArgs] :
         {std::tuple<std::string, std::string, std::vector<std::string>>{right, "", {}},
          {alice, fromFile, {"--password-file", rightFile}}}) {
        std::vector<std::string> args{"--subject", "vantrel.auth", "--json", "--count", "1"};
        args.insert(args.end(), consoleArgs.begin(), consoleArgs.end());
        NatsConsoleProcess console(url, args);
        const ToolResult sent = RunTool(
            LogPath(), {"--connect", NatsConnect("Url=" + url + ";Subject=vantrel.auth" + extra),
                        "string", "n", "v"});
        EXPECT_EQ(sent.ExitCode, 0) << sent.Err;
        EXPECT_EQ(JsonField(console.ReadLine().value_or(""), "title"), "n=v");
    }
    // A password file goes with a user in the URL and no password there.
    const std::vector<std::pair<std::string, std::string>> misuses = {
        {server.Url(), "needs the user in Url"}, {right, "given in Url and in PasswordFile"}};
    for (const auto& [url, expected] : misuses) {
        const ToolResult sent = RunTool(
            LogPath(), {"--connect", NatsConnect("Url=" + url + fromFile), "string", "n", "v"});
        EXPECT_EQ(sent.ExitCode, 2);
        EXPECT_NE(sent.Err.find(expected), std::string::npos) << sent.Err;
        const ToolResult console =
            RunTool(ConsolePath(), {"--nats", url, "--password-file", rightFile});
        EXPECT_EQ(console.ExitCode, 2);
        EXPECT_NE(console.Err.find(expected), std::string::npos) << console.Err;
        EXPECT_EQ(console.Err.find("right-pass"), std::string::npos) << console.Err;
    }
}

TEST_F(NatsTransport, TlsWithTheServersCertificateTrustedConnectsAndWithoutItIsRefused) {
    // Long enough for a handshake under a sanitizer.
    SendTimeLimit limit(2000);
    TempDir dir;
    const std::string cert = dir.Path() + "/cert.pem", key = dir.Path() + "/key.pem";
    const ToolResult made =
        RunTool("/usr/bin/openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                                     "-subj", "/CN=127.0.0.1", "-addext",
                                     "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
    ASSERT_EQ(made.ExitCode, 0) << made.Err;
    NatsServer::Options tls;
    tls.JetStream = false;
    tls.TlsCert = cert;
    tls.TlsKey = key;
    NatsServer server(tls);
    server.Start();

    NatsConsoleProcess console(server.Url(), {"--tls", "--ca-file", cert, "--subject",
                                              "vantrel.tls", "--json", "--count", "1"});
    {
        LogSession log(
            NatsConnect("Url=" + server.Url() + ";Subject=vantrel.tls;Tls=true;CaFile=" + cert));
        log.Session->SendString("secure", "yes");
        log.Nats()->WaitDelivered();
        EXPECT_EQ(log.Nats()->Counts().Delivered, 1u) << log.Nats()->Counts().LastError.ToUtf8();
    }
    EXPECT_EQ(JsonField(console.ReadLine().value_or(""), "title"), "secure=yes");

    // A certificate nobody said to trust is refused, by the transport and by the console.
    LogSession untrusted(NatsConnect("Url=" + server.Url() + ";Subject=vantrel.tls;Tls=true"));
    untrusted.Session->SendString("secure", "no");
    untrusted.Nats()->WaitDelivered();
    EXPECT_EQ(untrusted.Nats()->Counts().Dropped, 1u);
    EXPECT_NE(untrusted.Nats()->Counts().LastError.ToUtf8().find("certificate"), std::string::npos)
        << untrusted.Nats()->Counts().LastError.ToUtf8();
    const ToolResult refused = RunTool(ConsolePath(), {"--nats", server.Url(), "--tls"});
    EXPECT_EQ(refused.ExitCode, 1);
    EXPECT_NE(refused.Err.find("certificate"), std::string::npos) << refused.Err;
}

TEST_F(NatsTransport, AMessageLargerThanTheServerTakesIsDroppedAndCountedAndTheNextOneArrives) {
    NatsConsoleProcess console(Server->Url(),
                               {"--subject", "vantrel.large", "--json", "--count", "1"});
    LogSession log(NatsConnect("Url=" + Server->Url() + ";Subject=vantrel.large"));
    const std::string large(2 << 20, 'x'); // beyond the server's default of 1 MB
    log.Session->SendBinaryData("large", large.data(), static_cast<std::int32_t>(large.size()));
    log.Session->SendString("small", "ok");
    log.Nats()->WaitDelivered();
    EXPECT_EQ(log.Nats()->Counts().Dropped, 1u);
    EXPECT_NE(log.Nats()->Counts().LastError.ToUtf8(), "");
    EXPECT_EQ(JsonField(console.ReadLine().value_or(""), "title"), "small=ok");
}
