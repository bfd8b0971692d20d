// Delivery on a crash, with real child processes and a real console: what was logged before
// the ending arrives, then the cause; the process ends as it would have without the library;
// a hung console or a crashing delivery holds it up no longer than the time limit. And Flush.
#include <gtest/gtest.h>

#include <signal.h>

#include <sstream>

#include "e2e/ConsoleProcess.h"
#include <vantrel/log/core/KXRLogCrash.h>
#include <vantrel/log/core/KXRLogWire.h>
#include "soak/SoakSupport.h"
#include "support/PrivateRuntimeDir.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

// A sanitizer reports faults itself and ends the program its own way, with or without crash
// delivery; the comparison with the run without it holds either way.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool Sanitized = true;
#else
constexpr bool Sanitized = false;
#endif

// Starts vantrel_test_crash from the test program directory, with the ending's name as its first
// argument and "own-handler" as a second one when asked. The child is returned running, and
// callers wait on it themselves.
ChildProcess CrashProgram(const std::string& ending, bool ownHandler = false) {
    std::vector<std::string> args{ending};
    if (ownHandler) args.emplace_back("own-handler");
    return ChildProcess(std::string(VANTREL_TEST_PROGRAM_DIR) + "/vantrel_test_crash", args);
}

// How a program ended without crash delivery: its status (128 + signal after a signal).
int StatusWithoutCrashDelivery(const std::string& ending, bool ownHandler) {
    // A crash time limit of 0 switches crash delivery off, so the child started here ends exactly
    // as the program would without the library.
    ScopedEnv off("VANTREL_CRASH_TIMEOUT_MS", "0");
    ChildProcess program = CrashProgram(ending, ownHandler);
    return program.Wait(30s);
}

// The titles the console shows, up to and including one that starts with `last`.
std::vector<std::string> TitlesUpTo(ConsoleProcess& console, const std::string& last) {
    std::vector<std::string> titles;
    // rfind(last, 0) == 0 is a starts-with test, and the empty check forces at least one read. A
    // 10 s silence stops the loop early, so a lost line gives a shorter list rather than a hang. A
    // line without a title is stored as "".
    while (titles.empty() || titles.back().rfind(last, 0) != 0) {
        const auto line = console.ReadLine(10s);
        if (!line) break;
        titles.push_back(JsonField(*line, "title").value_or(""));
    }
    return titles;
}

// The titles the crash program must log before its ending, "Before=0" to "Before=4".
std::vector<std::string> Before() {
    std::vector<std::string> titles;
    for (int i = 0; i < 5; ++i) titles.push_back("Before=" + std::to_string(i));
    return titles;
}

// One row of the table. Name is the crash program's argument and the base of the test name.
// OwnHandlerSays is text that must appear in the program's error output, or nullptr when nothing
// is checked there.
struct TEnding {
    const char* Name;
    bool OwnHandler;
    const char* Cause; // what the Fatal message names before " on thread <id>"
    int Status;        // 128 + signal, as without crash delivery (sanitizers end it their way)
    const char* OwnHandlerSays;
};

class CrashEndings : public testing::TestWithParam<TEnding> {
protected:
    PrivateRuntimeDir Dir;
};

} // namespace

TEST_P(CrashEndings, WhatWasLoggedArrivesThenTheCauseAndTheProcessEndsAsItWouldHave) {
    const TEnding& e = GetParam();
    // The same ending is run first with delivery off, so the status with delivery can be compared
    // with it.
    const int without = StatusWithoutCrashDelivery(e.Name, e.OwnHandler);
    // The console is started before the program so that it is there to receive what is logged
    // before the ending.
    ConsoleProcess console(KXRDefaultWindowClass, KXRDefaultWindowName, {"--json"});
    ChildProcess program = CrashProgram(e.Name, e.OwnHandler);
    const int status = program.Wait(30s);
    const std::string err = program.ReadRest(5s).second;
    // Under a sanitizer the exact status is not checked, only its equality with the run without
    // delivery.
    if (!Sanitized) { EXPECT_EQ(status, e.Status) << err; }
    EXPECT_EQ(status, without) << "the ending differs from the one without crash delivery";
    // A sanitizer that ended the program without a signal, at the same status as without delivery,
    // leaves no crash delivery to check.
    if (Sanitized && !program.Signalled() && status == without)
        GTEST_SKIP() << "the sanitizer ended the program before the fault: " << err;
    // For "exception" with its own handler, both texts must appear in this order and adjacent: the
    // program's terminate handler runs, then its signal handler.
    if (e.OwnHandlerSays) { EXPECT_NE(err.find(e.OwnHandlerSays), std::string::npos) << err; }
    std::vector<std::string> titles = TitlesUpTo(console, "Fatal=");
    // Six titles: the five Before ones and the Fatal one. Fewer means a read timed out; more means
    // something arrived between them.
    ASSERT_EQ(titles.size(), 6u) << testing::PrintToString(titles);
    const std::string cause = titles.back();
    titles.pop_back();
    EXPECT_EQ(titles, Before());
    // Only the start is compared, since the cause may go on, for example with the address digits
    // after "0x".
    EXPECT_EQ(cause.rfind("Fatal=The process ends: " + std::string(e.Cause), 0), 0u) << cause;
    EXPECT_NE(cause.find(" on thread "), std::string::npos) << cause;
}

INSTANTIATE_TEST_SUITE_P(
    Table, CrashEndings,
    testing::Values(
        TEnding{"abort", false, "signal SIGABRT (abort)", 128 + SIGABRT, nullptr},
        TEnding{"null", false, "signal SIGSEGV (invalid memory access) at address 0x0",
                128 + SIGSEGV, nullptr},
        TEnding{"exception", false, "uncaught exception runtime_error: boom", 128 + SIGABRT,
                nullptr},
        TEnding{"terminate", false, "std::terminate called without an active exception",
                128 + SIGABRT, nullptr},
        TEnding{"sigbus", false, "signal SIGBUS (bus error) at address 0x", 128 + SIGBUS, nullptr},
        TEnding{"divide", false, "signal SIGFPE (arithmetic error) at address 0x", 128 + SIGFPE,
                nullptr},
        TEnding{"overflow", false, "signal SIGSEGV (stack overflow) at address 0x", 128 + SIGSEGV,
                nullptr},
        TEnding{"overflow-thread", false, "signal SIGSEGV (stack overflow) at address 0x",
                128 + SIGSEGV, nullptr},
        TEnding{"abort", true, "signal SIGABRT (abort)", 128 + SIGABRT, "own handler"},
        TEnding{"null", true, "signal SIGSEGV (invalid memory access) at address 0x0",
                128 + SIGSEGV, "own handler"},
        TEnding{"exception", true, "uncaught exception runtime_error: boom", 128 + SIGABRT,
                "own terminate\nown handler"},
        TEnding{"divide", true, "signal SIGFPE (arithmetic error) at address 0x", 128 + SIGFPE,
                "own handler"},
        TEnding{"overflow", true, "signal SIGSEGV (stack overflow) at address 0x", 128 + SIGSEGV,
                "own handler"},
        TEnding{"delivery-crash", false, "signal SIGSEGV (invalid memory access) at address 0x0",
                128 + SIGSEGV, nullptr}),
    [](const testing::TestParamInfo<TEnding>& info) {
        // The hyphen is removed because a parameter name may hold only letters, digits and
        // underscores: "overflow-thread" becomes "overflowthread", and "abort" with its own
        // handler becomes "abortWithOwnHandler".
        std::string name = info.param.Name;
        std::erase(name, '-');
        return name + (info.param.OwnHandler ? "WithOwnHandler" : "");
    });

TEST(CrashDelivery, ExitFromASecondThreadWhileAnotherLogsDeliversWhatWasLoggedBefore) {
    PrivateRuntimeDir dir;
    ConsoleProcess console(KXRDefaultWindowClass, KXRDefaultWindowName, {"--json"});
    ChildProcess program = CrashProgram("exit-thread");
    // The console's output is read all along: a console held up by a full pipe would not answer.
    std::vector<std::string> titles;
    // Stays -1 until the program prints "logged N", the number of worker messages logged before
    // exit was called.
    long logged = -1;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        // Short timeouts on both pipes alternate between draining the console and the program, so
        // neither is held up.
        if (const auto line = console.ReadLine(20ms))
            titles.push_back(JsonField(*line, "title").value_or(""));
        if (const auto line = program.ReadLine(1ms); line && line->starts_with("logged "))
            logged = std::stol(line->substr(7));
        // The loop stops once the count is known, the program has ended and the console has shown
        // 5 + N titles. Otherwise the 60 s deadline ends it, and the assertions below report the
        // failure.
        if (logged >= 0 && !program.Running() &&
            titles.size() >= static_cast<std::size_t>(5 + logged))
            break;
    }
    // At least 1000 messages, so exit is called while the worker is still logging.
    ASSERT_GE(logged, 1000) << program.ReadRest(1s).second;
    // Exit ends the process normally, so its status is 0.
    ASSERT_EQ(program.Wait(30s), 0) << program.ReadRest(1s).second;
    // Titles the console writes after the loop are taken from what is left of its output once it
    // is stopped.
    console.Stop();
    std::istringstream rest(console.ReadRest(10s).first);
    for (std::string json; std::getline(rest, json);)
        titles.push_back(JsonField(json, "title").value_or(""));
    ASSERT_GE(titles.size(), static_cast<std::size_t>(5 + logged));
    EXPECT_EQ(std::vector<std::string>(titles.begin(), titles.begin() + 5), Before());
    // The worker's messages: an unbroken run from 0, at least as far as exit was called.
    for (std::size_t i = 5; i < titles.size(); ++i)
        ASSERT_EQ(titles[i], "Worker=" + std::to_string(i - 5));
    // Exit from a second thread must produce no Fatal message.
    for (const auto& title : titles)
        EXPECT_EQ(title.rfind("Fatal=", 0), std::string::npos) << "exit is no crash";
}

TEST(CrashDelivery, AStoppedConsoleDelaysTheEndByAtMostTheTimeLimit) {
    constexpr int LimitMs = 1000;
    PrivateRuntimeDir dir;
    ScopedEnv limit("VANTREL_CRASH_TIMEOUT_MS", std::to_string(LimitMs));
    // A stopped console stays alive but reads nothing, so delivery can end only through the time
    // limit.
    ConsoleProcess console(KXRDefaultWindowClass, KXRDefaultWindowName, {"--json"});
    ::kill(console.Pid(), SIGSTOP);
    ChildProcess program = CrashProgram("abort");
    // The program prints "crashing" just before it aborts, so the time measured excludes its
    // start-up.
    ASSERT_EQ(program.ReadLine(30s), "crashing");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(program.Wait(30s), 128 + SIGABRT);
    const long took = MsSince(start);
    ::kill(console.Pid(), SIGCONT);
    // 1000 ms of slack above the limit: with a 1000 ms limit, the end must come within 2000 ms of
    // the abort.
    EXPECT_LT(took, LimitMs + 1000);
    std::printf("stopped console: the process ended %ld ms after abort() (time limit %d ms)\n",
                took, LimitMs);
}

TEST(CrashDelivery, SwitchingItOffPutsBackTheHandlersFoundWhenItWasArmed) {
    constexpr int Signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
    // Reads the handler of each of the five signals without changing it, since the new action is
    // nullptr.
    const auto handlers = [&] {
        std::vector<void*> found;
        for (const int sig : Signals) {
            struct sigaction action {};
            ::sigaction(sig, nullptr, &action);
            found.push_back(reinterpret_cast<void*>(action.sa_handler));
        }
        return found;
    };
    // The current limit is saved and put back at the end, so later tests in this process see it
    // unchanged.
    const int limit = CrashDeliveryTimeoutMs();
    // With the limit at 0 delivery is switched off, so the handlers read next are those found
    // before arming.
    SetCrashDeliveryTimeoutMs(0);
    EXPECT_EQ(CrashDeliveryTimeoutMs(), 0);
    const std::vector<void*> own = handlers();
    const std::terminate_handler ownTerminate = std::get_terminate();
    {
        PrivateRuntimeDir dir;
        SessionManager sessions;
        // Arming is checked only after a message has been sent through a session with a 2000 ms
        // limit.
        SetCrashDeliveryTimeoutMs(2000);
        sessions.Add("Arm", "nobody", "nobody")->SendString("Arms", "crash delivery");
        const std::vector<void*> armed = handlers();
        // Each of the five signals must now have a handler other than the one found before; a
        // failure names the signal number.
        for (std::size_t i = 0; i < armed.size(); ++i) EXPECT_NE(armed[i], own[i]) << Signals[i];
        EXPECT_NE(std::get_terminate(), ownTerminate);
        // Switching off must put back exactly the earlier signal handlers and terminate handler.
        SetCrashDeliveryTimeoutMs(0);
        EXPECT_EQ(handlers(), own);
        EXPECT_EQ(std::get_terminate(), ownTerminate);
    }
    SetCrashDeliveryTimeoutMs(limit);
}

TEST(Flush, SaysWhetherEverythingQueuedBeforeItReachedTheConsoleInTime) {
    PrivateRuntimeDir dir;
    // A console with its own class and name "flush", which the session below connects to.
    ConsoleProcess console("flush", "flush", {"--json"});
    SessionManager sessions;
    TKXRLogSession* session = sessions.Add("Flush", "flush", "flush");
    for (int i = 0; i < 10; ++i) session->SendString("M", IntToStr(i));
    // True means all ten messages reached the console within 10 s. They must then appear in order,
    // from "M=0" to "M=9".
    EXPECT_TRUE(session->Flush(10000));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(JsonField(console.ReadLine(5s).value_or(""), "title"), "M=" + std::to_string(i));

    // The console is stopped here and resumed by SIGCONT below, so the "held" message cannot be
    // taken.
    StopAndWait(console.Pid());
    session->SendString("M", "held");
    const auto start = std::chrono::steady_clock::now();
    // While the console is stopped, Flush must give up with false after its 300 ms, and no later
    // than 1000 ms past that.
    EXPECT_FALSE(session->Flush(300));
    const long took = MsSince(start);
    EXPECT_GE(took, 300);
    EXPECT_LT(took, 1300);
    ::kill(console.Pid(), SIGCONT);
    // After the console resumes, the held message gets through, and it is the next line the
    // console shows.
    EXPECT_TRUE(session->Flush(10000));
    EXPECT_EQ(JsonField(console.ReadLine(5s).value_or(""), "title"), "M=held");
}
