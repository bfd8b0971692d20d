#pragma once
// Receivers in child processes that count what reaches them, and spdlog's async logger with its
// TCP sink as the peer of the delivery benchmarks.
#include <benchmark/benchmark.h>

#include <spdlog/async.h>
#include <spdlog/sinks/tcp_sink.h>
#include <spdlog/spdlog.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace vantrel::bench {

/// A receiver writes one byte to its `done` pipe for each AEvery items it has counted.
inline void Announce(int ADone, long& ACount, long AEvery) {
    if (++ACount % AEvery == 0) {
        const char b = 1;
        [[maybe_unused]] auto n = ::write(ADone, &b, 1);
    }
}

/// Counts lines (ASeparator) or frames of AUnit bytes (ASeparator 0) on every accepted
/// connection; says it is ready first.
[[noreturn]] inline void RunStreamReceiver(int ADone, int AListener, long AEvery, std::size_t AUnit,
                                           char ASeparator) {
    const char ready = 0;
    [[maybe_unused]] auto n = ::write(ADone, &ready, 1);
    long count = 0;
    std::size_t partial = 0;
    std::vector<char> buf(1 << 20);
    for (;;) {
        const int c = ::accept(AListener, nullptr, nullptr);
        if (c < 0) ::_exit(0);
        for (ssize_t got; (got = ::read(c, buf.data(), buf.size())) > 0;) {
            if (ASeparator) {
                for (ssize_t i = 0; i < got; ++i)
                    if (buf[static_cast<std::size_t>(i)] == ASeparator)
                        Announce(ADone, count, AEvery);
            } else {
                partial += static_cast<std::size_t>(got);
                for (; partial >= AUnit; partial -= AUnit) Announce(ADone, count, AEvery);
            }
        }
        ::close(c);
    }
}

/// A forked child running body(done) until the object goes; constructed once it is ready.
struct Child {
    pid_t Pid = -1;
    int Done = -1;
    template <class F> explicit Child(F body) {
        int fds[2];
        if (::pipe(fds) != 0) std::abort();
        Pid = ::fork();
        if (Pid == 0) {
            ::close(fds[0]);
            body(fds[1]);
        }
        ::close(fds[1]);
        Done = fds[0];
        Wait(); // ready
    }
    ~Child() {
        ::kill(Pid, SIGKILL);
        ::waitpid(Pid, nullptr, 0);
        ::close(Done);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    /// Waits for the child's next byte.
    void Wait() {
        char b;
        if (::read(Done, &b, 1) != 1) std::abort();
    }
};

/// A TCP socket bound to a loopback port of the system's choosing, which goes to APort.
inline int BindLoopback(int& APort) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        std::abort();
    APort = ntohs(addr.sin_port);
    return fd;
}

/// The peer: spdlog's async logger and TCP sink, ABatch lines of "Count=42" per iteration, to
/// a child process that counts them; an iteration ends when the child has them all.
inline void RunSpdlogAsyncTcp(benchmark::State& state, int ABatch) {
    int port = 0;
    const int listener = BindLoopback(port);
    if (::listen(listener, 4) != 0) std::abort();
    Child receiver([&](int done) { RunStreamReceiver(done, listener, ABatch, 0, '\n'); });
    ::close(listener);
    spdlog::init_thread_pool(8192, 1);
    spdlog::sinks::tcp_sink_config config("127.0.0.1", port);
    auto logger = spdlog::create_async<spdlog::sinks::tcp_sink_mt>("bench-tcp", config);
    const std::string key = "Count", value = "42";
    for (auto _ : state) {
        for (int i = 0; i < ABatch; ++i) logger->info("{}={}", key, value);
        receiver.Wait();
    }
    spdlog::drop("bench-tcp");
    state.SetItemsProcessed(state.iterations() * ABatch);
}

} // namespace vantrel::bench
