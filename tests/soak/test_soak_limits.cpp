// Limits under hostile or broken peers: a console that does not answer, a console fed more
// connections and bytes than it may hold, messages over the size limit, and the memory a sender
// keeps after a big message.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "soak/SoakSupport.h"
#include "support/PrivateRuntimeDir.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

TKXRWMCopyDataTransport& TransportOf(TKXRLogSession* session) {
    return dynamic_cast<TKXRWMCopyDataTransport&>(*session->Transport());
}

// Connections of a peer that makes them and then says nothing more (every other one sends
// its greeting first). A console that accepts no more leaves them in its backlog until that
// is full; then they are not made, and the peer gives up after ten seconds.
class IdleConnections {
public:
    IdleConnections(const std::string& endpoint, int count, const std::string& greeting) {
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, endpoint.c_str(), sizeof a.sun_path - 1);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (int i = 0; i < count && std::chrono::steady_clock::now() < deadline;) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(fd);
                std::this_thread::sleep_for(1ms);
                continue;
            }
            if (i % 2 == 0) ::send(fd, greeting.data(), greeting.size(), MSG_NOSIGNAL);
            FFds.push_back(fd);
            ++i;
        }
    }
    ~IdleConnections() {
        for (int fd : FFds) ::close(fd);
    }
    std::size_t Count() const { return FFds.size(); }

private:
    std::vector<int> FFds;
};

} // namespace

// Every bad connection is reported on stderr; far more than a pipe holds must neither hold the
// receiver up nor cost its account at the end.
TEST(SoakLimits, AReceiverThatReportsMoreThanAPipeHoldsStillServesAndGivesItsAccount) {
    constexpr int Bad = 3000;
    PrivateRuntimeDir dir;
    ReceiverProcess receiver("LimitClass", "limit-reports");
    const std::string endpoint = OnlyEndpoint(dir.Path());
    const std::string junk = Frame("junk", 4, "JUNK");
    for (int i = 0; i < Bad; ++i) {
        const int fd = ConnectTo(endpoint);
        ASSERT_GE(fd, 0);
        ::send(fd, junk.data(), junk.size(), MSG_NOSIGNAL);
        ::close(fd);
    }
    SessionManager sessions;
    NumberedSenders senders(sessions.Add("Reports", "LimitClass", "limit-reports"), 1, 1000);
    senders.Join();
    sessions.Manager.DeleteSession("Reports");
    ReceiverReport report = receiver.Finish();
    ASSERT_TRUE(report.Complete) << report.Errors.substr(
        report.Errors.size() - std::min<std::size_t>(report.Errors.size(), 300));
    EXPECT_EQ(report.Refused, Bad);
    EXPECT_EQ(report.Streams["T0"].Count, 1000);
    std::printf("reports: %d bad connections reported (%zu bytes on stderr), then 1000 messages "
                "all arrived\n",
                Bad, report.Errors.size());
}

// A stopped console costs a short-lived sender one time limit, not one per message, and the
// start-up notice to a stopped design-time window a short one of its own; the sender says that
// nothing was delivered.
TEST(SoakLimits, AStoppedConsoleCostsAShortLivedSenderOneTimeLimitInAll) {
    constexpr int TimeLimitMs = 2000, Repeat = 5;
    PrivateRuntimeDir dir;
    ScopedEnv timeLimit("VANTREL_SEND_TIMEOUT_MS", std::to_string(TimeLimitMs));
    ReceiverProcess console("LimitClass", "limit-hung");
    ReceiverProcess designTime("AnyClass", "KXR-DESIGNTIME-WMCOPYDATA-LOG");
    ASSERT_EQ(::kill(console.Pid(), SIGSTOP), 0);
    ASSERT_EQ(::kill(designTime.Pid(), SIGSTOP), 0);
    const auto start = std::chrono::steady_clock::now();
    const ToolResult sent =
        RunTool(LogPath(), {"--connect", ConnectString("LimitClass", "limit-hung"), "--repeat",
                            std::to_string(Repeat), "string", "n", "v"});
    const long tookMs = MsSince(start);
    ::kill(console.Pid(), SIGCONT);
    ::kill(designTime.Pid(), SIGCONT);
    EXPECT_LT(tookMs, 2 * TimeLimitMs) << "each message waited out the time limit";
    EXPECT_EQ(sent.ExitCode, 1);
    EXPECT_NE(
        sent.Err.find(
            "5 of 5 messages were not delivered: the console did not answer within the time limit"),
        std::string::npos)
        << sent.Err;
    std::printf("hung: vantrel-log --repeat %d against a stopped console (and a stopped "
                "design-time window) took "
                "%ld ms with a time limit of %d ms and exited %d\n",
                Repeat, tookMs, TimeLimitMs, sent.ExitCode);
}

// A peer holding far more connections than the console may open: the console neither spins
// nor stops serving, and a good sender gets every message through.
TEST(SoakLimits, ThousandsOfIdleConnectionsNeitherSpinTheConsoleNorKeepGoodSendersOut) {
    constexpr int Descriptors = 256, Idle = 1100, Messages = 2000;
    PrivateRuntimeDir dir;
    ScopedEnv timeLimit("VANTREL_SEND_TIMEOUT_MS", "1000");
    ReceiverProcess receiver("LimitClass", "limit-fds", Descriptors);
    IdleConnections idle(OnlyEndpoint(dir.Path()), Idle, Hello("LimitClass", "limit-fds"));
    ASSERT_EQ(idle.Count(), static_cast<std::size_t>(Idle));
    const double cpuBefore = CpuSeconds(receiver.Pid());
    std::this_thread::sleep_for(2s);
    const double cpuIdle = CpuSeconds(receiver.Pid()) - cpuBefore;
    SessionManager sessions;
    TKXRLogSession* session = sessions.Add("Good", "LimitClass", "limit-fds");
    NumberedSenders senders(session, 1, Messages);
    senders.Join();
    TransportOf(session).WaitDelivered();
    const long dropped = TransportOf(session).Stats().Dropped;
    ReceiverReport report = receiver.Finish();
    ASSERT_TRUE(report.Complete) << report.Errors;
    EXPECT_LT(cpuIdle, 0.5) << "the console spun while connections waited";
    EXPECT_EQ(dropped, 0);
    EXPECT_EQ(report.Streams["T0"].Count, Messages);
    std::printf("descriptors: %d idle connections against a console with %d descriptors: it used "
                "%.2f s of CPU in 2 s, "
                "closed %ld of them, and all %d messages of a good sender arrived\n",
                Idle, Descriptors, cpuIdle, report.Refused, Messages);
}

// Peers that each start a frame of 200 MB and never finish it: the console holds no more than
// its limit for them, closes them after the time limit, and serves a good sender meanwhile.
TEST(SoakLimits, FramesLeftUnfinishedStayWithinTheConsolesMemoryLimit) {
    constexpr int Peers = 5, Messages = 2000;
    constexpr std::uint32_t Size = 200u << 20;
    constexpr long Limit = 512L << 20;
    PrivateRuntimeDir dir;
    auto receiverLimit = std::make_unique<ScopedEnv>("VANTREL_SEND_TIMEOUT_MS", "1000");
    ReceiverProcess receiver("LimitClass", "limit-memory");
    // The good sender waits longer than the console does for the bad ones: a console that
    // reads 200 MB frames may be slow to greet on a busy machine.
    receiverLimit.reset();
    ScopedEnv senderLimit("VANTREL_SEND_TIMEOUT_MS", "10000");
    const std::string endpoint = OnlyEndpoint(dir.Path());
    const long before = PeakResidentBytes(receiver.Pid());
    std::vector<std::thread> peers;
    std::atomic<long> written{0};
    for (int p = 0; p < Peers; ++p)
        peers.emplace_back([&] {
            const int fd = ConnectTo(endpoint);
            const std::string head = Hello("LimitClass", "limit-memory") + Frame("", Size + 1);
            ::send(fd, head.data(), head.size(), MSG_NOSIGNAL);
            const std::string chunk(1 << 20, 'x');
            for (std::uint32_t sent = 0; sent < Size;) {
                const ssize_t n = ::send(fd, chunk.data(), chunk.size(), MSG_NOSIGNAL);
                if (n <= 0) break; // closed by the console
                sent += static_cast<std::uint32_t>(n);
                written += n;
            }
            // The last byte never comes; the console closes the connection after its time limit.
            char b;
            while (::recv(fd, &b, 1, 0) > 0) {}
            ::close(fd);
        });
    SessionManager sessions;
    TKXRLogSession* session = sessions.Add("Good", "LimitClass", "limit-memory");
    NumberedSenders senders(session, 1, Messages);
    senders.Join();
    TransportOf(session).WaitDelivered();
    for (auto& t : peers) t.join();
    const long peak = PeakResidentBytes(receiver.Pid());
    ReceiverReport report = receiver.Finish();
    ASSERT_TRUE(report.Complete) << report.Errors;
    EXPECT_LT(peak - before, Limit + (64L << 20)) << "the console held more than its limit";
    EXPECT_EQ(report.Streams["T0"].Count, Messages) << report.Errors;
    EXPECT_EQ(report.Refused, Peers);
    EXPECT_EQ(written, static_cast<long>(Peers) * Size)
        << "a peer was closed before its frame was held up\n"
        << report.Errors;
    std::printf("memory: %d peers wrote %ld MB of unfinished frames; the console's peak grew by "
                "%ld MB (limit %ld MB), "
                "%ld of %d messages of a good sender arrived\n",
                Peers, written.load() >> 20, (peak - before) >> 20, Limit >> 20,
                report.Streams["T0"].Count, Messages);
}

// A payload over the limit is refused before it goes anywhere and counted; vantrel-log says so
// and exits 1.
TEST(SoakLimits, APayloadOverTheLimitIsRefusedAtOnceAndCounted) {
    PrivateRuntimeDir dir;
    ReceiverProcess receiver("LimitClass", "limit-size");
    const std::string file = dir.Path() + "/big.bin";
    const int fd = ::open(file.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_EQ(::ftruncate(fd, (256L << 20) + 1), 0);
    ::close(fd);
    const ToolResult sent = RunTool(
        LogPath(), {"--connect", ConnectString("LimitClass", "limit-size"), "binary", "B", file});
    EXPECT_EQ(sent.ExitCode, 1);
    EXPECT_NE(
        sent.Err.find("1 of 1 messages were not delivered: the message is over the size limit"),
        std::string::npos)
        << sent.Err;

    ReceiverReport report = receiver.Finish();
    ASSERT_TRUE(report.Complete) << report.Errors;
    EXPECT_EQ(report.Refused, 0) << "a refused message still reached the console";
    EXPECT_EQ(report.Total, 0);
}

// After one big message the sender gives its memory back instead of keeping copies of it.
TEST(SoakLimits, ASenderKeepsNoCopiesOfABigMessage) {
    constexpr std::int32_t Size = 100 << 20;
    PrivateRuntimeDir dir;
    ReceiverProcess receiver("LimitClass", "limit-keep");
    SessionManager sessions;
    TKXRLogSession* session = sessions.Add("Keep", "LimitClass", "limit-keep");
    session->SendString("T0", "0");
    TransportOf(session).WaitDelivered();
    const long before = ResidentBytes();
    {
        std::vector<std::uint8_t> big(static_cast<std::size_t>(Size), 7);
        session->SendBinaryData("Big", big.data(), Size);
    }
    session->SendString("T0", "1");
    TransportOf(session).WaitDelivered();
    const long kept = ResidentBytes() - before;
    ReceiverReport report = receiver.Finish();
    ASSERT_TRUE(report.Complete) << report.Errors;
    EXPECT_EQ(report.Total, 3);
    EXPECT_LT(kept, 64L << 20) << "the sender kept copies of the big message";
    std::printf("big message: after one of %d MB the sender keeps %ld MB more than before\n",
                Size >> 20, kept >> 20);
}
