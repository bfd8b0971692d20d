#pragma once
// Runs vantrel-console and vantrel-log as real processes for end-to-end tests: start a
// console, read its stdout and stderr line by line with a time limit, stop it; run a tool to
// its end and collect what it wrote. Give each test its own window class and name and its own
// endpoint directory (support/PrivateRuntimeDir.h) so that tests run in parallel.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/winmsg/WinMsg.h"

extern char** environ;

namespace vantrel::test {

using namespace std::chrono_literals;

/// A built program of the tools: $VANTREL_TEST_BIN_DIR/tools/<folder>/<program>; without the
/// variable, the build tree that holds the running test program.
inline std::string ToolPath(const std::string& folder, const std::string& program) {
    std::filesystem::path root;
    if (const char* dir = std::getenv("VANTREL_TEST_BIN_DIR"); dir && *dir)
        root = dir;
    else
        root = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    return (root / "tools" / folder / program).string();
}

inline std::string ConsolePath() { return ToolPath("console", "vantrel-console"); }
inline std::string LogPath() { return ToolPath("log", "vantrel-log"); }

/// The connect string of a session that sends to the console of this class and name.
inline std::string ConnectString(const std::string& windowClass, const std::string& windowName,
                                 const std::string& session = "Root") {
    return session + "|kxr_general_session|kxr_wmcopydata_log|WindowClass=" + windowClass +
           ";WindowName=" + windowName;
}

/// A child process with its stdout and stderr read through pipes. A thread of its own reads
/// both all the time: a child that writes more than a pipe holds must never be held up by a
/// test that reads its output only at the end.
class ChildProcess {
public:
    /// Starts the program; raises std::runtime_error when it cannot be started.
    ChildProcess(const std::string& path, const std::vector<std::string>& args) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0 ||
            ::pipe2(FWake, O_CLOEXEC) != 0)
            throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        const int rc = ::posix_spawn(&FPid, path.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        FStreams[0].Fd = out[0];
        FStreams[1].Fd = err[0];
        if (rc != 0) {
            FPid = -1;
            CloseAll();
            throw std::runtime_error("cannot start " + path);
        }
        FReader = std::thread([this] { Drain(); });
    }
    ~ChildProcess() {
        if (FPid > 0) Stop(SIGKILL);
        // Whatever still holds the pipes open, the reading thread ends now.
        [[maybe_unused]] const auto n = ::write(FWake[1], "x", 1);
        FReader.join();
        CloseAll();
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return FPid; }
    /// Whether the process has not ended yet.
    bool Running() { return FPid > 0 && !Reap(false); }

    /// The next line of stdout, without its line feed; none when no line came in time or the
    /// stream ended.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = 10s) {
        return NextLine(FStreams[0], timeout);
    }
    /// The next line of stderr, likewise.
    std::optional<std::string> ReadErrorLine(std::chrono::milliseconds timeout = 10s) {
        return NextLine(FStreams[1], timeout);
    }
    /// Everything still to come on stdout and stderr up to their end (the process has ended).
    std::pair<std::string, std::string> ReadRest(std::chrono::milliseconds timeout = 60s) {
        std::unique_lock lock(FLock);
        FChanged.wait_for(lock, timeout, [&] { return !FStreams[0].Open && !FStreams[1].Open; });
        std::pair<std::string, std::string> rest{FStreams[0].Buffer, FStreams[1].Buffer};
        FStreams[0].Buffer.clear();
        FStreams[1].Buffer.clear();
        return rest;
    }

    /// Whether it ended by a signal rather than by exiting.
    bool Signalled() const { return FSignalled; }

    /// Waits for the end; the exit status (128 + n after signal n), or -1 when it did not end in
    /// time.
    int Wait(std::chrono::milliseconds timeout = 30s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!Reap(false)) {
            if (std::chrono::steady_clock::now() >= deadline) return -1;
            std::this_thread::sleep_for(2ms);
        }
        return FStatus;
    }
    /// Sends the signal and waits for the end; falls back to SIGKILL when it does not end.
    int Stop(int sig = SIGTERM) {
        if (FPid <= 0) return FStatus;
        ::kill(FPid, sig);
        const int status = Wait(30s);
        if (status != -1) return status;
        ::kill(FPid, SIGKILL);
        Reap(true);
        return FStatus;
    }

private:
    struct Stream {
        int Fd = -1;
        bool Open = true;
        std::string Buffer;
    };

    bool Reap(bool block) {
        if (FPid <= 0) return true;
        int status = 0;
        pid_t done;
        do done = ::waitpid(FPid, &status, block ? 0 : WNOHANG);
        while (done < 0 && errno == EINTR);
        if (done != FPid) return false;
        FSignalled = !WIFEXITED(status);
        FStatus = FSignalled ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
        FPid = -1;
        return true;
    }

    void CloseAll() {
        for (auto& s : FStreams)
            if (s.Fd >= 0) ::close(s.Fd);
        for (int fd : FWake)
            if (fd >= 0) ::close(fd);
    }

    // The reading thread: takes what the pipes have until both have ended or it is told to stop.
    void Drain() {
        for (;;) {
            pollfd fds[3] = {{FWake[0], POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
            {
                std::lock_guard lock(FLock);
                for (int i = 0; i < 2; ++i)
                    if (FStreams[i].Open) fds[i + 1].fd = FStreams[i].Fd;
                if (fds[1].fd < 0 && fds[2].fd < 0) return;
            }
            if (::poll(fds, 3, -1) < 0 && errno != EINTR) return;
            if (fds[0].revents) return;
            for (int i = 0; i < 2; ++i) {
                if (!fds[i + 1].revents) continue;
                char buf[65536];
                const ssize_t got = ::read(fds[i + 1].fd, buf, sizeof buf);
                std::lock_guard lock(FLock);
                if (got > 0)
                    FStreams[i].Buffer.append(buf, static_cast<std::size_t>(got));
                else if (got == 0 || errno != EINTR)
                    FStreams[i].Open = false;
            }
            FChanged.notify_all();
        }
    }

    std::optional<std::string> NextLine(Stream& s, std::chrono::milliseconds timeout) {
        std::unique_lock lock(FLock);
        FChanged.wait_for(lock, timeout,
                          [&] { return s.Buffer.find('\n') != std::string::npos || !s.Open; });
        const auto eol = s.Buffer.find('\n');
        if (eol == std::string::npos) return std::nullopt;
        std::string line = s.Buffer.substr(0, eol);
        s.Buffer.erase(0, eol + 1);
        return line;
    }

    pid_t FPid = -1;
    int FStatus = -1;
    bool FSignalled = false;
    int FWake[2] = {-1, -1};
    std::mutex FLock;
    std::condition_variable FChanged;
    Stream FStreams[2];
    std::thread FReader;
};

/// A running vantrel-console receiving as one window class and name.
class ConsoleProcess : public ChildProcess {
public:
    /// Starts the console with --class and --name and the further arguments, and waits until
    /// its window receives; raises std::runtime_error when it does not come up.
    ConsoleProcess(const std::string& windowClass, const std::string& windowName,
                   std::vector<std::string> args = {})
        : ChildProcess(ConsolePath(), WithWindow(windowClass, windowName, std::move(args))) {
        TCopyDataSender probe(windowClass, windowName);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!probe.WindowExists()) {
            if (!Running() || std::chrono::steady_clock::now() >= deadline)
                throw std::runtime_error("vantrel-console did not come up: " + ReadRest(1s).second);
            std::this_thread::sleep_for(5ms);
        }
    }

private:
    static std::vector<std::string> WithWindow(const std::string& c, const std::string& n,
                                               std::vector<std::string> args) {
        args.insert(args.begin(), {"--class", c, "--name", n});
        return args;
    }
};

/// What a finished tool wrote and its exit status.
struct ToolResult {
    int ExitCode;
    std::string Out;
    std::string Err;
};

/// Runs a program to its end.
inline ToolResult RunTool(const std::string& path, const std::vector<std::string>& args) {
    ChildProcess p(path, args);
    auto [out, err] = p.ReadRest();
    return {p.Wait(), std::move(out), std::move(err)};
}

/// The value of a key of a flat JSON object line: a string's text (escapes resolved; \u only
/// for the control characters the console escapes that way) or a number's or literal's text;
/// none when the key is missing.
inline std::optional<std::string> JsonField(const std::string& line, const std::string& key) {
    const std::string tag = "\"" + key + "\":";
    std::size_t at = line.find(tag);
    if (at == std::string::npos) return std::nullopt;
    at += tag.size();
    if (line[at] != '"') return line.substr(at, line.find_first_of(",}", at) - at);
    std::string value;
    for (++at; at < line.size() && line[at] != '"'; ++at) {
        if (line[at] != '\\') {
            value += line[at];
            continue;
        }
        const char e = line[++at];
        if (e == 'n')
            value += '\n';
        else if (e == 'r')
            value += '\r';
        else if (e == 't')
            value += '\t';
        else if (e == 'u') {
            value += static_cast<char>(std::stoi(line.substr(at + 1, 4), nullptr, 16));
            at += 4;
        } else
            value += e;
    }
    return value;
}

} // namespace vantrel::test
