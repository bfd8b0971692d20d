/*
 * Tests of the memory, version and heap reports. Two pure functions turn given sources into a
 * memory status and a version record, so their arithmetic is checked with fixed numbers; the calls
 * on the running system are checked against /proc/meminfo and against relations that must hold
 * among the counters.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/system/SystemInfo.h"

namespace vantrel {
namespace {

constexpr std::uint64_t GiB = 1ULL << 30;

TEST(SystemInfoTest, MemoryStatusFromItsSources) {
    struct Case {
        const char* Name;
        TMemorySources Sources;
        TMemoryStatusEx Expected;
    };
    // In the first case the load of 75 is (16 - 4) / 16 GiB as a percent, the page-file totals add
    // the third and fourth sources, 16 + 2 and 4 + 1 GiB, and free virtual space is the sixth
    // source less the seventh, 1 GiB in use. A fifth source of 3 GiB caps the page-file and
    // virtual totals at 3 and leaves 3 - 1 = 2 free. When use exceeds that limit nothing is free,
    // and available memory above total is cut to the total, giving a load of 0.
    const Case cases[] = {
        {"unlimited",
         {16 * GiB, 4 * GiB, 2 * GiB, 1 * GiB, UINT64_MAX, 128 * 1024 * GiB, 1 * GiB},
         {75, 16 * GiB, 4 * GiB, 18 * GiB, 5 * GiB, 128 * 1024 * GiB, 128 * 1024 * GiB - 1 * GiB}},
        {"address space limit",
         {16 * GiB, 4 * GiB, 2 * GiB, 1 * GiB, 3 * GiB, 128 * 1024 * GiB, 1 * GiB},
         {75, 16 * GiB, 4 * GiB, 3 * GiB, 2 * GiB, 3 * GiB, 2 * GiB}},
        {"limit already used",
         {16 * GiB, 4 * GiB, 0, 0, 1 * GiB, 128 * 1024 * GiB, 2 * GiB},
         {75, 16 * GiB, 4 * GiB, 1 * GiB, 0, 1 * GiB, 0}},
        {"available above total",
         {1000, 2000, 0, 0, UINT64_MAX, 5000, 0},
         {0, 1000, 1000, 1000, 1000, 5000, 5000}},
        {"nothing known", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const TMemoryStatusEx m = MemoryStatusFrom(c.Sources);
        EXPECT_EQ(m.dwMemoryLoad, c.Expected.dwMemoryLoad);
        EXPECT_EQ(m.ullTotalPhys, c.Expected.ullTotalPhys);
        EXPECT_EQ(m.ullAvailPhys, c.Expected.ullAvailPhys);
        EXPECT_EQ(m.ullTotalPageFile, c.Expected.ullTotalPageFile);
        EXPECT_EQ(m.ullAvailPageFile, c.Expected.ullAvailPageFile);
        EXPECT_EQ(m.ullTotalVirtual, c.Expected.ullTotalVirtual);
        EXPECT_EQ(m.ullAvailVirtual, c.Expected.ullAvailVirtual);
    }
}

// MemTotal of /proc/meminfo in bytes.
std::uint64_t MemTotal() {
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    // Reads key and value pairs, skipping the rest of each line. The value is in KiB, hence the
    // factor of 1024, and 0 is returned when the key or the file is missing.
    while (in >> key >> kib) {
        if (key == "MemTotal:") return kib * 1024;
        in.ignore(256, '\n');
    }
    return 0;
}

TEST(SystemInfoTest, MemoryStatusOfThisSystem) {
    const TMemoryStatusEx m = GlobalMemoryStatusEx();
    // The reported total must equal MemTotal exactly, not just come near it.
    EXPECT_EQ(m.ullTotalPhys, MemTotal());
    EXPECT_GT(m.ullAvailPhys, 0u);
    EXPECT_LE(m.ullAvailPhys, m.ullTotalPhys);
    EXPECT_LE(m.dwMemoryLoad, 100u);
    EXPECT_LE(m.ullAvailVirtual, m.ullTotalVirtual);
    EXPECT_GT(m.ullAvailVirtual, 0u);
}

TEST(SystemInfoTest, VersionFromTheKernelRelease) {
    struct Case {
        const char* Release;
        std::uint16_t Major, Minor, Build;
    };
    // Up to three leading numbers separated by dots are taken, and the first non-digit ends a
    // number. 70000 is kept to 16 bits, 70000 - 65536 = 4464; a fourth number is dropped, and text
    // without digits gives zeros.
    const Case cases[] = {
        {"6.1.0-28-amd64", 6, 1, 0},   {"5.15", 5, 15, 0}, {"4.19.260+", 4, 19, 260},
        {"70000.1.2", 4464, 1, 2},     {"abc", 0, 0, 0},   {"", 0, 0, 0},
        {"3.10.0.1160.el7", 3, 10, 0},
    };
    for (const Case& c : cases) {
        const TOSVersionInfo v = OSVersionFrom(c.Release, "#1 SMP");
        EXPECT_EQ(v.dwMajorVersion, c.Major) << c.Release;
        EXPECT_EQ(v.dwMinorVersion, c.Minor) << c.Release;
        EXPECT_EQ(v.dwBuildNumber, c.Build) << c.Release;
        EXPECT_EQ(v.szCSDVersion, "#1 SMP");
    }
    EXPECT_GT(GetVersionEx().dwMajorVersion, 0);
}

TEST(SystemInfoTest, HeapCountersKeepTheirRelations) {
    // The free parts must add up to TotalFree, nothing may be uncommitted, and allocated plus free
    // plus overhead must fill the address space.
    const auto check = [](const THeapStatus& h) {
        EXPECT_EQ(h.TotalFree, h.FreeSmall + h.FreeBig + h.Unused);
        EXPECT_EQ(h.TotalCommitted + h.TotalUncommitted, h.TotalAddrSpace);
        EXPECT_EQ(h.TotalUncommitted, 0u);
        EXPECT_EQ(h.TotalAllocated + h.TotalFree + h.Overhead, h.TotalAddrSpace);
        EXPECT_EQ(h.HeapErrorCode, 0u);
    };
    const THeapStatus before = GetHeapStatus();
    check(before);
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // Under a sanitizer only the first check runs.
    GTEST_SKIP() << "the sanitizer's allocator takes the place of the C library's";
#endif
    std::vector<char> big(4 << 20, 'x');
    const THeapStatus during = GetHeapStatus();
    check(during);
    // A 4 MiB vector must raise TotalAllocated by at least its size.
    EXPECT_GE(during.TotalAllocated, before.TotalAllocated + big.size());
}

} // namespace
} // namespace vantrel
