// Messages per second through vantrel-console: what one library session delivers to it, what
// vantrel-log --repeat delivers, and what the console takes in when fed as fast as a sender
// can write. The console must never be the slowest part.
//
// vantrel-console and vantrel-log are taken from the build tree next to this program
// (<build>/tools/...); each run uses a private endpoint directory.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <vantrel/log/KXRLog.h>
#include "log/transports/KXRLogWMCopyTransport.h"
#include "platform/winmsg/WinMsg.h"

extern char** environ;

using namespace vantrel;

namespace {

constexpr int Messages = 100000;
const char* const WindowClass = "TKXRLogHelperWindow";
const char* const WindowName = "bench-console";

std::string ToolPath(const char* folder, const char* program) {
    const auto build = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    return (build / "tools" / folder / program).string();
}

// Starts a program with stdout and stderr on /dev/null; returns its process id.
pid_t Spawn(const std::string& path, std::vector<std::string> args) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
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

int WaitFor(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

// A vantrel-console writing to /dev/null for the life of one benchmark.
class Console {
public:
    explicit Console(std::vector<std::string> args) {
        args.insert(args.begin(), {"--class", WindowClass, "--name", WindowName});
        FPid = Spawn(ToolPath("console", "vantrel-console"), std::move(args));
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

private:
    pid_t FPid;
};

// A receiving window in this process that does nothing with what it gets: the most a
// session can deliver.
class NullWindow {
public:
    NullWindow() : FWindow(WindowClass, WindowName, [](const COPYDATASTRUCT&) { return 1u; }) {}

private:
    TReceiveWindow FWindow;
};

// Sends Messages strings through one session and waits until its shut-down has delivered them.
void SendThroughSession() {
    TKXRLogManager manager;
    manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
    manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
    auto* session = static_cast<TKXRLogSession*>(manager.AddSession(
        std::string("Bench|kxr_general_session|kxr_wmcopydata_log|WindowClass=") + WindowClass + ";WindowName=" + WindowName));
    const UnicodeString name = "Count", value = "42";
    for (int i = 0; i < Messages; ++i) session->SendString(name, value);
}

void Rate(benchmark::State& state) { state.SetItemsProcessed(state.iterations() * Messages); }

// The ceiling: one session delivering to a receiver that costs nothing.
void SessionToNullWindow(benchmark::State& state) {
    NullWindow window;
    for (auto _ : state) SendThroughSession();
    Rate(state);
}
BENCHMARK(SessionToNullWindow)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// One session delivering to the console: within reach of the ceiling when the console keeps up.
void SessionToConsole(benchmark::State& state) {
    Console console(state.range(0) ? std::vector<std::string>{"--json"} : std::vector<std::string>{});
    for (auto _ : state) SendThroughSession();
    Rate(state);
}
BENCHMARK(SessionToConsole)->ArgName("json")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// vantrel-log --repeat as a whole process: start-up, sending and shut-down.
void VantrelLogRepeat(benchmark::State& state) {
    Console console({"--json"});
    const std::string connect =
        std::string("Root|kxr_general_session|kxr_wmcopydata_log|WindowClass=") + WindowClass + ";WindowName=" + WindowName;
    for (auto _ : state) {
        const int status = WaitFor(Spawn(ToolPath("log", "vantrel-log"),
                                         {"--connect", connect, "--repeat", std::to_string(Messages), "string", "Count", "42"}));
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("vantrel-log failed");
    }
    Rate(state);
}
BENCHMARK(VantrelLogRepeat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The console's own intake: serialized messages written as fast as the messaging layer
// allows, every result waited for.
void ConsoleIntake(benchmark::State& state) {
    Console console(state.range(0) ? std::vector<std::string>{"--json"} : std::vector<std::string>{});
    TKXRLogMessage m;
    m.SetTitle("Count=42");
    m.MessageSubType().SetAsGUID(stString);
    m.SetMessageType(mtDataMessage);
    TMemoryStream bytes;
    m.SaveToStream(bytes);
    COPYDATASTRUCT data;
    data.cbData = static_cast<std::uint32_t>(bytes.Size());
    data.lpData = bytes.Memory();
    TCopyDataSender sender(WindowClass, WindowName);
    for (auto _ : state) {
        for (int i = 0; i < Messages; ++i)
            if (!sender.Send(data)) state.SkipWithError("send failed");
        sender.Flush();
    }
    Rate(state);
}
BENCHMARK(ConsoleIntake)->ArgName("json")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    char dir[] = "/tmp/vantrel-bench-XXXXXX";
    if (!::mkdtemp(dir)) return 1;
    ::setenv("VANTREL_RUNTIME_DIR", dir, 1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(dir);
    return 0;
}
