// The Windows build's tools under Wine, driven from Linux: held against the Linux build's tools
// for the same calls, and with the Wine process of a console stopped by a signal.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/ConsoleProcess.h"
#include "soak/SoakSupport.h"
#include "support/LogOperationCases.h"
#include "support/PrivateRuntimeDir.h"
#include "support/TempDir.h"
#include "platform/system/FrameFile.h"
#include "tools/receiver/Frames.h"
#include <vantrel/log/core/KXRLogMessage.h>
#include <vantrel/log/core/KXRLogWire.h>

namespace vantrel::test {
namespace {

std::string WindowsTool(const std::string& AFolder, const std::string& AProgram) {
    return std::string(VANTREL_WINDOWS_BUILD_DIR) + "/tools/" + AFolder + "/" + AProgram + ".exe";
}

// The arguments of wine for a Windows program. The process is the one that runs the program:
// a signal to it reaches the program itself.
std::vector<std::string> UnderWine(const std::string& AProgram, std::vector<std::string> AArgs) {
    AArgs.insert(AArgs.begin(), AProgram);
    return AArgs;
}

// A Linux path as the Windows programs see it: Wine shows the Linux file system as drive Z:.
std::string WindowsPath(const std::string& APath) { return "Z:" + APath; }

std::vector<std::vector<std::uint8_t>> ReadFrames(const std::string& APath) {
    TFrameFileReader reader(APath);
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::vector<std::uint8_t> frame; reader.Next(frame);) frames.push_back(frame);
    EXPECT_EQ(reader.Error(), "") << APath;
    return frames;
}

// An INI payload with every value taken out, sections and keys kept.
std::string IniKeys(const std::string& AIni) {
    std::string keys;
    std::istringstream in(AIni);
    for (std::string line; std::getline(in, line);) {
        const std::size_t equals = line.find('=');
        keys += (equals == std::string::npos ? line : line.substr(0, equals + 1)) + '\n';
    }
    return keys;
}

// What of a message both builds send alike: every field but the stamps (times, process and
// thread ids) and the names (computer, user, application), with the system's own part taken
// out.
struct Comparable {
    std::string Fields;
    std::string Payload;
};

// Reads a frame with the library's reader. Written back, the message must give the frame
// again: then nothing of the frame lies outside the fields compared.
Comparable Read(const std::vector<std::uint8_t>& AFrame, SystemPart ASystem) {
    TKXRLogMessage m;
    receiver::TByteViewStream in(AFrame.data(), AFrame.size());
    m.LoadFromStream(in);
    TMemoryStream again;
    m.SaveToStream(again);
    EXPECT_TRUE(again.Bytes() == AFrame) << "the frame holds more than its message";
    const auto& bytes = m.Storage().Bytes();
    Comparable c{{}, std::string(bytes.begin(), bytes.end())};
    const std::string title = ASystem == SystemPart::TitleValue
                                  ? m.MessageName().ToUtf8() + "=(the system's text)"
                                  : m.Title().ToUtf8();
    if (ASystem == SystemPart::PayloadValues) c.Payload = IniKeys(c.Payload);
    std::ostringstream fields;
    fields << "type " << int(m.MessageType()) << ", subtype "
           << m.MessageSubType().AsString().ToUtf8() << ", level " << m.LogLevel() << ", colour "
           << m.BackgroundColor() << ", session " << m.SessionName().ToUtf8() << ", title " << title
           << ", payload of " << c.Payload.size() << " bytes";
    c.Fields = fields.str();
    return c;
}

std::size_t FirstDifference(const std::string& A, const std::string& B) {
    std::size_t i = 0;
    while (i < A.size() && i < B.size() && A[i] == B[i]) ++i;
    return i;
}

class WindowsTools : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DISPLAY"), nullptr)
            << "Wine needs a display: run these tests through scripts/test-windows";
        // The Windows build's own Wine prefix, as its tests use.
        if (!std::getenv("WINEPREFIX"))
            Prefix.emplace("WINEPREFIX", std::string(VANTREL_WINDOWS_BUILD_DIR) + "/wine");
        if (!std::getenv("WINEDEBUG")) Quiet.emplace("WINEDEBUG", "-all");
    }

    static std::string Connect(const std::string& AName) {
        return ConnectString(KXRDefaultWindowClass, AName, "E2E");
    }

    // vantrel-log.exe with a session for the console of that name.
    static ToolResult Send(const std::string& AName, std::vector<std::string> AArgs) {
        AArgs.insert(AArgs.begin(), {"--connect", Connect(AName)});
        return RunTool(VANTREL_WINE, UnderWine(WindowsTool("log", "vantrel-log"), AArgs));
    }

    // A console's window comes up a while after its process, and what is sent before is dropped
    // for want of a window: the first message is sent again until a window takes it.
    static ToolResult SendFirst(const std::string& AName, const std::vector<std::string>& AArgs) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        for (;;) {
            ToolResult sent = Send(AName, AArgs);
            if (sent.ExitCode != 1 ||
                sent.Err.find(SendFailureText(TSendFailure::NoWindow)) == std::string::npos ||
                std::chrono::steady_clock::now() >= deadline)
                return sent;
            std::this_thread::sleep_for(50ms);
        }
    }

    static std::vector<std::string> Console(const std::string& AName,
                                            std::vector<std::string> AArgs) {
        AArgs.insert(AArgs.begin(), {"--name", AName});
        return UnderWine(WindowsTool("console", "vantrel-console"), std::move(AArgs));
    }

    std::optional<ScopedEnv> Prefix, Quiet;
    // The tools of both builds in one user locale, one whose date, time and number patterns the
    // C library and Wine share. Every Wine process of the tests starts in it: Wine keeps the
    // locale's settings in the prefix's registry, and a process that starts in another locale
    // rewrites them under the others. scripts/test-windows runs its whole Wine session in it.
    ScopedEnv Locale{"LC_ALL", "fr_FR.UTF-8"};
    TempDir Dir;
};

TEST_F(WindowsTools, SendTheBytesTheLinuxToolsSendForTheSameCalls) {
    const std::vector<LogOperationCase>& cases = LogOperationCases();
    const std::string count = std::to_string(cases.size());
    const std::string linuxFrames = Dir.Path() + "/linux.frames";
    const std::string windowsFrames = Dir.Path() + "/windows.frames";
    {
        PrivateRuntimeDir runtime;
        ConsoleProcess console(KXRDefaultWindowClass, "Bytes",
                               {"--raw", linuxFrames, "--count", count});
        for (const LogOperationCase& c : cases) {
            std::vector<std::string> args = c.Args;
            args.insert(args.begin(), {"--connect", Connect("Bytes")});
            const ToolResult sent = RunTool(LogPath(), args);
            EXPECT_EQ(sent.ExitCode, 0) << c.Args[0] << ": " << sent.Err;
        }
        ASSERT_EQ(console.Wait(30s), 0);
    }
    {
        ChildProcess console(VANTREL_WINE, Console("Bytes", {"--raw", WindowsPath(windowsFrames),
                                                             "--count", count}));
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const ToolResult sent =
                i == 0 ? SendFirst("Bytes", cases[i].Args) : Send("Bytes", cases[i].Args);
            EXPECT_EQ(sent.ExitCode, 0) << cases[i].Args[0] << ": " << sent.Err;
        }
        ASSERT_EQ(console.Wait(60s), 0);
    }
    const auto linux = ReadFrames(linuxFrames), windows = ReadFrames(windowsFrames);
    ASSERT_EQ(linux.size(), cases.size());
    ASSERT_EQ(windows.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Comparable l = Read(linux[i], cases[i].System), w = Read(windows[i], cases[i].System);
        EXPECT_EQ(w.Fields, l.Fields) << cases[i].Args[0];
        EXPECT_TRUE(w.Payload == l.Payload)
            << cases[i].Args[0] << ": the payloads differ from byte "
            << FirstDifference(w.Payload, l.Payload);
    }
}

// The file transport of both builds writes the same frames for the same calls, into files the
// other build reads, rotated alike.
TEST_F(WindowsTools, FileTransportWritesTheFramesOfTheLinuxBuild) {
    const std::vector<LogOperationCase>& cases = LogOperationCases();
    const std::string linuxFrames = Dir.Path() + "/linux/app.frames";
    const std::string windowsFrames = Dir.Path() + "/windows/app.frames";
    const auto connect = [](const std::string& APath) {
        return "E2E|kxr_general_session|kxr_file_log|Path=" + APath + ";MaxFiles=100";
    };
    for (const LogOperationCase& c : cases) {
        std::vector<std::string> args = c.Args;
        args.insert(args.begin(), {"--connect", connect(linuxFrames)});
        const ToolResult sent = RunTool(LogPath(), args);
        EXPECT_EQ(sent.ExitCode, 0) << c.Args[0] << ": " << sent.Err;
        args[1] = connect(WindowsPath(windowsFrames));
        const ToolResult windowsSent =
            RunTool(VANTREL_WINE, UnderWine(WindowsTool("log", "vantrel-log"), args));
        EXPECT_EQ(windowsSent.ExitCode, 0) << c.Args[0] << ": " << windowsSent.Err;
    }
    const auto linux = ReadFrames(linuxFrames), windows = ReadFrames(windowsFrames);
    ASSERT_EQ(linux.size(), cases.size());
    ASSERT_EQ(windows.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Comparable l = Read(linux[i], cases[i].System), w = Read(windows[i], cases[i].System);
        EXPECT_EQ(w.Fields, l.Fields) << cases[i].Args[0];
        EXPECT_TRUE(w.Payload == l.Payload)
            << cases[i].Args[0] << ": the payloads differ from byte "
            << FirstDifference(w.Payload, l.Payload);
    }
}

TEST_F(WindowsTools, AStoppedConsoleCostsTheSenderOneTimeLimitAndLaterMessagesArrive) {
    constexpr int TimeLimitMs = 2000, Repeat = 10;
    ChildProcess console(VANTREL_WINE, Console("Stopped", {"--json"}));
    ASSERT_EQ(SendFirst("Stopped", {"string", "Before", "b"}).ExitCode, 0);
    ASSERT_TRUE(console.ReadLine(30s));
    ASSERT_EQ(::kill(console.Pid(), SIGSTOP), 0);
    const auto start = std::chrono::steady_clock::now();
    const ToolResult sent = [&] {
        ScopedEnv limit("VANTREL_SEND_TIMEOUT_MS", std::to_string(TimeLimitMs));
        return Send("Stopped", {"--repeat", std::to_string(Repeat), "string", "During", "d"});
    }();
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(::kill(console.Pid(), SIGCONT), 0);
    // Far below the sum of the waits, whatever Wine takes to start the sender.
    EXPECT_LT(took, std::chrono::milliseconds(Repeat * TimeLimitMs / 2))
        << "each message waited out the time limit";
    EXPECT_EQ(sent.ExitCode, 1);
    const std::string lost = std::to_string(Repeat) + " of " + std::to_string(Repeat) +
                             " messages were not delivered: " + SendFailureText(TSendFailure::Hung);
    EXPECT_NE(sent.Err.find(lost), std::string::npos)
        << "exit " << sent.ExitCode << "; stderr: " << sent.Err << "; stdout: " << sent.Out;
    // The console takes messages again. One that timed out may still come first: the window's
    // queue kept it.
    EXPECT_EQ(Send("Stopped", {"string", "After", "a"}).ExitCode, 0);
    std::optional<std::string> line;
    while ((line = console.ReadLine(30s)) && line->find(R"("name":"After")") == std::string::npos)
        EXPECT_NE(line->find(R"("name":"During")"), std::string::npos) << *line;
    EXPECT_TRUE(line) << "nothing came after the console went on";
}

} // namespace
} // namespace vantrel::test
