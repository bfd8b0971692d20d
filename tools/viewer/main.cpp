// vantrel-viewer: receives the messages of the logging library and shows them in a window.
#include <getopt.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>

#include <QApplication>
#include <QMessageBox>
#include <QSocketNotifier>

#include <vantrel/log/core/KXRLogWire.h>
#include "tools/receiver/NatsOptions.h"
#include "tools/viewer/ViewerWindow.h"

using namespace vantrel;
using namespace vantrel::viewer;

namespace {

// Parses the command line, then builds the viewer window and receives messages either as a named
// window or from a NATS subscription. It can also load or follow a frame file before running the
// Qt event loop. On exit it stops receiving and can save the messages it holds. SIGINT and SIGTERM
// are blocked and read from a signalfd that a QSocketNotifier watches, so they are handled on the
// window's thread like any other event. The exit status is 0 when done, 1 on errors and 2 on bad
// arguments.
constexpr auto UsageText = JoinLiterals(R"(Usage: vantrel-viewer [OPTION]...
Receive the messages of Vantrel log sessions and show them in a window: the log, a detail view
of the selected message, the watches and the call stack of every thread.

  --class CLASS         window class to receive as (default )", KXRDefaultWindowClass, R"()
  --name NAME           window name to receive as (default )", KXRDefaultWindowName, R"()
)", receiver::NatsOptionsHelp, R"(  --open FILE           load the messages of a frame file at start (as written by
                        vantrel-console --raw, the kxr_file_log transport or this
                        viewer) as one source with its rotated files (FILE.1, FILE.2,
                        ...) oldest first; a file that cannot be opened ends the viewer,
                        one damaged on the way is shown up to the damage (both reported
                        on stderr, exit status 1)
  --follow              with --open: go on reading FILE as a program writes it (waiting
                        for it when it is not there yet), and on in the new file when it
                        is rotated (as tail -F; files it was rotated through meanwhile
                        are read in between); File > Follow does the same, File >
                        Close source stops it
  --save-on-exit FILE   when the viewer ends (window closed, SIGINT, SIGTERM, also while a
                        dialog is open), write every message it holds to FILE as a frame
                        file, a new one readable by this user only (0600); FILE must not be
                        a symbolic link
  --save-pictures DIR   when the viewer ends, save PNG pictures of its window in DIR: the
                        log, the last picture message, the watches, the call stack, Find,
                        bookmarks and the sources (for runs without a screen)
  --help                show this help and exit
  --version             show the version and exit

With --nats, the messages of many machines are merged in the order they were sent; more
subscriptions are added with File > Subscribe to NATS, each a source of its own.
A frame file holds each message as a 32-bit little-endian length and the message's bytes.
The layout, columns, filters and find options are kept between runs in
$XDG_CONFIG_HOME/Vantrel/vantrel-viewer.conf (~/.config when XDG_CONFIG_HOME is not set).
Exit status: 0 when done, 1 on an error (the window exists already, a file could not be
read or written, the NATS server cannot be reached or refuses the subscription), 2 on bad
arguments.
)");
// UsageText is a namespace-scope constant that lives for the whole run, so this pointer into it
// stays valid wherever Usage is printed.
const char* const Usage = UsageText.data();

// Returns 2 so a caller can hand the result straight back as the exit status for bad arguments.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "vantrel-viewer: %s\nTry 'vantrel-viewer --help' for more information.\n",
                 message.c_str());
    return 2;
}

// Class and Name start at the library's default window class and name, so a run without --class or
// --name receives as the default window.
struct TArguments {
    std::string Class = KXRDefaultWindowClass;
    std::string Name = KXRDefaultWindowName;
    std::string Open;
    bool Follow = false;
    std::string SaveOnExit;
    std::string Pictures;
    // Receiving from NATS instead of a window.
    receiver::TNatsOptions Nats;
};

// Returns a status when the program must end at once (0 after --help or --version, 2 on bad
// arguments) and nullopt when main should go on with args filled in.
std::optional<int> ParseArguments(int argc, char** argv, TArguments& args) {
    // Numbering starts at 1, away from 0, which getopt_long returns for entries with a flag
    // pointer, and well below '?', which it returns for unknown options.
    enum {
        OptClass = 1,
        OptName,
        OptOpen,
        OptFollow,
        OptSave,
        OptPictures,
        OptHelp,
        OptVersion
    };
    std::vector<option> options = {{"class", required_argument, nullptr, OptClass},
                                   {"name", required_argument, nullptr, OptName},
                                   {"open", required_argument, nullptr, OptOpen},
                                   {"follow", no_argument, nullptr, OptFollow},
                                   {"save-on-exit", required_argument, nullptr, OptSave},
                                   {"save-pictures", required_argument, nullptr, OptPictures},
                                   {"help", no_argument, nullptr, OptHelp},
                                   {"version", no_argument, nullptr, OptVersion}};
    // The NATS entries are appended so that one getopt_long loop handles both sets; their codes
    // reach the default branch and are passed to Nats.Take.
    const auto nats = receiver::TNatsOptions::Options();
    options.insert(options.end(), nats.begin(), nats.end());
    // getopt_long needs an all-zero entry to find the end of the array.
    options.push_back({nullptr, 0, nullptr, 0});
    // Turns off getopt's own messages; errors are reported once, through UsageError.
    opterr = 0;
    for (;;) {
        // The empty short-option string means only long options are accepted.
        const int opt = ::getopt_long(argc, argv, "", options.data(), nullptr);
        if (opt == -1) break;
        switch (opt) {
        case OptClass: args.Class = optarg; break;
        case OptName: args.Name = optarg; break;
        case OptOpen: args.Open = optarg; break;
        case OptFollow: args.Follow = true; break;
        case OptSave: args.SaveOnExit = optarg; break;
        case OptPictures: args.Pictures = optarg; break;
        case OptHelp: std::fputs(Usage, stdout); return 0;
        case OptVersion: std::printf("vantrel-viewer %s\n", VANTREL_VERSION); return 0;
        default:
            if (args.Nats.Take(opt, optarg)) break;
            // optind has already moved past the failing argument, so optind - 1 names it. For
            // example, "--bogus" gives "unknown option or missing value: --bogus".
            return UsageError(std::string("unknown option or missing value: ") + argv[optind - 1]);
        }
    }
    // Any argument left after the options is an error, for example "vantrel-viewer foo".
    if (optind < argc) return UsageError(std::string("unexpected argument '") + argv[optind] + "'");
    if (args.Follow && args.Open.empty()) return UsageError("--follow goes with --open");
    // Check returns an empty string when the NATS options fit together.
    if (const std::string problem = args.Nats.Check("vantrel-viewer"); !problem.empty())
        return UsageError(problem);
    return std::nullopt;
}

// Reports an error on stderr and in a message box.
void Fail(const QString& text) {
    // The text is written and flushed before the modal box opens, so it reaches stderr even when
    // no one dismisses the box.
    std::fprintf(stderr, "vantrel-viewer: %s\n", text.toLocal8Bit().constData());
    std::fflush(stderr);
    QMessageBox::critical(nullptr, QStringLiteral("Vantrel viewer"), text);
}

} // namespace

int main(int argc, char** argv) {
    ::signal(SIGPIPE, SIG_IGN);
    TArguments args;
    if (const auto status = ParseArguments(argc, argv, args)) return *status;

    // SIGINT and SIGTERM arrive as data on the window's thread; blocking them before any other
    // thread starts keeps them away from the others.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    ::pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // The signals blocked above are queued here as readable records. Non-blocking mode lets the
    // drain loop below stop once the queue is empty.
    const int signalFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC | SFD_NONBLOCK);

    // QApplication is created after the mask is set, so any thread it starts inherits the blocked
    // signals.
    QApplication app(argc, argv);
    TViewerWindow window;
    // A stop signal ends the viewer wherever it waits, in a message box or a file dialog too:
    // every event loop is left, and what the window holds is saved below.
    bool stopped = false;
    QSocketNotifier onSignal(signalFd, QSocketNotifier::Read);
    // Using window as the context object removes the connection when the window is destroyed.
    QObject::connect(&onSignal, &QSocketNotifier::activated, &window, [&] {
        signalfd_siginfo info;
        // Several signals may be queued. Reading them all keeps the notifier from firing again for
        // records already handled.
        while (::read(signalFd, &info, sizeof info) == sizeof info) {}
        stopped = true;
        window.close();
        QCoreApplication::exit(0);
    });
    try {
        // Without NATS options the viewer receives as the window class and name. Listen throws
        // when it cannot, for example when that window already exists.
        if (!args.Nats.Given()) window.Listen(args.Class, args.Name);
    } catch (const Exception& e) {
        Fail(QStringLiteral("cannot receive as %1 / %2: %3")
                 .arg(QString::fromStdString(args.Class), QString::fromStdString(args.Name),
                      QString::fromUtf8(e.what())));
        return 1;
    }
#ifdef VANTREL_HAVE_NATS
    if (args.Nats.Given()) {
        try {
            // A failed subscription is reported on stderr only and ends the viewer with status 1.
            window.Subscribe(args.Nats.Source());
        } catch (const receiver::ENatsSourceError& e) {
            std::fprintf(stderr, "vantrel-viewer: %s\n", e.what());
            return 1;
        }
    }
#endif
    window.SetPicturesOnClose(QString::fromStdString(args.Pictures));
    // Settings are restored before show, so the window first appears with the saved layout,
    // columns and filters.
    window.RestoreSettings();
    window.show();
    int status = 0;
    if (!args.Open.empty()) {
        // On the command line a file that cannot be read ends the viewer; one damaged on the way
        // is shown up to the damage, and the error is the exit status. A followed file that is
        // not there yet is waited for.
        QString error;
        // Counts what was loaded before a failure, which decides below whether the viewer keeps
        // running.
        std::uint64_t read = 0;
        const QString path = QString::fromStdString(args.Open);
        if (!(args.Follow ? window.FollowFile(path, error, &read)
                          : window.OpenFile(path, error, &read))) {
            std::fprintf(stderr, "vantrel-viewer: %s\n", error.toLocal8Bit().constData());
            // Nothing read means the viewer ends now. A partial read keeps the window open, but
            // the run still ends with status 1.
            if (read == 0) return 1;
            status = 1;
        }
    }
    // A signal handled during OpenFile or FollowFile has already asked the loop to exit; skipping
    // exec keeps the viewer from starting a new loop that nothing would end.
    if (!stopped) app.exec();
    // Receiving stops before the save, so the save happens after no more messages are taken in.
    window.StopReceiving();
    if (!args.SaveOnExit.empty()) {
        QString error;
        if (!window.SaveFile(QString::fromStdString(args.SaveOnExit), false, error)) {
            std::fprintf(stderr, "vantrel-viewer: %s\n", error.toLocal8Bit().constData());
            status = 1;
        }
    }
    ::close(signalFd);
    // status is 1 here after a damaged --open file or a failed save, even though the window ran
    // normally.
    return status;
}
