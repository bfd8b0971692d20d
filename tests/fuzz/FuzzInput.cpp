/*
 * Turns fuzz input bytes into what the targets need. TextOf reads them as text, and WriteInputFile
 * puts them in a temporary file of this process. The file paths sit in a function-local static map
 * keyed by suffix, and its destructor removes the files when the process ends normally. Violated
 * prints the broken property and aborts, so the fuzzer records the input as a finding.
 */
#include "fuzz/FuzzInput.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>

namespace vantrel::fuzz {

UnicodeString TextOf(const std::uint8_t* AData, std::size_t ASize) {
    if (ASize >= 2 && AData[0] == 0xFF && AData[1] == 0xFE) {
        std::u16string text;
        // Bytes are read in pairs, low byte first, and an odd last byte is dropped: FF FE 41 00 42
        // gives just "A".
        for (std::size_t i = 2; i + 1 < ASize; i += 2)
            text += static_cast<char16_t>(AData[i] | (AData[i + 1] << 8));
        return UnicodeString(std::move(text));
    }
    return UnicodeString(std::string_view(reinterpret_cast<const char*>(AData), ASize));
}

namespace {
// The files of this process, removed when it ends.
struct TInputFiles {
    std::map<std::string, std::string> Paths;
    ~TInputFiles() {
        for (const auto& [suffix, path] : Paths) std::remove(path.c_str());
    }
};
} // namespace

std::string WriteInputFile(const std::uint8_t* AData, std::size_t ASize,
                           const std::string& ASuffix) {
    static TInputFiles files;
    // The first call for a suffix adds an empty entry that the next lines fill in. Later calls
    // reuse that path, so each suffix has one file that every call overwrites.
    std::string& path = files.Paths[ASuffix];
    if (path.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/vantrel-fuzz-" +
               std::to_string(::getpid()) + ASuffix;
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(AData), static_cast<std::streamsize>(ASize));
    return path;
}

void Violated(const char* AWhat) {
    std::fprintf(stderr, "fuzz property broken: %s\n", AWhat);
    std::abort();
}

} // namespace vantrel::fuzz
