// vantrel-console: receives the messages of the logging library and writes them to stdout.
#include <getopt.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/winmsg/WinMsg.h"
#include "tools/console/Console.h"
#include "tools/console/ConsoleSystem.h"

using namespace vantrel;
using namespace vantrel::console;

namespace {

constexpr const char* Usage = R"(Usage: vantrel-console [OPTION]...
Receive the messages of Vantrel log sessions and write one line per message to stdout.

  --class CLASS         window class to receive as (default TKXRLogHelperWindow)
  --name NAME           window name to receive as (default KXRLogHelper)
  --json                write JSON Lines instead of text: one object per message with the
                        keys type, type_name, subtype, subtype_name, level, process_id,
                        thread_id, sent, received, color, session, computer, user, app,
                        title, name, value, payload_size, payload_file
  --save-payloads DIR   save each payload in DIR as <message number><extension>
                        (.bmp .ico .emf .wmf .ini .txt .html .dfm .bin); existing files of
                        the same name are replaced
  --raw FILE            append every received frame to FILE: a 32-bit little-endian length,
                        then the bytes exactly as received
  --count N             exit after N messages
  --watches             at exit, write the last value of every watch
  --help                show this help and exit
  --version             show the version and exit

Text lines are coloured and indented by enter/leave nesting only when stdout is a terminal;
NO_COLOR turns colours off. Frames that are not log messages are reported on stderr.
SIGINT and SIGTERM end the console after writing out what it has received.
Exit status: 0 when done, 1 on an error (the window exists already, output failed), 2 on bad
arguments.
)";

int UsageError(const std::string& message) {
    std::fprintf(stderr, "vantrel-console: %s\nTry 'vantrel-console --help' for more information.\n", message.c_str());
    return 2;
}

struct TArguments {
    std::string Class = "TKXRLogHelperWindow";
    std::string Name = "KXRLogHelper";
    std::string RawFile;
    bool Watches = false;
    TConsoleOptions Options;
};

// Parses the command line; an exit status when the program is to end at once.
std::optional<int> ParseArguments(int argc, char** argv, TArguments& args) {
    enum { OptClass = 1, OptName, OptJson, OptSave, OptRaw, OptCount, OptWatches, OptHelp, OptVersion };
    static const option Options[] = {
        {"class", required_argument, nullptr, OptClass}, {"name", required_argument, nullptr, OptName},
        {"json", no_argument, nullptr, OptJson},         {"save-payloads", required_argument, nullptr, OptSave},
        {"raw", required_argument, nullptr, OptRaw},     {"count", required_argument, nullptr, OptCount},
        {"watches", no_argument, nullptr, OptWatches},   {"help", no_argument, nullptr, OptHelp},
        {"version", no_argument, nullptr, OptVersion},   {nullptr, 0, nullptr, 0}};
    opterr = 0;
    for (;;) {
        const int opt = ::getopt_long(argc, argv, "", Options, nullptr);
        if (opt == -1) break;
        switch (opt) {
        case OptClass: args.Class = optarg; break;
        case OptName: args.Name = optarg; break;
        case OptJson: args.Options.Json = true; break;
        case OptSave: args.Options.SaveDir = optarg; break;
        case OptRaw: args.RawFile = optarg; break;
        case OptCount: {
            const std::string_view text(optarg);
            long n = 0;
            const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
            if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n < 1)
                return UsageError("--count needs a positive number, not '" + std::string(text) + "'");
            args.Options.Count = n;
            break;
        }
        case OptWatches: args.Watches = true; break;
        case OptHelp: std::fputs(Usage, stdout); return 0;
        case OptVersion: std::printf("vantrel-console %s\n", VANTREL_VERSION); return 0;
        default: return UsageError(std::string("unknown option or missing value: ") + argv[optind - 1]);
        }
    }
    if (optind < argc) return UsageError(std::string("unexpected argument '") + argv[optind] + "'");
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    PrepareStandardStreams();
    TArguments args;
    if (const auto status = ParseArguments(argc, argv, args)) return *status;

    const bool tty = IsTerminal(1);
    const char* noColour = std::getenv("NO_COLOR");
    args.Options.Indent = tty;
    args.Options.FlushEach = tty;
    args.Options.Colour = tty && !(noColour && *noColour);

    if (!args.Options.SaveDir.empty() && !MakeDirectory(args.Options.SaveDir)) {
        std::fprintf(stderr, "vantrel-console: cannot create %s: %s\n", args.Options.SaveDir.c_str(), std::strerror(errno));
        return 1;
    }
    int rawFd = -1;
    if (!args.RawFile.empty()) {
        rawFd = OpenFileForAppending(args.RawFile);
        if (rawFd < 0) {
            std::fprintf(stderr, "vantrel-console: cannot open %s: %s\n", args.RawFile.c_str(), std::strerror(errno));
            return 1;
        }
        args.Options.RawFd = rawFd;
    }

    // The signals are taken as data on the main thread; taking them before the window's
    // thread starts keeps them away from it.
    TStopSignals stopSignals;

    int status = 0;
    {
        TConsole console(args.Options, 1, 2);
        std::unique_ptr<TReceiveWindow> window;
        try {
            window = std::make_unique<TReceiveWindow>(
                args.Class, args.Name,
                [&console](const COPYDATASTRUCT& d) { return console.Receive(d.lpData, d.cbData); },
                [&console](const std::string& what) { console.ReportBadFrame(what); });
        } catch (const Exception& e) {
            std::fprintf(stderr, "vantrel-console: cannot receive: %s\n", e.what());
            return 1;
        }
        // While messages come, the queue is looked at every millisecond and the output is
        // written in large blocks; a millisecond without messages writes it out, so that a
        // reader sees every line promptly, and the next message wakes the loop.
        bool busy = false;
        for (;;) {
            if (stopSignals.Wait(console.WakeFd(), busy ? 1 : -1) == TStopSignals::TWait::Stopped) break;
            busy = console.Process();
            if (console.Done()) break;
        }
        console.Close();
        window.reset();
        console.Process();
        console.Flush();
        if (args.Watches) console.WriteWatches();
        if (const int error = console.OutputError(); error != 0 && error != EPIPE) {
            std::fprintf(stderr, "vantrel-console: write error: %s\n", std::strerror(error));
            status = 1;
        }
    }
    if (rawFd >= 0 && CloseFile(rawFd) != 0) {
        std::fprintf(stderr, "vantrel-console: cannot write %s: %s\n", args.RawFile.c_str(), std::strerror(errno));
        status = 1;
    }
    return status;
}
