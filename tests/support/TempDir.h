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

} // namespace vantrel::test
