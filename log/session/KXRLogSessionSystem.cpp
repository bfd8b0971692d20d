/*
 * Sends snapshots of the system and the heap as ini-formatted payloads. Each method fills an
 * in-memory ini file section by section, serialises it with WriteIniPayload and sends the stream
 * through SendCustomStream. The system report covers the toolchain, the OS version and the memory
 * figures in kilobytes. The heap report copies each field of GetHeapStatus.
 */
#include "log/session/KXRIniCtrl.h"
#include <vantrel/log/session/KXRLogSession.h>
#include "platform/system/SystemInfo.h"

namespace vantrel {
namespace {

// The toolchain section is named after the compiler that built the library.
#if defined(__clang__)
constexpr const char* KToolchainSection = "Clang information";
#elif defined(__GNUC__)
// Clang is tested first because it also defines __GNUC__; any other compiler gets the generic
// name.
constexpr const char* KToolchainSection = "GCC information";
#else
constexpr const char* KToolchainSection = "C++ information";
#endif

} // namespace

void TKXRLogSession::SendSystemInformation(const TKXRLogLevel* ALogLevel) {
    // Nothing is queried when the level fails.
    if (!IsAllowed(ALogLevel)) return;
    TKXRMemIniFile ini("");
    ini.WriteFloat(KToolchainSection, "CompilerVersion", 13);
    ini.WriteFloat(KToolchainSection, "RTLVersion", 13);
    const TOSVersionInfo version = GetVersionEx();
    ini.WriteString("OS Information", "Platform", version.szCSDVersion);
    // Major, minor and build numbers are joined with dots, so 10, 0 and 19045 give "10.0.19045".
    ini.WriteString("OS Information", "Version",
                    IntToStr(version.dwMajorVersion) + u"." + IntToStr(version.dwMinorVersion) +
                        u"." + IntToStr(version.dwBuildNumber));
    // Each figure comes from a snapshot of its own, as the system's memory query gives it.
    const char* memory = "Memory information";
    // Byte counts are divided by 1024 and truncated, so 8589934592 bytes of physical memory are
    // written as 8388608.
    ini.WriteInteger(memory, "Total physical memory (Kb)",
                     GlobalMemoryStatusEx().ullTotalPhys / 1024);
    ini.WriteInteger(memory, "Free physical memory (Kb)",
                     GlobalMemoryStatusEx().ullAvailPhys / 1024);
    ini.WriteInteger(memory, "Total paging file (Kb)",
                     GlobalMemoryStatusEx().ullTotalPageFile / 1024);
    ini.WriteInteger(memory, "Free paging file (Kb)",
                     GlobalMemoryStatusEx().ullAvailPageFile / 1024);
    ini.WriteInteger(memory, "Total virtual memory (Kb)",
                     GlobalMemoryStatusEx().ullTotalVirtual / 1024);
    ini.WriteInteger(memory, "Free virtual memory (Kb)",
                     GlobalMemoryStatusEx().ullAvailVirtual / 1024);
    ini.WriteInteger(memory, "Memory in use (%)", GlobalMemoryStatusEx().dwMemoryLoad);
    TMemoryStream stream;
    WriteIniPayload(ini, stream);
    // The title is empty here, while the heap and window reports pass one.
    SendCustomStream(ALogLevel, "", "System Information", &stream, mtDataMessage,
                     stSystemInformation);
}

void TKXRLogSession::SendHeapStatus(const TKXRLogLevel* ALogLevel, const UnicodeString& AName) {
    // The heap is read once, so all ten figures come from the same snapshot.
    const THeapStatus heap = GetHeapStatus();
    TKXRIniCtrl ctrl;
    // As in SendObject, the ini file is reached through TKXRIniCtrl once its in-memory target is
    // chosen.
    ctrl.SetTarget(itMemIniFile);
    TKXRMemIniFile& ini = *ctrl.MemIniFile();
    const char* section = "Heap Status";
    ini.WriteInteger(section, "TotalAddrSpace", heap.TotalAddrSpace);
    ini.WriteInteger(section, "TotalUncommitted", heap.TotalUncommitted);
    ini.WriteInteger(section, "TotalCommitted", heap.TotalCommitted);
    ini.WriteInteger(section, "TotalAllocated", heap.TotalAllocated);
    ini.WriteInteger(section, "TotalFree", heap.TotalFree);
    ini.WriteInteger(section, "FreeSmall", heap.FreeSmall);
    ini.WriteInteger(section, "FreeBig", heap.FreeBig);
    ini.WriteInteger(section, "Unused", heap.Unused);
    ini.WriteInteger(section, "Overhead", heap.Overhead);
    ini.WriteInteger(section, "HeapErrorCode", heap.HeapErrorCode);
    TMemoryStream stream;
    WriteIniPayload(ini, stream);
    SendCustomStream(ALogLevel, "Heap Status", AName, &stream, mtDataMessage, stIniProperties);
}

void TKXRLogSession::SendHeapStatus(const UnicodeString& AName) {
    SendHeapStatus(DefaultLogLevel(), AName);
}

} // namespace vantrel
