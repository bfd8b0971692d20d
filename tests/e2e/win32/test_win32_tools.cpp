// End to end on Windows: vantrel-log.exe sends through real WM_COPYDATA messages to a
// vantrel-console.exe --json process.
#include "e2e/win32/Win32Process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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
    struct Case {
        std::vector<std::string> Args;
        const char* Seen; // in the JSON line
    };
    const Case cases[] = {
        {{"string", "Count", "42"}, R"("name":"Count","value":"42")"},
        {{"watch-string", "Watched", "w"}, "Watched"},
        {{"format", "IP", "%d.%d.%d.%d", "192", "168", "0", "1"}, "192.168.0.1"},
        {{"integer", "Answer", "42"}, "Answer"},
        {{"float", "Pi", "3.25"}, "3.25"},
        {{"boolean", "Flag", "true"}, "Flag"},
        {{"datetime", "When", "2024-03-05T14:07:09.250"}, "When"},
        {{"warning", "careful"}, "careful"},
        {{"error", "broken"}, "broken"},
        {{"comment", "a remark"}, "a remark"},
        {{"enter-method", "Work"}, "Work"},
        {{"inc-counter", "Hits", "3"}, "Hits"},
        {{"sql", "Query", "select 1"}, "Query"},
        {{"sysinfo"}, "\"type\""},
        {{"heap", "Heap"}, "Heap"},
        {{"last-os-error", "Last", "5"}, "Last"},
        {{"hresult", "Result", "0x80004005"}, "Result"},
    };
    const std::string count = std::to_string(std::size(cases));
    Process console(VANTREL_CONSOLE_EXE, {"--json", "--name", "E2E console", "--count", count},
                    Output);
    ASSERT_TRUE(console.Started());
    ASSERT_TRUE(ConsoleReady(L"E2E console"));
    for (const Case& c : cases) EXPECT_EQ(Log(c.Args, "E2E console"), 0) << c.Args[0];
    EXPECT_EQ(console.Wait(30000), 0);
    const std::vector<std::string> lines = Lines(Output);
    ASSERT_EQ(lines.size(), std::size(cases)) << testing::PrintToString(lines);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_NE(lines[i].find(cases[i].Seen), std::string::npos)
            << cases[i].Args[0] << ": " << lines[i];
        EXPECT_NE(lines[i].find(R"("app":"vantrel-log.exe")"), std::string::npos) << lines[i];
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

} // namespace
} // namespace vantrel
