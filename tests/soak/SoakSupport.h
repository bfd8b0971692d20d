#pragma once
// What the soak and fault tests share: the counting receiver as a real process, a private
// manager with one session per window, and readings of this process's memory and threads.
#include <dirent.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/ConsoleProcess.h"
#include "support/WireFrames.h"
#include <vantrel/log/KXRLogManager.h>
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>
#include <vantrel/log/session/KXRLogSession.h>

namespace vantrel::test {

/// What the counting receiver reported of one stream (see vantrel_test_receiver).
struct StreamReport {
    long Count = 0, First = -1, Last = -1, Tail = -1, Gaps = 0, Backwards = 0;
};

/// The counting receiver's account when it ended.
struct ReceiverReport {
    std::map<std::string, StreamReport> Streams;
    long Total = -1, Undecodable = -1, Refused = -1;
    bool Complete = false; ///< the closing "end" line came
    std::string Errors;    ///< what it reported on stderr
};

/// vantrel_test_receiver running as one window class and name.
class ReceiverProcess : public ChildProcess {
public:
    /// Starts it and waits until its window receives; raises std::runtime_error otherwise.
    /// With maxDescriptors it may open no more files than that (prlimit); with microsPerMessage
    /// it takes that long over each message.
    ReceiverProcess(const std::string& windowClass, const std::string& windowName,
                    int maxDescriptors = 0, int microsPerMessage = 0)
        : ChildProcess(maxDescriptors > 0 ? "/usr/bin/prlimit" : Program(),
                       Arguments(windowClass, windowName, maxDescriptors, microsPerMessage)) {
        if (ReadLine(10s) != "ready")
            throw std::runtime_error("the receiver did not come up: " + ReadRest(1s).second);
    }

    /// Ends it with SIGTERM and reads its account.
    ReceiverReport Finish() {
        ReceiverReport report;
        const int status = Stop(SIGTERM);
        auto [out, err] = ReadRest(30s);
        report.Errors =
            err + "(exit status " + std::to_string(status) + (Signalled() ? ", by a signal)" : ")");
        std::istringstream lines(out);
        std::string word;
        while (lines >> word) {
            if (word == "stream") {
                std::string name, k;
                StreamReport s;
                lines >> name >> k >> s.Count >> k >> s.First >> k >> s.Last >> k >> s.Tail >> k >>
                    s.Gaps >> k >> s.Backwards;
                report.Streams[name] = s;
            } else if (word == "total") {
                std::string k;
                lines >> report.Total >> k >> report.Undecodable >> k >> report.Refused;
            } else if (word == "end") {
                report.Complete = true;
            }
        }
        return report;
    }

private:
    static std::string Program() {
        return std::string(VANTREL_TEST_PROGRAM_DIR) + "/vantrel_test_receiver";
    }
    static std::vector<std::string> Arguments(const std::string& windowClass,
                                              const std::string& windowName, int maxDescriptors,
                                              int microsPerMessage) {
        std::vector<std::string> args{windowClass, windowName};
        if (microsPerMessage > 0) args.push_back(std::to_string(microsPerMessage));
        if (maxDescriptors > 0)
            args.insert(args.begin(),
                        {"--nofile=" + std::to_string(maxDescriptors), Program()});
        return args;
    }
};

/// A manager of the test's own with the library's classes and one session per window name.
class SessionManager {
public:
    SessionManager() {
        Manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
        Manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
    }
    /// A new session (with a transport of its own) that sends to the window of this class and name.
    TKXRLogSession* Add(const std::string& session, const std::string& windowClass,
                        const std::string& windowName) {
        return static_cast<TKXRLogSession*>(
            Manager.AddSession(ConnectString(windowClass, windowName, session)));
    }
    TKXRLogManager Manager;
};

/// Threads that each send "<prefix><t>=0", "<prefix><t>=1", ... through one session until
/// they have sent their limit or are stopped. They keep count of the calls that returned, of
/// the longest call and of the longest time in which no call of any of them returned.
class NumberedSenders {
public:
    NumberedSenders(TKXRLogSession* session, int threads, long limit,
                    const std::string& prefix = "T")
        : FCounters(static_cast<std::size_t>(threads)) {
        for (int t = 0; t < threads; ++t)
            FThreads.emplace_back([this, session, t, limit, name = prefix + std::to_string(t)] {
                std::atomic<long>& sent = FCounters[static_cast<std::size_t>(t)];
                for (long i = 0; i < limit && !FStop.load(std::memory_order_relaxed); ++i) {
                    const long start = Now();
                    session->SendString(name, IntToStr(i));
                    const long end = Now();
                    Raise(FLongestUs, end - start);
                    Raise(FLongestGapUs, end - FLastReturnUs.exchange(end));
                    sent.store(i + 1, std::memory_order_release);
                }
            });
    }
    ~NumberedSenders() { Join(); }

    /// Tells the threads to stop after their current call and waits for them.
    void Stop() {
        FStop = true;
        Join();
    }
    /// Waits until every thread has sent its limit (or was stopped).
    void Join() {
        for (auto& t : FThreads)
            if (t.joinable()) t.join();
    }
    /// Calls of thread t that have returned.
    long Sent(int t) const {
        return FCounters[static_cast<std::size_t>(t)].load(std::memory_order_acquire);
    }
    long TotalSent() const {
        long n = 0;
        for (const auto& c : FCounters) n += c.load(std::memory_order_acquire);
        return n;
    }
    int Threads() const { return static_cast<int>(FCounters.size()); }
    /// The longest call so far, in milliseconds.
    double LongestCallMs() const { return FLongestUs.load() / 1000.0; }
    /// The longest time so far between two returns of calls, in milliseconds.
    double LongestGapMs() const { return FLongestGapUs.load() / 1000.0; }
    /// Starts both longest times again from now.
    void ResetLongest() {
        FLongestUs = 0;
        FLongestGapUs = 0;
        FLastReturnUs = Now();
    }

private:
    long Now() const {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::microseconds>(
                                     std::chrono::steady_clock::now() - FStart)
                                     .count());
    }
    static void Raise(std::atomic<long>& highest, long value) {
        for (long seen = highest.load();
             value > seen && !highest.compare_exchange_weak(seen, value);) {}
    }

    const std::chrono::steady_clock::time_point FStart = std::chrono::steady_clock::now();
    std::vector<std::atomic<long>> FCounters;
    std::atomic<bool> FStop{false};
    std::atomic<long> FLongestUs{0};
    std::atomic<long> FLongestGapUs{0};
    std::atomic<long> FLastReturnUs{0};
    std::vector<std::thread> FThreads;
};

/// Sets an environment variable while the object lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : FName(name) {
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() { ::unsetenv(FName); }

private:
    const char* FName;
};

/// Resident memory of this process in bytes.
inline long ResidentBytes() {
    long pages = 0, resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

/// CPU time that process pid has used, in seconds.
inline double CpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The fields after the command name (which may hold blanks) in parentheses.
    std::istringstream fields(text.substr(text.rfind(')') + 2));
    std::string field;
    long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stol(field);
        if (i == 15) system = std::stol(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

/// Stops process pid and returns once it is stopped: kill() only asks, and a process running on
/// another core may still handle a message before it stops.
inline void StopAndWait(pid_t pid) {
    ::kill(pid, SIGSTOP);
    for (int i = 0; i < 5000; ++i) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'T') return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

/// The most memory that process pid has had resident, in bytes.
inline long PeakResidentBytes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6)) * 1024;
    return -1;
}

/// Threads of this process.
inline int ThreadCount() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/task")) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') ++n;
        ::closedir(d);
    }
    return n;
}

/// The socket of the only window in the endpoint directory.
inline std::string OnlyEndpoint(const std::string& dir) {
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().extension() == ".sock") return entry.path().string();
    return {};
}

/// Milliseconds since a start.
inline long MsSince(std::chrono::steady_clock::time_point start) {
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - start)
                                 .count());
}

/// Waits until the condition holds; false when it did not within the time.
template <class F> bool WaitUntil(F condition, std::chrono::milliseconds timeout = 60s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

} // namespace vantrel::test
