// Programs that end while their messages are still on the way: everything queued arrives, and
// exit() from a second thread as well as a static destructor that logs end the program cleanly.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <optional>

#include <vantrel/log/core/KXRLogMessage.h>
#include <vantrel/log/core/KXRLogWire.h>
#include "soak/SoakSupport.h"
#include "support/CopyDataMessage.h"
#include "support/PrivateRuntimeDir.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

// The default console window, private to the test by its runtime directory. It may hold back
// its first answer.
class TitleConsole {
public:
    explicit TitleConsole(std::chrono::milliseconds holdFirst = 0ms)
        : FWindow(KXRDefaultWindowClass, KXRDefaultWindowName,
                  [this, holdFirst](const COPYDATASTRUCT& d) {
                      if (FFirst) {
                          FFirst = false;
                          std::this_thread::sleep_for(holdFirst);
                      }
                      TKXRLogMessage message;
                      LoadMessage(d, message);
                      std::lock_guard lock(FLock);
                      FTitles.push_back(message.Title().ToUtf8());
                      return 1u;
                  }) {}

    std::vector<std::string> Titles() {
        std::lock_guard lock(FLock);
        return FTitles;
    }

private:
    bool FFirst = true; // only the window's thread touches it
    std::mutex FLock;
    std::vector<std::string> FTitles;
    TReceiveWindow FWindow;
};

ChildProcess ExitProgram(const std::string& mode) {
    return ChildProcess(std::string(VANTREL_TEST_PROGRAM_DIR) + "/vantrel_test_exit", {mode});
}

std::vector<std::string> Numbered(const std::string& name, int count) {
    std::vector<std::string> titles{"Static=constructor"};
    for (int i = 0; i < count; ++i) titles.push_back(name + "=" + std::to_string(i));
    titles.push_back("Static=destructor");
    return titles;
}

} // namespace

TEST(SoakExit, EveryMessageQueuedWhenAProgramReturnsFromMainArrives) {
    PrivateRuntimeDir dir;
    TitleConsole console(1000ms);
    ChildProcess program = ExitProgram("queued");
    const auto line = program.ReadLine(30s);
    ASSERT_TRUE(line && line->starts_with("sent ")) << program.ReadRest(1s).second;
    int sent = 0, queued = 0;
    ASSERT_EQ(std::sscanf(line->c_str(), "sent %d queued %d", &sent, &queued), 2) << *line;
    ASSERT_EQ(program.Wait(60s), 0);
    EXPECT_EQ(queued, 199) << "the buffer was not full when main returned";
    EXPECT_EQ(console.Titles(), Numbered("Main", sent));
    std::printf("exit: %d messages sent, %d of them queued when main returned; all arrived\n", sent,
                queued);
}

TEST(SoakExit, ExitFromASecondThreadEndsTheProgramCleanlyAndDeliversEverything) {
    PrivateRuntimeDir dir;
    TitleConsole console;
    ChildProcess program = ExitProgram("thread-exit");
    ASSERT_EQ(program.Wait(60s), 0) << program.ReadRest(1s).second;
    EXPECT_EQ(console.Titles(), Numbered("Worker", 1000));
}

// Threads that go on logging while main returns: shut-down ends delivery, and whatever they
// log afterwards is dropped without harm, with a console receiving and without one.
TEST(SoakExit, ThreadsStillLoggingWhenMainReturnsDoNoHarm) {
    constexpr int Runs = 40;
    PrivateRuntimeDir dir;
    int clean = 0;
    std::string failures;
    for (int run = 0; run < Runs; ++run) {
        std::optional<TitleConsole> console;
        if (run % 2 == 0) console.emplace();
        ChildProcess program = ExitProgram("logging-threads");
        const int status = program.Wait(60s);
        if (status == 0 && !program.Signalled())
            ++clean;
        else
            failures += " run " + std::to_string(run) + ": status " + std::to_string(status) +
                        (program.Signalled() ? " (signal)" : "") + " " +
                        program.ReadRest(1s).second;
    }
    EXPECT_EQ(clean, Runs) << failures;
    std::printf("logging threads at exit: %d of %d runs ended with status 0\n", clean, Runs);
}
