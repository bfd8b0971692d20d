// vantrel-console: receives the messages of the logging library and writes them to stdout.
#include <getopt.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vantrel/log/core/KXRLogWire.h>
#include "platform/winmsg/WinMsg.h"
#include "tools/console/Console.h"
#include "platform/system/PrivateFile.h"
#include "tools/console/ConsoleSystem.h"
#include "tools/receiver/FileSource.h"
#include "tools/receiver/NatsOptions.h"

using namespace vantrel;
using namespace vantrel::console;

namespace {

// The help text is joined from literals, the library's default window class and name, and the NATS
// options' help; Usage points into the result for fputs.
constexpr auto UsageText = JoinLiterals(R"(Usage: vantrel-console [OPTION]...
Receive the messages of Vantrel log sessions and write one line per message to stdout.

  --open FILE...        read the messages of frame files (written by the kxr_file_log
                        transport or --raw) instead of receiving: rotated files (FILE.1,
                        FILE.2, ...) oldest first, then FILE. A cut last frame (the writer
                        stopped mid-write) is reported and what comes before it is shown
  --follow              with --open: go on reading the last file as it grows, and on in the
                        new file when it is rotated (as tail -F; files it was rotated
                        through meanwhile are read in between), until interrupted
  --class CLASS         window class to receive as (default )", KXRDefaultWindowClass, R"()
  --name NAME           window name to receive as (default )", KXRDefaultWindowName, R"()
)", receiver::NatsOptionsHelp, R"(  --json                write JSON Lines instead of text: one object per message with the
                        keys type, type_name, subtype, subtype_name, level, level_name
                        (empty for a level that is not built in), process_id, thread_id,
                        sent, received, color, session, computer, user, app, title, name,
                        value, payload_size, payload_file, and file, line and function for
                        a message that carries its source location
  --save-payloads DIR   save each payload in DIR as <message number><extension>
                        (.bmp .ico .png .jpg .gif .emf .wmf .ini .txt .html .dfm .bin),
                        each a new file readable by this user only (0600) that replaces
                        whatever had its name; DIR is created private (0700) and must not
                        be a symbolic link
  --raw FILE            append every received frame to FILE: a 32-bit little-endian length,
                        then the bytes exactly as received; FILE is created private (0600)
                        and must not be a symbolic link. When it cannot be written, the
                        console says so and goes on without it
  --count N             take exactly N messages, then exit; senders of more are refused
  --watches             at exit, write the last value of every watch (at most 10000
                        watches are kept; more new ones are reported once and not kept)
  --help                show this help and exit
  --version             show the version and exit

Text lines are coloured and indented by enter/leave nesting only when stdout is a terminal;
NO_COLOR turns colours off. Frames that are not log messages are reported on stderr.
SIGINT and SIGTERM end the console after writing out what it has received.
Exit status: 0 when done, 1 on an error (the window exists already, the NATS server cannot be
reached or refuses the connection, a file cannot be read, output or raw copy failed), 2 on bad
arguments.
)");
const char* const Usage = UsageText.data();

// Prints the message with a hint on stderr and gives 2, the exit status for bad arguments, which
// ParseArguments passes back for main to return.
int UsageError(const std::string& message) {
    std::fprintf(stderr,
                 "vantrel-console: %s\nTry 'vantrel-console --help' for more information.\n",
                 message.c_str());
    return 2;
}

// Holds everything the command line sets; main then adds the terminal-dependent flags, the opened
// save folder and the raw file to Options before handing them to TConsole.
struct TArguments {
    std::string Class = KXRDefaultWindowClass;
    std::string Name = KXRDefaultWindowName;
    std::string RawFile;
    bool Watches = false;
    TConsoleOptions Options;
    // Receiving from NATS instead of a window.
    receiver::TNatsOptions Nats;
    // Reading frame files instead of receiving.
    bool Open = false;
    bool Follow = false;
    std::vector<std::string> Files;
};

// Parses the command line; an exit status when the program is to end at once.
std::optional<int> ParseArguments(int argc, char** argv, TArguments& args) {
    // The codes start at 1 and stay below any printable character, so none of them can be mistaken
    // for '?', which getopt_long returns for an unknown option or a missing value.
    enum {
        OptClass = 1,
        OptName,
        OptJson,
        OptSave,
        OptRaw,
        OptCount,
        OptWatches,
        OptHelp,
        OptVersion,
        OptOpen,
        OptFollow
    };
    std::vector<option> options = {{"class", required_argument, nullptr, OptClass},
                                   {"name", required_argument, nullptr, OptName},
                                   {"json", no_argument, nullptr, OptJson},
                                   {"save-payloads", required_argument, nullptr, OptSave},
                                   {"raw", required_argument, nullptr, OptRaw},
                                   {"count", required_argument, nullptr, OptCount},
                                   {"watches", no_argument, nullptr, OptWatches},
                                   {"help", no_argument, nullptr, OptHelp},
                                   {"version", no_argument, nullptr, OptVersion},
                                   {"open", no_argument, nullptr, OptOpen},
                                   {"follow", no_argument, nullptr, OptFollow}};
    const auto nats = receiver::TNatsOptions::Options();
    options.insert(options.end(), nats.begin(), nats.end());
    // getopt_long finds the end of the table at this all-zero entry, so it has to come after the
    // NATS options.
    options.push_back({nullptr, 0, nullptr, 0});
    // opterr = 0 stops getopt_long from printing its own messages; the default branch reports
    // through UsageError instead.
    opterr = 0;
    for (;;) {
        const int opt = ::getopt_long(argc, argv, "", options.data(), nullptr);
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
            // The whole text must be consumed and the value must be at least 1: "12x", "0", "-3"
            // and numbers beyond the range of long are all refused.
            const auto r = std::from_chars(text.data(), text.data() + text.size(), n);
            if (r.ec != std::errc() || r.ptr != text.data() + text.size() || n < 1)
                return UsageError("--count needs a positive number, not '" + std::string(text) +
                                  "'");
            args.Options.Count = n;
            break;
        }
        case OptWatches: args.Watches = true; break;
        case OptOpen: args.Open = true; break;
        case OptFollow: args.Follow = true; break;
        // --help and --version return 0 at once, so any options after them are not looked at.
        case OptHelp: std::fputs(Usage, stdout); return 0;
        case OptVersion: std::printf("vantrel-console %s\n", VANTREL_VERSION); return 0;
        default:
            // Any code not handled above is offered to the NATS options; only when they do not
            // take it is it an error, named by the argument getopt_long has just consumed.
            if (args.Nats.Take(opt, optarg)) break;
            return UsageError(std::string("unknown option or missing value: ") + argv[optind - 1]);
        }
    }
    // With --open every remaining argument is a frame file; without it, any leftover argument is
    // an error.
    if (args.Open) args.Files.assign(argv + optind, argv + argc);
    else if (optind < argc)
        return UsageError(std::string("unexpected argument '") + argv[optind] + "'");
    if (args.Open && args.Files.empty()) return UsageError("--open needs at least one file");
    if (args.Follow && !args.Open) return UsageError("--follow goes with --open");
    // The combinations are checked only after every option has been read, so the order of the
    // options on the command line does not matter.
    if (args.Open && args.Nats.Given()) return UsageError("--open and --nats exclude each other");
    if (const std::string problem = args.Nats.Check("vantrel-console"); !problem.empty())
        return UsageError(problem);
    return std::nullopt;
}

// Shows the messages of the frame files (and, following, what is written to the last one)
// until they are read or a stop signal comes; false when a file could not be read.
bool ShowFiles(const TArguments& args, TConsole& console, TStopSignals& stopSignals) {
    // The file source reports its problems straight to stderr with the program's prefix; they do
    // not go through the console.
    receiver::TFileSource source(args.Files, args.Follow, [](const std::string& what) {
        std::fprintf(stderr, "vantrel-console: %s\n", what.c_str());
    });
    // Batches stay below what the console queues, so that handing them over never waits.
    constexpr std::size_t BatchFrames = 4096;
    constexpr std::size_t BatchBytes = 8u << 20;
    // FollowPollMs is how long the loop waits after a read that found nothing, which paces the
    // polling of a file that is followed as it grows.
    constexpr int FollowPollMs = 200;
    for (;;) {
        // The answer of Receive is dropped: once the count is reached it returns 0, the frame is
        // not shown, and the loop ends on Done.
        const std::size_t read = source.Read(
            [&console](const void* data, std::size_t size) { console.Receive(data, size); },
            BatchFrames, BatchBytes);
        // Process runs on this same thread after each batch, so the queue is emptied before the
        // next batch is read.
        console.Process();
        if (console.Done() || source.Ended()) break;
        // After a batch that brought frames the wait is 0 ms and only looks for a stop signal;
        // after an empty read it waits up to 200 ms.
        if (stopSignals.Wait(console.WakeFd(), read > 0 ? 0 : FollowPollMs) ==
            TStopSignals::TWait::Stopped)
            break;
    }
    console.Close();
    // Only a failure of the source counts here: a stop signal or a reached count still gives true.
    return !source.Failed();
}

} // namespace

int main(int argc, char** argv) {
    // Done before anything is written, so that a reader that goes away shows as EPIPE on a write,
    // which is not counted as an error at the end.
    PrepareStandardStreams();
    TArguments args;
    if (const auto status = ParseArguments(argc, argv, args)) return *status;

    // Colour, indenting and writing out after every message follow whether stdout is a terminal;
    // NO_COLOR turns colour off only when it is set and not empty.
    const bool tty = IsTerminal(1);
    const char* noColour = std::getenv("NO_COLOR");
    args.Options.Indent = tty;
    args.Options.FlushEach = tty;
    args.Options.Colour = tty && !(noColour && *noColour);

    int saveDirFd = -1;
    if (!args.Options.SaveDir.empty()) {
        const std::string& dir = args.Options.SaveDir;
        // The folder's descriptor stays open for the whole life of the console, since each payload
        // is created relative to it; it is closed only after the console is destroyed.
        if (std::string why; !OpenSaveDirectory(dir, saveDirFd, why)) {
            std::fprintf(stderr, "vantrel-console: cannot save payloads in %s: %s\n", dir.c_str(),
                         why.c_str());
            return 1;
        }
        args.Options.SaveDirFd = saveDirFd;
    }
    int rawFd = -1;
    if (!args.RawFile.empty()) {
        std::string why;
        rawFd = OpenPrivateFile(args.RawFile, TFileOpen::Append, why);
        if (rawFd < 0) {
            std::fprintf(stderr, "vantrel-console: cannot open %s: %s\n", args.RawFile.c_str(),
                         why.c_str());
            return 1;
        }
        // RawName is used only in the console's reports about the raw copy.
        args.Options.RawFd = rawFd;
        args.Options.RawName = args.RawFile;
    }

    // The signals are taken as data on the main thread; taking them before the window's
    // thread starts keeps them away from it.
    TStopSignals stopSignals;

    // status collects the errors found inside the block; the console is destroyed at the end of
    // the block, writing out once more, before the descriptors it uses are closed below.
    int status = 0;
    {
        TConsole console(args.Options, 1, 2);
        if (args.Open) {
            if (!ShowFiles(args, console, stopSignals)) status = 1;
        } else {
            // Declared outside the try block so that the window outlives it and is destroyed only
            // after Close, below.
            std::unique_ptr<TReceiveWindow> window;
#ifdef VANTREL_HAVE_NATS
            // Messages from NATS take the same way through the console as those of the window.
            std::unique_ptr<receiver::TNatsSource> nats;
            if (args.Nats.Given()) {
                try {
                    nats = std::make_unique<receiver::TNatsSource>(
                        args.Nats.Source(),
                        [&console](const void* data, std::size_t size) { console.Receive(data, size); },
                        [&console](const std::string& what) { console.ReportBadFrame(what); });
                } catch (const receiver::ENatsSourceError& e) {
                    std::fprintf(stderr, "vantrel-console: %s\n", e.what());
                    return 1;
                }
            }
#endif
            try {
                // Only one source is started: NATS when its options were given, otherwise the
                // receiving window.
                if (!args.Nats.Given())
                    window = std::make_unique<TReceiveWindow>(
                        args.Class, args.Name,
                        [&console](const COPYDATASTRUCT& d) {
                            // Runs on the window's thread; the value goes back to the sender, and
                            // a full queue keeps this call, and with it the sender, waiting.
                            return console.Receive(d.lpData, d.cbData);
                        },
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
                // After a pass that found the queue empty, the wait has no limit; only the Wake
                // from Receive or a stop signal ends it.
                if (stopSignals.Wait(console.WakeFd(), busy ? 1 : -1) == TStopSignals::TWait::Stopped)
                    break;
                busy = console.Process();
                if (console.Done()) break;
            }
            // Close comes before the sources are destroyed, so that a Receive still blocked on a
            // full queue returns instead of waiting for a Process that no longer runs.
            console.Close();
            window.reset();
#ifdef VANTREL_HAVE_NATS
            nats.reset();
#endif
        }
        // One more Process handles the frames queued between the last pass of the loop and Close;
        // Flush then writes out whatever is still buffered.
        console.Process();
        console.Flush();
        if (args.Watches) console.WriteWatches();
        // EPIPE, a reader that went away, does not change the exit status; any other write error
        // is reported and gives status 1.
        if (const int error = console.OutputError(); error != 0 && error != EPIPE) {
            std::fprintf(stderr, "vantrel-console: write error: %s\n", std::strerror(error));
            status = 1;
        }
        // A failed raw copy was already reported by the console while it ran, so only the status
        // is set here.
        if (console.RawError() != 0) status = 1;
    }
    // Closed only after the console is gone; a failed close of the raw file is reported, since a
    // failure of what was written may show only there.
    if (saveDirFd >= 0) CloseFile(saveDirFd);
    if (rawFd >= 0 && CloseFile(rawFd) != 0) {
        std::fprintf(stderr, "vantrel-console: cannot write %s: %s\n", args.RawFile.c_str(),
                     std::strerror(errno));
        status = 1;
    }
    return status;
}
