#pragma once
// Gives a test its own endpoint directory, so that windows of parallel tests never meet.
#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace vantrel::test {

class PrivateRuntimeDir {
public:
    PrivateRuntimeDir() {
        char dir[] = "/tmp/vantrel-test-XXXXXX";
        FPath = ::mkdtemp(dir);
        ::setenv("VANTREL_RUNTIME_DIR", FPath.c_str(), 1);
    }
    ~PrivateRuntimeDir() {
        ::unsetenv("VANTREL_RUNTIME_DIR");
        std::error_code ec;
        std::filesystem::remove_all(FPath, ec);
    }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

} // namespace vantrel::test
