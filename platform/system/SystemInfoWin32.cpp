#include "platform/win32/Win32.h"

#include "platform/system/SystemInfo.h"

#include <malloc.h>

namespace vantrel {

TMemoryStatusEx GlobalMemoryStatusEx() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    TMemoryStatusEx m;
    if (!::GlobalMemoryStatusEx(&status)) return m;
    m.dwMemoryLoad = status.dwMemoryLoad;
    m.ullTotalPhys = status.ullTotalPhys;
    m.ullAvailPhys = status.ullAvailPhys;
    m.ullTotalPageFile = status.ullTotalPageFile;
    m.ullAvailPageFile = status.ullAvailPageFile;
    m.ullTotalVirtual = status.ullTotalVirtual;
    m.ullAvailVirtual = status.ullAvailVirtual;
    return m;
}

TOSVersionInfo GetVersionEx() {
    // GetVersionExW reports the version the program's manifest asks for; ntdll's RtlGetVersion
    // reports the real one. It is looked up, as it is no documented import.
    using TRtlGetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    OSVERSIONINFOW info{};
    info.dwOSVersionInfoSize = sizeof info;
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    const auto rtlGetVersion = ntdll ? reinterpret_cast<TRtlGetVersion>(reinterpret_cast<void*>(
                                           ::GetProcAddress(ntdll, "RtlGetVersion")))
                                     : nullptr;
    if (!rtlGetVersion || rtlGetVersion(&info) != 0) return {};
    TOSVersionInfo v;
    v.dwMajorVersion = static_cast<std::uint16_t>(info.dwMajorVersion);
    v.dwMinorVersion = static_cast<std::uint16_t>(info.dwMinorVersion);
    v.dwBuildNumber = static_cast<std::uint16_t>(info.dwBuildNumber);
    v.szCSDVersion = win32::FromWide(info.szCSDVersion);
    return v;
}

THeapStatus GetHeapStatus() {
    // The C run-time's heap, walked block by block: regions give the address space and what of
    // it is committed, busy blocks the allocated bytes, free blocks the free ones (those below
    // 4 KB count as small), and every block's bookkeeping the overhead.
    const HANDLE heap = reinterpret_cast<HANDLE>(::_get_heap_handle());
    THeapStatus h;
    if (!::HeapLock(heap)) {
        h.HeapErrorCode = ::GetLastError();
        return h;
    }
    PROCESS_HEAP_ENTRY entry{};
    while (::HeapWalk(heap, &entry)) {
        if (entry.wFlags & PROCESS_HEAP_REGION) {
            h.TotalCommitted += entry.Region.dwCommittedSize;
            h.TotalUncommitted += entry.Region.dwUnCommittedSize;
        } else if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) {
            h.TotalAllocated += entry.cbData;
            h.Overhead += entry.cbOverhead;
        } else if (!(entry.wFlags &
                     PROCESS_HEAP_UNCOMMITTED_RANGE)) { // those count with their region
            (entry.cbData < 4096 ? h.FreeSmall : h.FreeBig) += entry.cbData;
            h.Overhead += entry.cbOverhead;
        }
    }
    const DWORD error = ::GetLastError();
    ::HeapUnlock(heap);
    if (error != ERROR_NO_MORE_ITEMS) h.HeapErrorCode = error;
    h.TotalAddrSpace = h.TotalCommitted + h.TotalUncommitted;
    h.TotalFree = h.FreeSmall + h.FreeBig + h.Unused;
    return h;
}

} // namespace vantrel
