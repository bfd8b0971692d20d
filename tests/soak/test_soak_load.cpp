// Many threads through one session to a real receiving process for a long run: nothing lost,
// each thread's order kept, memory flat after warm-up, no thread left behind.
#include <gtest/gtest.h>

#include <cstdio>

#include <vantrel/log/core/KXRLogCrash.h>
#include "soak/SoakSupport.h"
#include "support/PrivateRuntimeDir.h"

using namespace vantrel;
using namespace vantrel::test;

TEST(SoakLoad, EightThreadsSendTwoHundredThousandMessagesEachThroughOneSession) {
    constexpr int Threads = 8;
    constexpr long Each = 200000;
    constexpr long Total = Threads * Each;
    PrivateRuntimeDir dir;
    ReceiverProcess receiver("SoakClass", "soak-load");
    // Off here: armed, it keeps one helper thread for the rest of the process.
    const int crashLimit = CrashDeliveryTimeoutMs();
    SetCrashDeliveryTimeoutMs(0);
    const int threadsBefore = ThreadCount();
    const auto start = std::chrono::steady_clock::now();
    long warmResident = 0, highestResident = 0;
    {
        SessionManager sessions;
        TKXRLogSession* session = sessions.Add("Soak", "SoakClass", "soak-load");
        NumberedSenders senders(session, Threads, Each);
        // Warm-up: the buffer, the connection and the allocator's pools have reached their size.
        ASSERT_TRUE(WaitUntil([&] { return senders.TotalSent() >= Total / 10; }, 300s));
        warmResident = ResidentBytes();
        while (senders.TotalSent() < Total) {
            highestResident = std::max(highestResident, ResidentBytes());
            std::this_thread::sleep_for(10ms);
        }
        senders.Join();
        highestResident = std::max(highestResident, ResidentBytes());
        // Destroying the manager delivers what is still queued.
    }
    const long elapsedMs = MsSince(start);
    EXPECT_EQ(ThreadCount(), threadsBefore) << "a thread was left behind";
    SetCrashDeliveryTimeoutMs(crashLimit);
    EXPECT_EQ(TKXRLogMessage::InstanceCount(), 0) << "messages were not freed";
    EXPECT_LT(highestResident - warmResident, 32L << 20)
        << "resident memory grew from " << warmResident << " to " << highestResident << " bytes";

    ReceiverReport report = receiver.Finish();
    ASSERT_TRUE(report.Complete) << report.Errors;
    EXPECT_EQ(report.Total, Total);
    EXPECT_EQ(report.Undecodable, 0);
    EXPECT_EQ(report.Refused, 0);
    for (int t = 0; t < Threads; ++t) {
        const StreamReport s = report.Streams["T" + std::to_string(t)];
        EXPECT_EQ(s.Count, Each) << "thread " << t;
        EXPECT_EQ(s.First, 0) << "thread " << t;
        EXPECT_EQ(s.Last, Each - 1) << "thread " << t;
        EXPECT_EQ(s.Gaps, 0) << "thread " << t;
        EXPECT_EQ(s.Backwards, 0) << "thread " << t;
    }
    std::printf(
        "soak: %ld messages from %d threads in %ld ms, %ld arrived; resident memory %ld KiB after "
        "warm-up, at most %ld KiB later\n",
        Total, Threads, elapsedMs, report.Total, warmResident >> 10, highestResident >> 10);
}
