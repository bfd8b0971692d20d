/*
 * Collects Linux memory, version and allocator figures and shapes them like their Windows
 * counterparts. GlobalMemoryStatusEx only gathers raw numbers (meminfo keys, the address-space
 * rlimit, the process's VmSize) into a TMemorySources and leaves all arithmetic to
 * MemoryStatusFrom, which can therefore be fed fixed numbers. GetVersionEx likewise hands uname's
 * strings to OSVersionFrom. GetHeapStatus splits mallinfo2's free bytes into disjoint shares that
 * add up to the whole.
 */
#include "platform/system/SystemInfo.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace vantrel {
namespace {

// "<key>:  <number> kB" lines of a /proc file, in bytes; false when the key is missing.
bool ProcValue(const char* AFile, const char* AKey, std::uint64_t& AValue) {
    std::ifstream in(AFile);
    const std::size_t keyLength = std::strlen(AKey);
    for (std::string line; std::getline(in, line);) {
        // The character after the key must be ':', so a longer key that merely starts with AKey is
        // skipped. A file that cannot be opened yields no lines and so false.
        if (line.compare(0, keyLength, AKey) != 0 || line.size() <= keyLength ||
            line[keyLength] != ':')
            continue;
        // strtoull skips the spaces after the colon; "MemTotal:  16384 kB" gives 16777216.
        AValue = std::strtoull(line.c_str() + keyLength + 1, nullptr, 10) * 1024;
        return true;
    }
    return false;
}

std::uint64_t UserAddressSpace() {
#if defined(__x86_64__)
    return 0x7FFFFFFFF000ULL; // 47 bits less the guard page
#elif defined(__aarch64__)
    return 1ULL << 48;
#else
    return sizeof(void*) == 4 ? 0xC0000000ULL : 1ULL << 47;
#endif
}

// Saturating subtraction: 0 instead of wrapping when b exceeds a.
std::uint64_t Sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

} // namespace

TMemoryStatusEx MemoryStatusFrom(const TMemorySources& s) {
    TMemoryStatusEx m;
    m.ullTotalPhys = s.TotalPhys;
    // Clamped so the used share below can never wrap.
    m.ullAvailPhys = std::min(s.AvailPhys, s.TotalPhys);
    // With 16 GiB total and 4 GiB available the load is 12 * 100 / 16 = 75.
    m.dwMemoryLoad =
        s.TotalPhys == 0
            ? 0
            : static_cast<std::uint32_t>(Sub(s.TotalPhys, m.ullAvailPhys) * 100 / s.TotalPhys);
    // With no rlimit the limit stays UINT64_MAX and the sum of memory and swap wins.
    m.ullTotalPageFile = std::min(s.TotalPhys + s.TotalSwap, s.AddressSpaceLimit);
    m.ullAvailPageFile =
        std::min(m.ullAvailPhys + s.FreeSwap, Sub(s.AddressSpaceLimit, s.VirtualSize));
    m.ullTotalVirtual = std::min(s.UserAddressSpace, s.AddressSpaceLimit);
    m.ullAvailVirtual = Sub(m.ullTotalVirtual, s.VirtualSize);
    return m;
}

TMemoryStatusEx GlobalMemoryStatusEx() {
    TMemorySources s;
    const char* meminfo = "/proc/meminfo";
    // The first missing key stops the reads; sysinfo then overwrites all four fields, and if it
    // fails too, fields not yet read stay 0.
    if (!ProcValue(meminfo, "MemTotal", s.TotalPhys) ||
        !ProcValue(meminfo, "MemAvailable", s.AvailPhys) ||
        !ProcValue(meminfo, "SwapTotal", s.TotalSwap) ||
        !ProcValue(meminfo, "SwapFree", s.FreeSwap)) {
        struct sysinfo info {};
        if (::sysinfo(&info) == 0) {
            s.TotalPhys = std::uint64_t{info.totalram} * info.mem_unit;
            // Free plus buffer memory stands in for MemAvailable.
            s.AvailPhys = (std::uint64_t{info.freeram} + info.bufferram) * info.mem_unit;
            s.TotalSwap = std::uint64_t{info.totalswap} * info.mem_unit;
            s.FreeSwap = std::uint64_t{info.freeswap} * info.mem_unit;
        }
    }
    rlimit limit{};
    // An unlimited address space keeps the UINT64_MAX default, which every min() then passes over.
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        s.AddressSpaceLimit = limit.rlim_cur;
    s.UserAddressSpace = UserAddressSpace();
    // A missing VmSize leaves 0, so no space counts as used.
    ProcValue("/proc/self/status", "VmSize", s.VirtualSize);
    return MemoryStatusFrom(s);
}

TOSVersionInfo OSVersionFrom(const char* ARelease, const char* AVersion) {
    TOSVersionInfo v;
    std::uint16_t* parts[] = {&v.dwMajorVersion, &v.dwMinorVersion, &v.dwBuildNumber};
    const char* p = ARelease;
    for (std::uint16_t* part : parts) {
        // Stops at the first non-digit; "5.15" gives 5, 15 and build 0.
        if (*p < '0' || *p > '9') break;
        unsigned long long n = 0;
        while (*p >= '0' && *p <= '9') n = n * 10 + static_cast<unsigned>(*p++ - '0');
        *part = static_cast<std::uint16_t>(n);
        // A '-' or other suffix ends the parse, as in "6.1.0-28-amd64".
        if (*p != '.') break;
        ++p;
    }
    v.szCSDVersion = AVersion;
    return v;
}

TOSVersionInfo GetVersionEx() {
    utsname u{};
    // A failed uname gives the all-zero record.
    if (::uname(&u) != 0) return {};
    return OSVersionFrom(u.release, u.version);
}

THeapStatus GetHeapStatus() {
    const struct mallinfo2 mi = ::mallinfo2();
    THeapStatus h;
    h.TotalAddrSpace = mi.arena + mi.hblkhd;
    h.TotalUncommitted = 0;
    h.TotalCommitted = h.TotalAddrSpace;
    h.TotalAllocated = mi.uordblks + mi.hblkhd;
    // The share of each kind is clamped to fordblks, so FreeSmall, Unused and FreeBig together
    // always equal fordblks without wrapping.
    h.FreeSmall = std::min<std::uint64_t>(mi.fsmblks, mi.fordblks);
    h.Unused = std::min<std::uint64_t>(mi.keepcost, mi.fordblks - h.FreeSmall);
    h.FreeBig = mi.fordblks - h.FreeSmall - h.Unused;
    h.TotalFree = h.FreeSmall + h.FreeBig + h.Unused;
    // Saturating, so glibc's counts never make it wrap.
    h.Overhead = Sub(h.TotalAddrSpace, h.TotalAllocated + h.TotalFree);
    h.HeapErrorCode = 0;
    return h;
}

} // namespace vantrel
