// Faults injected into the receiving side while an application logs: the console killed and
// started again, the console stopped and continued, a console flooded by senders of garbage.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "log/core/KXRThreads.h"
#include "soak/SoakSupport.h"
#include "support/PrivateRuntimeDir.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

// Messages alive in the application: each logging thread's queue keeps up to 199 for reuse
// (those of titles too long for a record) and the thread fills one more; the delivery thread
// holds the copy it delivers.
long MessageBound(int threads) { return threads * (199 + 1) + 1; }
// Calls waiting in the queues, records or messages: 199 per thread.
long WaitingBound(int threads) { return threads * 199L; }

} // namespace

TEST(SoakFaults, AKilledConsoleNeverHoldsTheApplicationAndARestartedOneGetsEverySendFromThenOn) {
    constexpr int Threads = 4, TimeLimitMs = 2000;
    constexpr long Batch = 20000;
    PrivateRuntimeDir dir;
    ScopedEnv timeLimit("VANTREL_SEND_TIMEOUT_MS", std::to_string(TimeLimitMs));
    auto first = std::make_unique<ReceiverProcess>("FaultClass", "fault-kill");
    SessionManager sessions;
    NumberedSenders senders(sessions.Add("Kill", "FaultClass", "fault-kill"), Threads, 1L << 40);
    ASSERT_TRUE(WaitUntil([&] { return senders.TotalSent() >= Batch; }));
    EXPECT_EQ(first->Stop(SIGKILL), 128 + SIGKILL);
    first.reset();
    // Sent while no console exists: dropped, each at once.
    const long gone = senders.TotalSent();
    ASSERT_TRUE(WaitUntil([&] { return senders.TotalSent() >= gone + Batch; }));
    ReceiverProcess second("FaultClass", "fault-kill");
    // Every call that starts from here on comes after the restart.
    std::vector<long> restart(Threads);
    for (int t = 0; t < Threads; ++t) restart[t] = senders.Sent(t) + 1;
    ASSERT_TRUE(WaitUntil([&] {
        for (int t = 0; t < Threads; ++t)
            if (senders.Sent(t) < restart[t] + Batch) return false;
        return true;
    }));
    senders.Stop();
    const double longestMs = senders.LongestCallMs();
    std::vector<long> sent(Threads);
    for (int t = 0; t < Threads; ++t) sent[t] = senders.Sent(t);
    sessions.Manager.DeleteSession("Kill"); // delivers what is still queued

    EXPECT_LE(longestMs, TimeLimitMs)
        << "a logging call was held longer than the delivery time limit";
    ReceiverReport report = second.Finish();
    ASSERT_TRUE(report.Complete) << report.Errors;
    long afterRestart = 0;
    for (int t = 0; t < Threads; ++t) {
        const StreamReport s = report.Streams["T" + std::to_string(t)];
        EXPECT_EQ(s.Last, sent[t] - 1) << "thread " << t;
        EXPECT_LE(s.Tail, restart[t])
            << "thread " << t << ": a message sent after the restart was lost";
        EXPECT_EQ(s.Backwards, 0) << "thread " << t;
        afterRestart += sent[t] - restart[t];
    }
    std::printf("kill: %ld messages sent, console killed after %ld and started again after %ld; "
                "all %ld sent "
                "after the restart arrived; longest logging call %.1f ms\n",
                senders.TotalSent(), Batch, gone + Batch, afterRestart, longestMs);
}

TEST(SoakFaults, AStoppedConsoleHoldsTheApplicationWithinItsBoundAndDeliveryResumesOnContinue) {
    constexpr int Threads = 4, TimeLimitMs = 500, StoppedMs = 4000;
    constexpr long Batch = 10000;
    PrivateRuntimeDir dir;
    ScopedEnv timeLimit("VANTREL_SEND_TIMEOUT_MS", std::to_string(TimeLimitMs));
    ReceiverProcess receiver("FaultClass", "fault-stop");
    SessionManager sessions;
    TKXRLogSession* session = sessions.Add("Stop", "FaultClass", "fault-stop");
    const TSendStats& stats = dynamic_cast<TKXRWMCopyDataTransport&>(*session->Transport()).Stats();
    NumberedSenders senders(session, Threads, 1L << 40);
    ASSERT_TRUE(WaitUntil([&] { return senders.TotalSent() >= Batch; }));

    ASSERT_EQ(::kill(receiver.Pid(), SIGSTOP), 0);
    senders.ResetLongest();
    const long atStop = senders.TotalSent();
    long mostAlive = 0, mostWaiting = 0;
    TKXRThreadBuffer& buffer =
        dynamic_cast<TKXRLogCustomTransport&>(*session->Transport()).Buffer();
    const auto stopped = std::chrono::steady_clock::now();
    while (MsSince(stopped) < StoppedMs) {
        mostAlive = std::max(mostAlive, TKXRLogMessage::InstanceCount());
        std::int32_t waiting = 0;
        if (buffer.GetUsedSlots(waiting)) mostWaiting = std::max<long>(mostWaiting, waiting);
        std::this_thread::sleep_for(5ms);
    }
    const long duringStop = senders.TotalSent() - atStop;
    const double longestCallMs = senders.LongestCallMs(), longestGapMs = senders.LongestGapMs();
    ASSERT_EQ(::kill(receiver.Pid(), SIGCONT), 0);
    // The stopped console counts as hung: messages are dropped at once, and it is tried again
    // about once a second. Delivery resumes with the first try after it goes on.
    const auto continued = std::chrono::steady_clock::now();
    const long deliveredAtContinue = stats.Delivered;
    ASSERT_TRUE(WaitUntil([&] { return stats.Delivered > deliveredAtContinue; }, 10s));
    const long resumedAfterMs = MsSince(continued);

    std::vector<long> resumed(Threads);
    for (int t = 0; t < Threads; ++t) resumed[t] = senders.Sent(t) + 1;
    ASSERT_TRUE(WaitUntil([&] {
        for (int t = 0; t < Threads; ++t)
            if (senders.Sent(t) < resumed[t] + Batch) return false;
        return true;
    }));
    senders.Stop();
    std::vector<long> sent(Threads);
    for (int t = 0; t < Threads; ++t) sent[t] = senders.Sent(t);
    sessions.Manager.DeleteSession("Stop");

    EXPECT_LE(mostAlive, MessageBound(Threads)) << "messages piled up behind the stopped console";
    EXPECT_LE(mostWaiting, WaitingBound(Threads)) << "calls piled up behind the stopped console";
    EXPECT_GE(mostWaiting, 1) << "the queues were never seen holding anything";
    // The first delivery after the stop gives up after the time limit (a write and a wait for
    // results may take one each); from then on the console counts as hung and deliveries are
    // dropped at once, but for a short try about once a second. Which of the waiting threads
    // gets a freed slot is not fixed, so the bound holds for the application's calls as a whole.
    EXPECT_GE(duringStop, 1) << "the application stood still while the console was stopped";
    EXPECT_LE(longestGapMs, 3 * TimeLimitMs)
        << "no logging call returned for longer than the bound";
    ReceiverReport report = receiver.Finish();
    ASSERT_TRUE(report.Complete) << report.Errors;
    long lost = 0;
    for (int t = 0; t < Threads; ++t) {
        const StreamReport s = report.Streams["T" + std::to_string(t)];
        EXPECT_EQ(s.Last, sent[t] - 1) << "thread " << t;
        EXPECT_LE(s.Tail, resumed[t])
            << "thread " << t << ": a message sent after the console went on was lost";
        EXPECT_EQ(s.Backwards, 0) << "thread " << t;
        lost += sent[t] - s.Count;
    }
    EXPECT_GE(stats.Dropped, lost) << "messages were lost without being counted";
    std::printf("stop: console stopped for %d ms with a time limit of %d ms; %ld logging calls "
                "returned meanwhile, "
                "at most %.1f ms apart, the longest took %.1f ms; at most %ld calls waiting and "
                "%ld messages alive; %ld given up while "
                "stopped (%ld counted as dropped); delivery resumed %ld ms after it went on, and "
                "every one sent "
                "from then on arrived\n",
                StoppedMs, TimeLimitMs, duringStop, longestGapMs, longestCallMs, mostWaiting,
                mostAlive, lost, stats.Dropped.load(), resumedAfterMs);
}

namespace {

// What a garbage sender writes on one connection; the receiver refuses all but the last,
// which is a well-formed frame whose content is not a message.
std::string Garbage(int kind, std::mt19937& random) {
    std::string noise(1 + random() % 512, '\0');
    for (auto& c : noise) c = static_cast<char>(random());
    const std::string hello = Hello("FaultClass", "fault-flood");
    switch (kind % 6) {
    case 0: return noise; // no greeting
    case 1:
        return hello +
               Frame(noise, static_cast<std::uint32_t>(noise.size()), "JUNK"); // wrong magic
    case 2: return hello + Frame("", 0xFFFFFFF0u); // over the size limit
    case 3:
        return hello + Frame(noise, static_cast<std::uint32_t>(noise.size() +
                                                               100)); // closed inside a frame
    case 4:
        return Hello("FaultClass", "another-window") +
               Frame(noise, static_cast<std::uint32_t>(noise.size()));
    default: return hello + Frame(noise, static_cast<std::uint32_t>(noise.size())); // not a message
    }
}

} // namespace

// A sender that greets, sends frames until the connection takes no more and never reads an
// answer; true when the receiver closed the connection on it.
bool SendWithoutTakingAnswers(const std::string& endpoint) {
    const int fd = ConnectTo(endpoint);
    bool closed = false;
    if (fd >= 0) {
        const std::string hello = Hello("FaultClass", "fault-flood");
        ::send(fd, hello.data(), hello.size(), MSG_NOSIGNAL);
        // Frames of another message than WM_COPYDATA: answered, never shown.
        std::string frame = Frame("x", 1), bytes;
        frame[4] = 0x10;
        for (int i = 0; i < 1000; ++i) bytes += frame;
        // Until the receiver reads no more: its answers have filled the way back.
        pollfd p{fd, POLLOUT, 0};
        while (::poll(&p, 1, 500) == 1 && p.revents == POLLOUT)
            ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        p.events = 0;
        closed = (p.revents & POLLHUP) || (::poll(&p, 1, 60000) == 1 && (p.revents & POLLHUP));
    }
    ::close(fd);
    return closed;
}

TEST(SoakFaults, GoodSendersGetEveryMessageThroughAConsoleFloodedWithGarbage) {
    constexpr int Good = 12, Bad = 3, TimeLimitMs = 1000;
    constexpr long Each = 20000;
    PrivateRuntimeDir dir;
    ReceiverProcess receiver("FaultClass", "fault-flood");
    // The application gives up sooner than the console: a console that waited on a sender
    // that takes no answers would make the good senders give up and lose messages.
    ScopedEnv timeLimit("VANTREL_SEND_TIMEOUT_MS", std::to_string(TimeLimitMs));
    const std::string endpoint = OnlyEndpoint(dir.Path());
    ASSERT_FALSE(endpoint.empty());
    std::atomic<bool> muteClosed{false};
    std::thread mute([&] { muteClosed = SendWithoutTakingAnswers(endpoint); });
    std::atomic<bool> done{false};
    std::atomic<long> refusedSent{0}, notMessages{0};
    std::vector<std::thread> flooders;
    for (int b = 0; b < Bad; ++b)
        flooders.emplace_back([&, b] {
            std::mt19937 random(static_cast<unsigned>(b));
            for (int i = 0; !done; ++i) {
                const int fd = ConnectTo(endpoint);
                if (fd >= 0) {
                    const int kind = b + i;
                    const std::string bytes = Garbage(kind, random);
                    if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) ==
                        static_cast<ssize_t>(bytes.size()))
                        ++(kind % 6 == 5 ? notMessages : refusedSent);
                    // Wait until the receiver has answered or closed, so that it saw every byte.
                    ::shutdown(fd, SHUT_WR);
                    char sink[64];
                    while (::recv(fd, sink, sizeof sink, 0) > 0) {}
                }
                ::close(fd);
            }
        });
    std::vector<long> sent(Good);
    {
        SessionManager sessions;
        std::vector<std::unique_ptr<NumberedSenders>> senders;
        for (int g = 0; g < Good; ++g)
            senders.push_back(std::make_unique<NumberedSenders>(
                sessions.Add("Good" + std::to_string(g), "FaultClass", "fault-flood"), 1, Each,
                "G" + std::to_string(g) + "-"));
        for (int g = 0; g < Good; ++g) {
            senders[g]->Join();
            sent[g] = senders[g]->Sent(0);
        }
    } // the sessions deliver what is still queued
    done = true;
    for (auto& t : flooders) t.join();
    mute.join();
    EXPECT_TRUE(muteClosed) << "the console kept a connection whose sender takes no answers";

    ReceiverReport report = receiver.Finish();
    ASSERT_TRUE(report.Complete) << report.Errors;
    for (int g = 0; g < Good; ++g) {
        const StreamReport s = report.Streams["G" + std::to_string(g) + "-0"];
        EXPECT_EQ(s.Count, Each) << "good sender " << g;
        EXPECT_EQ(s.Gaps, 0) << "good sender " << g;
        EXPECT_EQ(s.Backwards, 0) << "good sender " << g;
    }
    EXPECT_EQ(report.Refused, refusedSent.load() + 1);
    EXPECT_EQ(report.Undecodable, notMessages.load());
    EXPECT_EQ(report.Total, Good * Each + notMessages.load());
    std::printf("flood: %d good senders delivered %ld messages, all arrived, while %d senders made "
                "%ld connections "
                "with bad frames (all refused) and %ld frames that are no messages, and one sender "
                "took no answers "
                "(closed after the time limit)\n",
                Good, Good * Each, Bad, refusedSent.load(), notMessages.load());
}
