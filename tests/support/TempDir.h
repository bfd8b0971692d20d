#pragma once
// A private temporary directory or file for a test, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

namespace vantrel::test {

class TempDir {
public:
    TempDir() {
        // A fresh name under the system's temporary folder; create_directory tells a name taken.
        std::random_device random;
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (;;) {
            const std::filesystem::path dir = base / ("vantrel-tmp-" + std::to_string(random()));
            if (std::filesystem::create_directory(dir)) {
                FPath = dir.string();
                break;
            }
        }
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

/// A temporary file with exactly these bytes, alone in a temporary directory.
class TempFile {
public:
    explicit TempFile(const std::string& ABytes) : FPath(FDir.Write("file", ABytes)) {}
    const std::string& Path() const { return FPath; }

private:
    TempDir FDir;
    std::string FPath;
};

#if !defined(_WIN32)
/// A temporary directory that stands for the Windows directory while the object lives; the
/// setting from before comes back afterwards (Linux: Windows has its real one).
class TempWindowsDir : public TempDir {
public:
    TempWindowsDir() {
        if (const char* dir = std::getenv("VANTREL_WINDOWS_DIR")) FSaved = dir;
        ::setenv("VANTREL_WINDOWS_DIR", Path().c_str(), 1);
    }
    ~TempWindowsDir() {
        if (FSaved)
            ::setenv("VANTREL_WINDOWS_DIR", FSaved->c_str(), 1);
        else
            ::unsetenv("VANTREL_WINDOWS_DIR");
    }
    /// Writes the default INI file: the running program's name with the extension ".ini".
    std::string WriteDefaultIni(const std::string& ABytes) const {
        std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe").filename();
        return Write(program.replace_extension(".ini").string(), ABytes);
    }

private:
    std::optional<std::string> FSaved;
};
#endif

} // namespace vantrel::test
