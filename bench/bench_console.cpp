// Messages per second through vantrel-console: what one library session delivers to it, what
// vantrel-log --repeat delivers, and what the console takes in when fed as fast as a sender
// can write. The console must never be the slowest part.
//
// vantrel-console and vantrel-log are taken from the build tree next to this program
// (<build>/tools/...); each run uses a private endpoint directory.
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchConsole.h"
#include <vantrel/log/KXRLog.h>
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>
#include "platform/winmsg/WinMsg.h"

using namespace vantrel;
using namespace vantrel::bench;

namespace {

constexpr int Messages = 100000;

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
    auto* session = static_cast<TKXRLogSession*>(manager.AddSession(ConsoleConnectString("Bench")));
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
    Console console(state.range(0) ? std::vector<std::string>{"--json"}
                                   : std::vector<std::string>{});
    for (auto _ : state) SendThroughSession();
    Rate(state);
}
BENCHMARK(SessionToConsole)
    ->ArgName("json")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

// vantrel-log --repeat as a whole process: start-up, sending and shut-down.
void VantrelLogRepeat(benchmark::State& state) {
    Console console({"--json"});
    const std::string connect = ConsoleConnectString("Root");
    for (auto _ : state) {
        const int status = WaitFor(Spawn(
            ToolPath("log", "vantrel-log"),
            {"--connect", connect, "--repeat", std::to_string(Messages), "string", "Count", "42"}));
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("vantrel-log failed");
    }
    Rate(state);
}
BENCHMARK(VantrelLogRepeat)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The console's own intake: serialized messages written as fast as the messaging layer
// allows, every result waited for.
void ConsoleIntake(benchmark::State& state) {
    Console console(state.range(0) ? std::vector<std::string>{"--json"}
                                   : std::vector<std::string>{});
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
BENCHMARK(ConsoleIntake)
    ->ArgName("json")
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    const PrivateEndpoints endpoints;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
