#pragma once
// The benchmarks' reading of this process's memory.
#include <cstdio>

namespace vantrel::bench {

/// Resident memory of this process in KiB.
inline long ResidentKiB() {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    long kib = 0;
    while (f && std::fgets(line, sizeof line, f))
        if (std::sscanf(line, "VmRSS: %ld", &kib) == 1) break;
    if (f) std::fclose(f);
    return kib;
}

} // namespace vantrel::bench
