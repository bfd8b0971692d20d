// A program that logged once and then does nothing: the library's threads sleep rather than
// poll, so they cost an idle laptop nothing.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "e2e/ConsoleProcess.h"
#include <vantrel/log/KXRLog.h>
#include <vantrel/log/core/KXRLogWire.h>
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>
#include "support/PrivateRuntimeDir.h"

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

// Context switches (voluntary and not) of the library's delivery threads: each is one wake-up.
long WakeUpsOfDeliveryThreads() {
    long total = 0;
    // Each entry of /proc/self/task is one thread of this process. Its comm file holds the
    // thread's name.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        // Only threads named vantrel-send count. An unreadable comm file or any other name skips
        // the entry.
        if (!std::getline(comm, name) || name != "vantrel-send") continue;
        std::ifstream status(task.path() / "status");
        // Lines read like "voluntary_ctxt_switches:\t5". stol after the colon skips the tab, and
        // both kinds of switch are added up.
        for (std::string line; std::getline(status, line);)
            if (line.starts_with("voluntary_ctxt_switches:") ||
                line.starts_with("nonvoluntary_ctxt_switches:"))
                total += std::stol(line.substr(line.find(':') + 1));
    }
    return total;
}

} // namespace

TEST(Idle, AfterOneMessageTheLibrarysThreadsWakeAtMostTenTimesASecond) {
    test::PrivateRuntimeDir dir;
    test::ConsoleProcess console(KXRDefaultWindowClass, "e2e-idle");
    TKXRLogManager manager;
    manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
    manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
    auto* session = static_cast<TKXRLogSession*>(
        manager.AddSession(test::ConnectString(KXRDefaultWindowClass, "e2e-idle", "Idle")));
    session->SendString("Idle", "once");
    // Waiting for the line means the delivery thread has run and sent before counting starts.
    const auto line = console.ReadLine(10s);
    ASSERT_TRUE(line.has_value()) << "the message did not arrive";
    EXPECT_NE(line->find("Idle=once"), std::string::npos) << *line;

    constexpr auto Idle = 10s;
    const long before = WakeUpsOfDeliveryThreads();
    // A thread that has run has switched at least once, so 0 means no thread of that name was
    // found.
    ASSERT_GT(before, 0) << "no delivery thread found";
    std::this_thread::sleep_for(Idle);
    const long wakeUps = WakeUpsOfDeliveryThreads() - before;
    // With Idle at 10 s, the bound is 100 wake-ups over the whole period.
    EXPECT_LE(wakeUps, 10 * Idle.count()) << wakeUps << " wake-ups in " << Idle.count() << " s";
    // Printed on success too, so the measured figure shows up in the test log.
    std::printf("idle: %ld wake-ups of the delivery thread in %lld s\n", wakeUps,
                static_cast<long long>(Idle.count()));
}
