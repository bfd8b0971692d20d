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
    if (const char* dir = std::getenv("VANTREL_TEST_BIN_DIR"); dir && *dir) root = dir;
    else root = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    return (root / "tools" / folder / program).string();
}

inline std::string ConsolePath() { return ToolPath("console", "vantrel-console"); }
inline std::string LogPath() { return ToolPath("log", "vantrel-log"); }

/// The connect string of a session that sends to the console of this class and name.
inline std::string ConnectString(const std::string& windowClass, const std::string& windowName,
                                 const std::string& session = "Root") {
    return session + "|kxr_general_session|kxr_wmcopydata_log|WindowClass=" + windowClass + ";WindowName=" + windowName;
}

/// A child process with its stdout and stderr read through pipes.
class ChildProcess {
public:
    /// Starts the program; raises std::runtime_error when it cannot be started.
    ChildProcess(const std::string& path, const std::vector<std::string>& args) {
        int out[2], err[2];
        if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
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
        if (rc != 0) throw std::runtime_error("cannot start " + path);
    }
    ~ChildProcess() {
        if (FPid > 0) Stop(SIGKILL);
        for (auto& s : FStreams) ::close(s.Fd);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return FPid; }
    /// Whether the process has not ended yet.
    bool Running() { return FPid > 0 && !Reap(false); }

    /// The next line of stdout, without its line feed; none when no line came in time or the
    /// stream ended.
    std::optional<std::string> ReadLine(std::chrono::milliseconds timeout = 10s) { return NextLine(FStreams[0], timeout); }
    /// The next line of stderr, likewise.
    std::optional<std::string> ReadErrorLine(std::chrono::milliseconds timeout = 10s) {
        return NextLine(FStreams[1], timeout);
    }
    /// Everything still to come on stdout and stderr up to their end (the process has ended).
    std::pair<std::string, std::string> ReadRest(std::chrono::milliseconds timeout = 60s) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while ((FStreams[0].Open || FStreams[1].Open) && std::chrono::steady_clock::now() < deadline)
            Fill(deadline);
        std::pair<std::string, std::string> rest{FStreams[0].Buffer, FStreams[1].Buffer};
        FStreams[0].Buffer.clear();
        FStreams[1].Buffer.clear();
        return rest;
    }

    /// Whether it ended by a signal rather than by exiting.
    bool Signalled() const { return FSignalled; }

    /// Waits for the end; the exit status (128 + n after signal n), or -1 when it did not end in time.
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

    // Reads what the pipes have, waiting until the deadline for something to come.
    void Fill(std::chrono::steady_clock::time_point deadline) {
        pollfd fds[2];
        int n = 0;
        Stream* streams[2];
        for (auto& s : FStreams)
            if (s.Open) {
                fds[n] = {s.Fd, POLLIN, 0};
                streams[n++] = &s;
            }
        if (n == 0) return;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (::poll(fds, static_cast<nfds_t>(n), static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) return;
        for (int i = 0; i < n; ++i) {
            if (!fds[i].revents) continue;
            char buf[65536];
            const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            if (got > 0) streams[i]->Buffer.append(buf, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR) streams[i]->Open = false;
        }
    }

    std::optional<std::string> NextLine(Stream& s, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (const auto eol = s.Buffer.find('\n'); eol != std::string::npos) {
                std::string line = s.Buffer.substr(0, eol);
                s.Buffer.erase(0, eol + 1);
                return line;
            }
            if (!s.Open || std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            Fill(deadline);
        }
    }

    pid_t FPid = -1;
    int FStatus = -1;
    bool FSignalled = false;
    Stream FStreams[2];
};

/// A running vantrel-console receiving as one window class and name.
class ConsoleProcess : public ChildProcess {
public:
    /// Starts the console with --class and --name and the further arguments, and waits until
    /// its window receives; raises std::runtime_error when it does not come up.
    ConsoleProcess(const std::string& windowClass, const std::string& windowName, std::vector<std::string> args = {})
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
    static std::vector<std::string> WithWindow(const std::string& c, const std::string& n, std::vector<std::string> args) {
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
        if (e == 'n') value += '\n';
        else if (e == 'r') value += '\r';
        else if (e == 't') value += '\t';
        else if (e == 'u') {
            value += static_cast<char>(std::stoi(line.substr(at + 1, 4), nullptr, 16));
            at += 4;
        } else value += e;
    }
    return value;
}

} // namespace vantrel::test
