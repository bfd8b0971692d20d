// Delivery on a crash in the Windows build, with a real console: what was logged before the
// ending arrives, then the cause; the process ends as it would have without the library.
#include "e2e/win32/Win32Process.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TempDir.h"

namespace vantrel {
namespace {

using namespace test;

// Sets an environment variable for the programs started while it lives.
class ScopedVariable {
public:
    ScopedVariable(const wchar_t* AName, const wchar_t* AValue) : FName(AName) {
        ::SetEnvironmentVariableW(AName, AValue);
    }
    ~ScopedVariable() { ::SetEnvironmentVariableW(FName, nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const wchar_t* FName;
};

struct TEnding {
    const char* Name;
    const char* Cause; // how the Fatal message names it
};

class Win32Crash : public testing::TestWithParam<TEnding> {
protected:
    TempDir Dir;
    const std::string Output = Dir.Path() + "/console.jsonl";

    // The exit status of the program ending so; -1 when it hangs.
    static long Run(const char* AEnding) {
        Process program(VANTREL_CRASH_EXE, {AEnding});
        EXPECT_TRUE(program.Started());
        return program.Wait(60000);
    }
};

TEST_P(Win32Crash, WhatWasLoggedArrivesThenTheCauseAndTheProcessEndsAsItWouldHave) {
    const TEnding ending = GetParam();
    long without = 0;
    {
        ScopedVariable off(L"VANTREL_CRASH_TIMEOUT_MS", L"0");
        without = Run(ending.Name);
    }
    // The console of KXRLog's default window name takes the five messages and the cause.
    Process console(VANTREL_CONSOLE_EXE, {"--json", "--count", "6"}, Output);
    ASSERT_TRUE(console.Started());
    ASSERT_TRUE(ConsoleReady(L"KXRLogHelper"));
    EXPECT_EQ(Run(ending.Name), without);
    EXPECT_EQ(console.Wait(30000), 0);
    const std::vector<std::string> lines = Lines(Output);
    ASSERT_EQ(lines.size(), 6u) << testing::PrintToString(lines);
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(lines[i].find("\"title\":\"Before=" + std::to_string(i) + "\""),
                  std::string::npos)
            << lines[i];
    EXPECT_NE(lines[5].find("\"title\":\"Fatal=The process ends: "), std::string::npos)
        << lines[5];
    EXPECT_NE(lines[5].find(ending.Cause), std::string::npos) << lines[5];
}

// No stack overflow: Wine itself hangs on one in a process with a second thread, with or
// without the library.
INSTANTIATE_TEST_SUITE_P(
    Endings, Win32Crash,
    testing::Values(TEnding{"abort", "signal SIGABRT (abort)"},
                    TEnding{"null", "exception 0xc0000005 (access violation) at address 0x"},
                    TEnding{"exception", "uncaught exception"},
                    TEnding{"terminate", "std::terminate called without an active exception"},
                    TEnding{"divide",
                            "exception 0xc0000094 (integer division by zero) at address 0x"}),
    [](const testing::TestParamInfo<TEnding>& AInfo) { return std::string(AInfo.param.Name); });

} // namespace
} // namespace vantrel
