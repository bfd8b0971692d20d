// End to end on Windows: vantrel-log.exe sends through real WM_COPYDATA messages to a
// vantrel-console.exe --json process; and vantrel-log.exe's lines through kxr_stderr_log.
#include "e2e/win32/Win32Process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/winmsg/WinMsg.h"
#include "support/LogOperationCases.h"
#include "support/TempDir.h"

namespace vantrel {
namespace {

using namespace test;

class Win32Tools : public testing::Test {
protected:
    TempDir Dir;
    const std::string Output = Dir.Path() + "/console.jsonl";

    // Runs vantrel-log with a session for the console of that name; its exit status.
    long Log(std::vector<std::string> AArgs, const std::string& AConsole) {
        AArgs.insert(AArgs.begin(), {"--connect", ConnectString(AConsole)});
        Process log(VANTREL_LOG_EXE, AArgs);
        EXPECT_TRUE(log.Started());
        return log.Wait(30000);
    }

    static std::string ConnectString(const std::string& AConsole) {
        return "E2E|kxr_general_session|kxr_wmcopydata_log|WindowClass=TKXRLogHelperWindow;"
               "WindowName=" +
               AConsole;
    }
};

TEST_F(Win32Tools, EveryOperationFamilyArrivesInOrder) {
    const std::vector<test::LogOperationCase>& cases = test::LogOperationCases();
    const std::string count = std::to_string(cases.size());
    Process console(VANTREL_CONSOLE_EXE, {"--json", "--name", "E2E console", "--count", count},
                    Output);
    ASSERT_TRUE(console.Started());
    ASSERT_TRUE(ConsoleReady(L"E2E console"));
    for (const test::LogOperationCase& c : cases)
        EXPECT_EQ(Log(c.Args, "E2E console"), 0) << c.Args[0];
    EXPECT_EQ(console.Wait(30000), 0);
    const std::vector<std::string> lines = Lines(Output);
    ASSERT_EQ(lines.size(), cases.size()) << testing::PrintToString(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].find(cases[i].Seen), std::string::npos)
            << cases[i].Args[0] << ": " << lines[i];
        EXPECT_NE(lines[i].find(R"("app":"vantrel-log.exe")"), std::string::npos) << lines[i];
        const std::size_t size = lines[i].find(R"("payload_size":)");
        ASSERT_NE(size, std::string::npos) << lines[i];
        EXPECT_GE(std::stoull(lines[i].substr(size + 15)), cases[i].MinPayload) << lines[i];
    }
}

TEST_F(Win32Tools, AConsoleStartedAfterTheSenderGetsWhatIsSentThen) {
    // Nobody receives: the sender loses the message, says so and exits 1.
    EXPECT_EQ(Log({"string", "Early", "lost"}, "Late console"), 1);
    Process console(VANTREL_CONSOLE_EXE, {"--json", "--name", "Late console", "--count", "1"},
                    Output);
    ASSERT_TRUE(ConsoleReady(L"Late console"));
    EXPECT_EQ(Log({"string", "Late", "seen"}, "Late console"), 0);
    ASSERT_EQ(console.Wait(30000), 0);
    const std::vector<std::string> lines = Lines(Output);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(R"("name":"Late")"), std::string::npos);
}

TEST_F(Win32Tools, AConsoleKilledMidStreamDoesNotHoldTheSenderUp) {
    Process console(VANTREL_CONSOLE_EXE, {"--json", "--name", "Killed console"}, Output);
    ASSERT_TRUE(ConsoleReady(L"Killed console"));
    Process log(VANTREL_LOG_EXE, {"--connect", ConnectString("Killed console"), "--repeat", "20000",
                                  "string", "Many", "x"});
    // Kill it once messages flow.
    for (int i = 0; i < 500 && Lines(Output).size() < 10; ++i) ::Sleep(20);
    EXPECT_GE(Lines(Output).size(), 10u);
    console.Kill();
    // The rest is dropped and counted at once: the sender ends, reporting the loss.
    EXPECT_EQ(log.Wait(60000), 1);
}

// A frame shorter than a message's fixed header is no message: not shown and not counted for
// --count, so the message after it is the one shown.
TEST_F(Win32Tools, AFrameShorterThanAMessagesFixedHeaderIsNoMessage) {
    Process console(VANTREL_CONSOLE_EXE, {"--json", "--name", "Short console", "--count", "1"},
                    Output);
    ASSERT_TRUE(console.Started());
    ASSERT_TRUE(ConsoleReady(L"Short console"));
    {
        TCopyDataSender raw("TKXRLogHelperWindow", "Short console");
        char frame[] = {'K', 'X', 'R', 'L', 1, 1, 0, 0};
        EXPECT_TRUE(raw.Send({0, sizeof frame, frame}));
        raw.Flush();
    }
    EXPECT_EQ(Log({"string", "After", "ok"}, "Short console"), 0);
    EXPECT_EQ(console.Wait(30000), 0);
    const std::vector<std::string> lines = Lines(Output);
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(lines);
    EXPECT_NE(lines[0].find(R"("title":"After=ok")"), std::string::npos) << lines[0];
}

// A message from another process larger than everything a window takes, and larger than its
// receiving thread's stack: the window refuses it, or, where the system cannot hand it over
// at all (Wine passes it on that stack), reports it; either way the next message is taken.
TEST_F(Win32Tools, AMessageOverTheWindowsLimitIsNotTakenAndTheWindowGoesOn) {
    TWinMsgOptions options;
    options.MaxFrame = 64 << 10;
    // Written on the window's thread, read once it has ended.
    int taken = 0;
    std::string errors;
    long refused = 0;
    {
        TReceiveWindow window(
            "TKXRLogHelperWindow", "Small window",
            [&](const COPYDATASTRUCT&) {
                ++taken;
                return 1u;
            },
            [&](const std::string& what) { errors += what + "\n"; }, options);
        const std::string big = Dir.Write("big.bin", std::string(4u << 20, 'x'));
        // The sender waits for an answer that never comes where the message was not handed over.
        ::SetEnvironmentVariableW(L"VANTREL_SEND_TIMEOUT_MS", L"2000");
        EXPECT_EQ(Log({"binary", "Big", big}, "Small window"), 1);
        ::SetEnvironmentVariableW(L"VANTREL_SEND_TIMEOUT_MS", nullptr);
        EXPECT_EQ(Log({"string", "After", "a"}, "Small window"), 0);
        refused = window.BadFrames();
    }
    EXPECT_EQ(taken, 1);
    EXPECT_TRUE(refused == 1 || errors.find("a message could not be received") != std::string::npos)
        << errors;
}

// kxr_stderr_log ends each line in LF alone, as on Linux, although the C run-time keeps stderr
// in text mode (where each LF would become CR LF).
TEST_F(Win32Tools, StderrLinesEndInALineFeedAlone) {
    const std::string errors = Dir.Path() + "/stderr.txt";
    Process log(VANTREL_LOG_EXE,
                {"--connect", "E2E|kxr_general_session|kxr_stderr_log|Colour=Never", "--repeat",
                 "3", "string", "Name", "value"},
                Output, errors);
    ASSERT_TRUE(log.Started());
    EXPECT_EQ(log.Wait(30000), 0);
    std::ifstream in(errors, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << text;
    EXPECT_EQ(text.find('\r'), std::string::npos) << text;
    EXPECT_NE(text.find("Name=value\n"), std::string::npos) << text;
}

} // namespace
} // namespace vantrel
