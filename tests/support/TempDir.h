#pragma once
// A private temporary directory for a test, removed with everything in it afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace vantrel::test {

class TempDir {
public:
    TempDir() {
        char dir[] = "/tmp/vantrel-tmp-XXXXXX";
        FPath = ::mkdtemp(dir);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return FPath; }
    /// Writes a file of the directory with exactly these bytes; returns its full path.
    std::string Write(const std::string& AName, const std::string& ABytes) const {
        const std::string path = FPath + "/" + AName;
        std::ofstream(path, std::ios::binary) << ABytes;
        return path;
    }

private:
    std::string FPath;
};

/// A temporary directory that stands for the Windows directory while the object lives.
class TempWindowsDir : public TempDir {
public:
    TempWindowsDir() { ::setenv("VANTREL_WINDOWS_DIR", Path().c_str(), 1); }
    ~TempWindowsDir() { ::unsetenv("VANTREL_WINDOWS_DIR"); }
    /// Writes the default INI file: the running program's name with the extension ".ini".
    std::string WriteDefaultIni(const std::string& ABytes) const {
        std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe").filename();
        return Write(program.replace_extension(".ini").string(), ABytes);
    }
};

} // namespace vantrel::test
