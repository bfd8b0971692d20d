#pragma once
// Starts one of the test programs as a fresh process and waits for it.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <vector>

extern char** environ;

namespace vantrel::test {

/// Runs VANTREL_TEST_PROGRAM_DIR/<name> with the arguments and the current environment;
/// returns its exit status, or -1 when it could not be started or did not exit normally.
inline int RunTestProgram(const std::string& name, const std::vector<std::string>& args = {}) {
    const std::string path = std::string(VANTREL_TEST_PROGRAM_DIR) + "/" + name;
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
    int status = 0;
    pid_t done = 0;
    do done = ::waitpid(pid, &status, 0);
    while (done < 0 && errno == EINTR);
    if (done != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

} // namespace vantrel::test
