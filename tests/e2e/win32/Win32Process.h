#pragma once
// Programs of the Windows build started by the end-to-end tests, and what they leave behind.
#include "platform/win32/Win32.h"

#include <fstream>
#include <string>
#include <vector>

namespace vantrel::test {

// A build path as Windows sees it: Wine shows the Linux file system as drive Z:.
inline std::wstring WindowsPath(std::string APath) {
    if (!APath.empty() && APath[0] == '/') APath = "Z:" + APath;
    for (char& c : APath)
        if (c == '/') c = '\\';
    return std::wstring(APath.begin(), APath.end());
}

// A program started with its standard output going to a file, and its standard error to
// another when one is named.
class Process {
public:
    Process(const std::string& AProgram, const std::vector<std::string>& AArgs,
            const std::string& AOutput = {}, const std::string& AErrors = {}) {
        std::wstring commandLine = L"\"" + WindowsPath(AProgram) + L"\"";
        for (const std::string& a : AArgs)
            commandLine += L" \"" + std::wstring(a.begin(), a.end()) + L"\"";
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        const auto create = [](const std::string& APath) {
            SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
            return ::CreateFileW(WindowsPath(APath).c_str(), GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
        };
        HANDLE output = INVALID_HANDLE_VALUE;
        HANDLE errors = INVALID_HANDLE_VALUE;
        if (!AOutput.empty()) {
            output = create(AOutput);
            if (!AErrors.empty()) errors = create(AErrors);
            startup.dwFlags = STARTF_USESTDHANDLES;
            startup.hStdOutput = output;
            startup.hStdError =
                errors != INVALID_HANDLE_VALUE ? errors : ::GetStdHandle(STD_ERROR_HANDLE);
        }
        FStarted = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                    nullptr, &startup, &FInfo) != 0;
        for (HANDLE handle : {output, errors})
            if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    }
    ~Process() {
        if (!FStarted) return;
        if (::WaitForSingleObject(FInfo.hProcess, 0) == WAIT_TIMEOUT)
            ::TerminateProcess(FInfo.hProcess, 9);
        ::CloseHandle(FInfo.hThread);
        ::CloseHandle(FInfo.hProcess);
    }
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    bool Started() const { return FStarted; }
    /// The exit status, or -1 when the program has not ended within ATimeoutMs.
    long Wait(DWORD ATimeoutMs) {
        if (::WaitForSingleObject(FInfo.hProcess, ATimeoutMs) != WAIT_OBJECT_0) return -1;
        DWORD status = 0;
        ::GetExitCodeProcess(FInfo.hProcess, &status);
        return static_cast<long>(status);
    }
    void Kill() { ::TerminateProcess(FInfo.hProcess, 9); }

private:
    PROCESS_INFORMATION FInfo{};
    bool FStarted = false;
};

inline std::vector<std::string> Lines(const std::string& APath) {
    std::ifstream in(APath, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Waits until the console's window exists, so that nothing sent is lost on its start.
inline bool ConsoleReady(const wchar_t* AName) {
    for (int i = 0; i < 500; ++i) {
        if (::FindWindowW(L"TKXRLogHelperWindow", AName)) return true;
        ::Sleep(20);
    }
    return false;
}

} // namespace vantrel::test
