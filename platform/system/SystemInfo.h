#pragma once
// The operating system's version and memory figures and the C library allocator's heap
// counters, in the shape of their Windows counterparts.
#include <cstdint>

#include <vantrel/platform/rtl/UnicodeString.h>

namespace vantrel {

/// Memory figures in bytes, and the load as a percentage.
struct TMemoryStatusEx {
    std::uint32_t dwMemoryLoad = 0;
    std::uint64_t ullTotalPhys = 0;
    std::uint64_t ullAvailPhys = 0;
    std::uint64_t ullTotalPageFile = 0;
    std::uint64_t ullAvailPageFile = 0;
    std::uint64_t ullTotalVirtual = 0;
    std::uint64_t ullAvailVirtual = 0;
};

/// What the memory figures are made of, in bytes.
struct TMemorySources {
    std::uint64_t TotalPhys = 0;                  ///< MemTotal
    std::uint64_t AvailPhys = 0;                  ///< MemAvailable
    std::uint64_t TotalSwap = 0;                  ///< SwapTotal
    std::uint64_t FreeSwap = 0;                   ///< SwapFree
    std::uint64_t AddressSpaceLimit = UINT64_MAX; ///< RLIMIT_AS; UINT64_MAX when unlimited
    std::uint64_t UserAddressSpace = 0;           ///< size of the user part of the address space
    std::uint64_t VirtualSize = 0;                ///< the process's mapped address space (VmSize)
};

#if !defined(_WIN32)
/// The figures as on Windows: physical memory total and available; the commit limit (memory
/// plus swap, or the process's address-space limit when smaller) and what the process can
/// still commit; the user address space (limited likewise) and its unmapped part; the load is
/// the used share of physical memory, 0 to 100.
TMemoryStatusEx MemoryStatusFrom(const TMemorySources& ASources);
#endif
/// The figures of the running system: GlobalMemoryStatusEx on Windows; on Linux /proc/meminfo
/// (sysinfo when it cannot be read), getrlimit(RLIMIT_AS) and /proc/self/status.
TMemoryStatusEx GlobalMemoryStatusEx();

/// The operating system's version.
struct TOSVersionInfo {
    std::uint16_t dwMajorVersion = 0;
    std::uint16_t dwMinorVersion = 0;
    std::uint16_t dwBuildNumber = 0;
    /// Stands for the service-pack text: the kernel's build description (uname's version,
    /// e.g. "#1 SMP PREEMPT_DYNAMIC Debian 6.1.123-1"), which names the distributor's update.
    UnicodeString szCSDVersion;
};

#if !defined(_WIN32)
/// The version from the kernel's release ("6.1.0-28-amd64" gives 6, 1, 0: the leading
/// dot-separated numbers, 0 where one is missing, each taken as 16 bits) and build text.
TOSVersionInfo OSVersionFrom(const char* ARelease, const char* AVersion);
#endif
/// The running system's version: the kernel's (uname) on Linux, RtlGetVersion's on Windows.
TOSVersionInfo GetVersionEx();

/// The memory manager's counters in bytes. On Windows from a walk of the C run-time's heap
/// (HeapWalk). On Linux from glibc's mallinfo2: TotalAddrSpace is the
/// arenas plus the blocks mapped on their own; all of it is committed (TotalUncommitted 0);
/// TotalAllocated is the bytes in use, mapped blocks included; FreeSmall the fast-bin chunks;
/// Unused the releasable top of the main arena; FreeBig the other free chunks; TotalFree their
/// sum; Overhead what the address space holds beyond allocated and free bytes (0 with glibc,
/// which counts chunk headers as allocated); HeapErrorCode 0.
struct THeapStatus {
    std::uint64_t TotalAddrSpace = 0;
    std::uint64_t TotalUncommitted = 0;
    std::uint64_t TotalCommitted = 0;
    std::uint64_t TotalAllocated = 0;
    std::uint64_t TotalFree = 0;
    std::uint64_t FreeSmall = 0;
    std::uint64_t FreeBig = 0;
    std::uint64_t Unused = 0;
    std::uint64_t Overhead = 0;
    std::uint64_t HeapErrorCode = 0;
};

/// The allocator's counters now.
THeapStatus GetHeapStatus();

} // namespace vantrel
