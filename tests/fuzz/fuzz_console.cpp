// What the console makes of the frames that reach its window: decoding, watches, nesting,
// payload recognition and the text or JSON lines.
#include <fcntl.h>
#include <unistd.h>

#include "fuzz/FuzzTargets.h"
#include "tools/console/Console.h"

namespace vantrel::fuzz {

// Input: an options byte (bit 0 JSON, bit 1 indenting, bit 2 colours), then frames, each a
// 16-bit little-endian length and that many bytes.
int FuzzConsole(const std::uint8_t* AData, std::size_t ASize) {
    if (ASize == 0) return 0;
    static const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    console::TConsoleOptions options;
    options.Json = (AData[0] & 1) != 0;
    options.Indent = (AData[0] & 2) != 0;
    options.Colour = (AData[0] & 4) != 0;
    console::TConsole console(options, sink, sink);
    for (std::size_t at = 1; at + 2 <= ASize;) {
        const std::size_t size =
            std::min<std::size_t>(AData[at] | (AData[at + 1] << 8), ASize - at - 2);
        console.Receive(AData + at + 2, size);
        at += 2 + size;
        while (console.Process()) {}
    }
    console.WriteWatches();
    return 0;
}

} // namespace vantrel::fuzz
