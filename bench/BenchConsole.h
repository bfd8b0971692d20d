#pragma once
// A real vantrel-console for benchmarks: started from the build tree next to the benchmark
// program, writing to /dev/null, in an endpoint directory of the run's own.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <vantrel/log/core/KXRLogWire.h>
#include "platform/winmsg/WinMsg.h"

extern char** environ;

namespace vantrel::bench {

inline const char* const WindowClass = KXRDefaultWindowClass;
inline const char* const WindowName = "bench-console";

/// The connect string of a general session aimed at the benchmark's console.
inline std::string ConsoleConnectString(const std::string& session) {
    return session + "|kxr_general_session|kxr_wmcopydata_log|WindowClass=" + WindowClass +
           ";WindowName=" + WindowName;
}

/// A program of the build tree, e.g. ToolPath("console", "vantrel-console").
inline std::string ToolPath(const char* folder, const char* program) {
    const auto build = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    return (build / "tools" / folder / program).string();
}

/// Starts a program with stdout on outFd and stderr on errFd (each /dev/null without one);
/// returns its process id.
inline pid_t Spawn(const std::string& path, std::vector<std::string> args, int errFd = -1,
                   int outFd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, outFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (errFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, errFd, 2);
    else
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) throw std::runtime_error("cannot start " + path);
    return pid;
}

/// Waits for a process; its wait status.
inline int WaitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return status;
}

/// A vantrel-console writing to outFd (or /dev/null) for the life of the object.
class Console {
public:
    explicit Console(std::vector<std::string> args = {}, int outFd = -1) {
        args.insert(args.begin(), {"--class", WindowClass, "--name", WindowName});
        FPid = Spawn(ToolPath("console", "vantrel-console"), std::move(args), -1, outFd);
        TCopyDataSender probe(WindowClass, WindowName);
        for (int i = 0; !probe.WindowExists(); ++i) {
            if (i == 2000) throw std::runtime_error("vantrel-console did not come up");
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~Console() {
        ::kill(FPid, SIGTERM);
        WaitFor(FPid);
    }
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

private:
    pid_t FPid;
};

/// Points VANTREL_RUNTIME_DIR at a new directory for the life of the object.
class PrivateEndpoints {
public:
    PrivateEndpoints() {
        if (!::mkdtemp(FDir)) throw std::runtime_error("cannot make an endpoint directory");
        ::setenv("VANTREL_RUNTIME_DIR", FDir, 1);
    }
    ~PrivateEndpoints() { std::filesystem::remove_all(FDir); }
    PrivateEndpoints(const PrivateEndpoints&) = delete;
    PrivateEndpoints& operator=(const PrivateEndpoints&) = delete;

private:
    char FDir[32] = "/tmp/vantrel-bench-XXXXXX";
};

} // namespace vantrel::bench
