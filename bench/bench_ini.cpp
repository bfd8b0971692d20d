// Reading and looking up INI documents of many sections (the default INI file that the heap
// status and INI operations read): both must grow linearly with the number of sections.
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>
#include <unistd.h>

#include "platform/rtl/IniFiles.h"

using namespace vantrel;

namespace {

// A document of n sections of two keys each, written once per size.
std::string Document(int n) {
    const std::string path =
        "/tmp/vantrel-bench-ini-" + std::to_string(::getpid()) + "-" + std::to_string(n) + ".ini";
    std::ofstream out(path);
    for (int i = 0; i < n; ++i) out << "[Section" << i << "]\nkey=" << i << "\nother=x\n";
    return path;
}

void BM_LoadAndReadLast(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const std::string path = Document(n);
    const UnicodeString last = UnicodeString("SECTION" + std::to_string(n - 1));
    for (auto _ : state) {
        TMemIniFile ini{UnicodeString(path)};
        benchmark::DoNotOptimize(ini.ReadString(last, "key", ""));
    }
    ::unlink(path.c_str());
    state.SetComplexityN(n);
}
BENCHMARK(BM_LoadAndReadLast)
    ->RangeMultiplier(4)
    ->Range(500, 32000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
