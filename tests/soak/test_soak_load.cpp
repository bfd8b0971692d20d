// Many threads through one session to a real receiving process for a long run: nothing lost,
// each thread's order kept, memory flat after warm-up, no thread left behind.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>

#include <vantrel/log/core/KXRLogCrash.h>
#include "log/core/KXRThreads.h"
#include "soak/SoakSupport.h"
#include "support/PrivateRuntimeDir.h"

using namespace vantrel;
using namespace vantrel::test;

// Eight NumberedSenders threads share one session, and they keep sending until all 1,600,000
// messages are counted as sent; the receiver then checks each thread's numbered stream.
TEST(SoakLoad, EightThreadsSendTwoHundredThousandMessagesEachThroughOneSession) {
    constexpr int Threads = 8;
    constexpr long Each = 200000;
    constexpr long Total = Threads * Each;
    PrivateRuntimeDir dir;
    ReceiverProcess receiver("SoakClass", "soak-load");
    // Off here: armed, it keeps one helper thread for the rest of the process.
    const int crashLimit = CrashDeliveryTimeoutMs();
    SetCrashDeliveryTimeoutMs(0);
    // The baseline is taken after the crash helper is switched off and before the session exists,
    // so the comparison at the end counts only threads this test started.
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
            // Resident memory is sampled every 10 ms while sending, and the highest sample is
            // kept.
            highestResident = std::max(highestResident, ResidentBytes());
            std::this_thread::sleep_for(10ms);
        }
        senders.Join();
        // One more sample is taken after the senders have joined, so the last stretch of sending
        // is also covered.
        highestResident = std::max(highestResident, ResidentBytes());
        // Destroying the manager delivers what is still queued.
    }
    // The elapsed time includes the final delivery done when the manager is destroyed at the end
    // of the scope.
    const long elapsedMs = MsSince(start);
    EXPECT_EQ(ThreadCount(), threadsBefore) << "a thread was left behind";
    // The timeout is restored only after the thread count is compared, because re-arming the crash
    // helper could add its thread to that count.
    SetCrashDeliveryTimeoutMs(crashLimit);
    EXPECT_EQ(TKXRLogMessage::InstanceCount(), 0) << "messages were not freed";
    // 32L << 20 is 33,554,432 bytes, so growth after warm-up must stay below 32 MiB.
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
        // With Count equal to Each, a first value of 0, a last value of 199,999, no gaps and no
        // backward steps, each number arrived exactly once and in order.
        EXPECT_EQ(s.First, 0) << "thread " << t;
        EXPECT_EQ(s.Last, Each - 1) << "thread " << t;
        EXPECT_EQ(s.Gaps, 0) << "thread " << t;
        EXPECT_EQ(s.Backwards, 0) << "thread " << t;
    }
    // Shifting right by 10 turns bytes into KiB.
    std::printf(
        "soak: %ld messages from %d threads in %ld ms, %ld arrived; resident memory %ld KiB after "
        "warm-up, at most %ld KiB later\n",
        Total, Threads, elapsedMs, report.Total, warmResident >> 10, highestResident >> 10);
}

TEST(SoakLoad, ThreadsThatLogALittleAndEndStayWithinTheBoundBehindASlowReceiver) {
    // A thread pool that recycles its threads: 16 at a time, each logs 100 messages and ends,
    // to a receiver that takes 20 µs over each message (slower than the senders).
    constexpr int AtATime = 16, Each = 100, ChurnMs = 3000, SlowUs = 20;
    PrivateRuntimeDir dir;
    ReceiverProcess receiver("SoakClass", "soak-churn", 0, SlowUs);
    SessionManager sessions;
    TKXRLogSession* session = sessions.Add("Churn", "SoakClass", "soak-churn");
    TKXRThreadBuffer& buffer =
        dynamic_cast<TKXRLogCustomTransport&>(*session->Transport()).Buffer();
    std::atomic<bool> stop{false};
    std::atomic<int> started{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < AtATime; ++w)
        workers.emplace_back([&] {
            while (!stop.load()) {
                const std::string name = "C" + std::to_string(started++);
                // Capturing name by reference is valid because the thread is joined before name
                // goes out of scope.
                std::thread([&] {
                    for (int i = 0; i < Each; ++i) session->SendString(name, IntToStr(i));
                }).join();
            }
        });
    long mostWaiting = 0, mostQueues = 0;
    const auto start = std::chrono::steady_clock::now();
    while (MsSince(start) < ChurnMs) {
        std::int32_t waiting = 0;
        // If GetUsedSlots returns false, that sample is skipped and mostWaiting stays as it was.
        if (buffer.GetUsedSlots(waiting)) mostWaiting = std::max<long>(mostWaiting, waiting);
        mostQueues = std::max<long>(mostQueues, static_cast<long>(buffer.Queues()));
        std::this_thread::sleep_for(5ms);
    }
    stop = true;
    // Each worker stops only after its current sender has finished, so every name counted in
    // started has sent all of its messages.
    for (auto& w : workers) w.join();
    const auto flushStart = std::chrono::steady_clock::now();
    EXPECT_TRUE(session->Flush(60000)) << "what waited was not delivered within a minute";
    const long flushMs = MsSince(flushStart);
    // The queue count is read before the session is deleted, while the buffer still exists.
    const long queuesAfter = static_cast<long>(buffer.Queues());
    sessions.Manager.DeleteSession("Churn");

    // Live threads hold at most their own messages; ended ones wait only up to the bound.
    const long bound = (AtATime + static_cast<long>(TKXRThreadBuffer::EndedQueues)) * Each;
    EXPECT_LE(mostWaiting, bound) << "the queues of ended threads piled up";
    EXPECT_LE(mostQueues, 2 * (AtATime + static_cast<long>(TKXRThreadBuffer::EndedQueues)))
        << "queues were kept after their threads ended";
    EXPECT_LE(queuesAfter, 1) << "drained queues of ended threads were kept";
    ReceiverReport report = receiver.Finish();
    ASSERT_TRUE(report.Complete) << report.Errors;
    const int threads = started.load();
    // Every started thread sent exactly Each messages, so the expected total is started times 100.
    EXPECT_EQ(report.Total, static_cast<long>(threads) * Each) << "messages were lost";
    int incomplete = 0;
    for (const auto& [name, s] : report.Streams)
        if (s.Count != Each || s.Gaps != 0 || s.Backwards != 0) ++incomplete;
    EXPECT_EQ(incomplete, 0) << "threads whose messages did not all arrive in order";
    std::printf("churn: %d threads of %d messages in %d ms to a receiver taking %d µs a message; "
                "at most %ld messages waiting in at most %ld queues; flushed in %ld ms\n",
                threads, Each, ChurnMs, SlowUs, mostWaiting, mostQueues, flushMs);
}
