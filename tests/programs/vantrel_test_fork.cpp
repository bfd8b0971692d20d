// A process that has logged forks children while a second thread of it goes on logging.
//   vantrel_test_fork <children>
// Main sends "Parent=0" to "Parent=149" (most still queued when the forks begin), a thread
// sends "Busy=<i>" every 100 us, and main forks the children one after another, writing
// "child <k> <pid>" for each. Child k sends "Child<k>=0" to "Child<k>=299" (more than the
// buffer holds) and exits; child 0 first forks a grandchild that sends "Grandchild=0" to
// "Grandchild=299" and writes "grandchild <pid>"; one more child only execs /bin/true. Main
// waits for them all (20 s at most each), sends "Parent=done" and exits.
// Exit status 0; 4 when a child hung, 5 when a child failed.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include <vantrel/Vantrel.h>

using namespace vantrel;

namespace {

// Waits for a child; its exit status, or -1 when it did not end within 20 s (it is killed).
int WaitForChild(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void LogNumbered(const UnicodeString& name, int count) {
    for (int i = 0; i < count; ++i) KXRLog->SendString(name, IntToStr(i));
}

} // namespace

int main(int argc, char** argv) {
    const int children = argc > 1 ? std::atoi(argv[1]) : 2;
    LogNumbered("Parent", 150);
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        for (int i = 0; !stop.load(); ++i) {
            KXRLog->SendString("Busy", IntToStr(i));
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });
    std::vector<pid_t> pids;
    for (int k = 0; k <= children; ++k) {
        std::fflush(stdout);
        const pid_t pid = ::fork();
        if (pid < 0) return 6;
        if (pid == 0) {
            if (k == children) {
                ::execl("/bin/true", "true", static_cast<char*>(nullptr));
                ::_exit(7);
            }
            if (k == 0) {
                const pid_t grandchild = ::fork();
                if (grandchild == 0) {
                    LogNumbered("Grandchild", 300);
                    std::exit(0);
                }
                std::printf("grandchild %d\n", static_cast<int>(grandchild));
                std::fflush(stdout);
                LogNumbered("Child" + IntToStr(k), 300);
                std::exit(WaitForChild(grandchild) == 0 ? 0 : 5);
            }
            LogNumbered("Child" + IntToStr(k), 300);
            std::exit(0);
        }
        if (k < children) std::printf("child %d %d\n", k, static_cast<int>(pid));
        pids.push_back(pid);
    }
    std::fflush(stdout);
    int result = 0;
    for (const pid_t pid : pids) {
        const int status = WaitForChild(pid);
        if (status == -1)
            result = 4;
        else if (status != 0 && result == 0)
            result = 5;
    }
    stop = true;
    busy.join();
    KXRLog->SendString("Parent", "done");
    return result;
}
