// vantrel-log: sends one log message (or the same one N times) through a Vantrel log session.
#include <getopt.h>
#include <signal.h>

#include <csignal>
#include <cstring>

#include <atomic>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <vantrel/log/KXRLog.h>
#include "tools/log/LogOperations.h"
#ifdef VANTREL_HAVE_NATS
#include <vantrel/log/transports/KXRLogNatsTransport.h>
#endif

using namespace vantrel;
using namespace vantrel::logtool;

namespace {

// Printed before the operation list, which PrintUsage generates from the operation table in the
// table's order.
constexpr const char* UsageHead =
    R"(Usage: vantrel-log [--connect STRING | --config FILE] [--session NAME]
                  [--level NAME|NUMBER] [--repeat N] OPERATION ARGS...
Send a log message through a session of the Vantrel logging library; exit once the session's
shut-down has delivered everything.

  --connect STRING   create the session from a connect string
                     (name|kxr_general_session|kxr_wmcopydata_log|WindowClass=...;WindowName=...)
  --config FILE      load the sessions from an XML configuration file
  --session NAME     the session to send through: with --config one of the file's sessions,
                     else a session of that name with the default console (default: Root)
  --level LEVEL      send with this level: Trace, Debug, Information, Warning, Error, Fatal,
                     All, Off or a number; without it the session's default level is used
  --repeat N         make the same call N times (for load tests)
  --help             show this help and exit
  --version          show the version and exit

Numbers are read the same way in every locale: "." as decimal separator, integers in decimal
or with a 0x prefix (window handles too), dates as ISO 8601 (2024-03-05T14:07:09.250).

Operations (each is one library call):
)";

constexpr const char* UsageTail = R"(
A console that takes no message within the time limit (VANTREL_SEND_TIMEOUT_MS, default 5000)
counts as hung: the messages after it are dropped at once. Payloads over 256 MiB are refused.
Exit status: 0 when every message was delivered, 1 when the operation failed or a message
was not delivered (no console, refused, too large, console hung; stderr says which), 2 on bad
arguments, 130 or 143 when interrupted by SIGINT or SIGTERM (what was queued is still delivered).
)";

// The root session's connect string after its name: the default window.
const char* const DefaultConsole = std::strchr(KXRDefaultRootConnectString, '|');

// Holds the number of the signal that arrived and stays zero until then. Both the send loop and
// the exit status read it.
volatile sig_atomic_t Interrupted = 0;

// Only records the signal number; the sending stops at the next check in main.
void OnSignal(int sig) { Interrupted = sig; }

// An interrupted load test stops sending; what was queued is delivered at shut-down.
#if defined(_WIN32)
// Ctrl+C reaches the C run-time as SIGINT; Windows has no SIGPIPE.
void CatchStopSignals() {
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
}
#else
void CatchStopSignals() {
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGINT, &action, nullptr);
    // SIGPIPE is then ignored, so a write to a closed pipe or socket yields an error instead of
    // ending the process.
    sigaction(SIGTERM, &action, nullptr);
    ::signal(SIGPIPE, SIG_IGN);
}
#endif

void PrintUsage() {
    std::fputs(UsageHead, stdout);
    for (const auto& op : LogOperations()) {
        const std::string call =
            std::string(op.Name) + (op.Arguments.empty() ? "" : " ") + std::string(op.Arguments);
        // The name and its arguments are padded to 34 columns so the library method names line up.
        // Function is printed by length because a string_view need not end in a null.
        std::printf("  %-34s %.*s\n", call.c_str(), static_cast<int>(op.Function.size()),
                    op.Function.data());
    }
    std::fputs(UsageTail, stdout);
}

// Exit status 2 marks bad arguments, as the usage text states.
int UsageError(const std::string& message) {
    std::fprintf(stderr, "vantrel-log: %s\nTry 'vantrel-log --help' for more information.\n",
                 message.c_str());
    return 2;
}

// An unset optional means the option was not given. The defaults, the Root session and no explicit
// level, are applied later in ResolveSession and main.
struct TArguments {
    std::optional<std::string> Connect;
    std::optional<std::string> Config;
    std::optional<std::string> Session;
    std::optional<std::string> Level;
    long Repeat = 1;
    std::string Operation;
    std::vector<std::string> OperationArgs;
};

// Returns an exit status when the program should stop now: 0 after --help or --version, 2 on an
// error. It returns nullopt when args is complete and the operation should run.
std::optional<int> ParseArguments(int argc, char** argv, TArguments& args) {
    enum { OptConnect = 1, OptConfig, OptSession, OptLevel, OptRepeat, OptHelp, OptVersion };
    static const option Options[] = {{"connect", required_argument, nullptr, OptConnect},
                                     {"config", required_argument, nullptr, OptConfig},
                                     {"session", required_argument, nullptr, OptSession},
                                     {"level", required_argument, nullptr, OptLevel},
                                     {"repeat", required_argument, nullptr, OptRepeat},
                                     {"help", no_argument, nullptr, OptHelp},
                                     {"version", no_argument, nullptr, OptVersion},
                                     {nullptr, 0, nullptr, 0}};
    // getopt's own messages are switched off. An unknown option, or one missing its value, comes
    // back as a value no case matches and is reported by the default branch.
    opterr = 0;
    // "+": options end at the operation, so that its arguments may begin with "-".
    for (;;) {
        const int opt = ::getopt_long(argc, argv, "+", Options, nullptr);
        if (opt == -1) break;
        switch (opt) {
        case OptConnect: args.Connect = optarg; break;
        case OptConfig: args.Config = optarg; break;
        case OptSession: args.Session = optarg; break;
        case OptLevel: args.Level = optarg; break;
        case OptRepeat: {
            const std::string_view text(optarg);
            try {
                const std::uint32_t n = ParseCardinal(text);
                // Zero raises the same error as a malformed number, so both give one message. A
                // hex count such as 0x10 is accepted.
                if (n == 0) throw EUsageError("0");
                args.Repeat = n;
            } catch (const EUsageError&) {
                return UsageError("--repeat needs a positive number, not '" + std::string(text) +
                                  "'");
            }
            break;
        }
        case OptHelp: PrintUsage(); return 0;
        case OptVersion: std::printf("vantrel-log %s\n", VANTREL_VERSION); return 0;
        default:
            // argv[optind - 1] is the argument getopt_long last consumed.
            return UsageError(std::string("unknown option or missing value: ") + argv[optind - 1]);
        }
    }
    // --connect names its own session, so it cannot be combined with a configuration file or with
    // --session. --config together with --session is allowed.
    if (args.Connect && args.Config) return UsageError("--connect and --config exclude each other");
    if (args.Connect && args.Session)
        return UsageError(
            "--session does not go with --connect: the connect string names the session");
    // The first non-option is the operation, and everything after it is passed on unchanged as its
    // arguments.
    if (optind >= argc) return UsageError("no operation given");
    args.Operation = argv[optind];
    args.OperationArgs.assign(argv + optind + 1, argv + argc);
    return std::nullopt;
}

// The level of --level: a built-in level by name, else one of that value.
const TKXRLogLevel* ResolveLevel(const std::string& text, std::unique_ptr<TKXRLogLevel>& own) {
    // own lives in main for the whole run, so a level the lookup keeps there stays valid through
    // every call.
    if (const TKXRLogLevel* level = LevelFromText(text, own)) return level;
    throw EUsageError(UnicodeString("unknown level '" + text + "': give a level name or a number"));
}

// The session that --connect, --config and --session select; raises EUsageError.
TKXRLogSession* ResolveSession(const TArguments& args) {
    TKXRLogCustomSession* session = nullptr;
    // Errors raised by the log manager are turned into usage errors, so they exit with status 2.
    try {
        if (args.Connect) {
            session = KXRLogManager->AddSession(UnicodeString(*args.Connect));
        } else if (args.Config) {
            if (!KXRLogManager->LoadConfig(UnicodeString(*args.Config)))
                throw EUsageError(UnicodeString("cannot load the configuration " + *args.Config));
            // Without --session, a configuration sends through the root session KXRLog.
            session =
                args.Session ? KXRLogManager->GetSession(UnicodeString(*args.Session)) : KXRLog;
            if (!session)
                throw EUsageError(
                    UnicodeString("the configuration has no session " + *args.Session));
        } else if (args.Session && *args.Session != "Root") {
            // '|' separates a session name from its connect string, so a name holding one would
            // alter the connect string.
            if (args.Session->find('|') != std::string::npos)
                throw EUsageError(UnicodeString("a session name cannot hold '|'"));
            // DefaultConsole starts with '|', so --session Worker gives "Worker" followed by the
            // rest of the root session's connect string.
            session = KXRLogManager->AddSession(UnicodeString(*args.Session + DefaultConsole));
        } else {
            session = KXRLog;
        }
    } catch (const EKXRLogException& e) { throw EUsageError(e.Message()); }
    // Only a TKXRLogSession offers the methods the prepared calls use, so any other kind of
    // session from a configuration or connect string is refused.
    auto* general = dynamic_cast<TKXRLogSession*>(session);
    if (!general)
        throw EUsageError(
            UnicodeString("the session " + session->Name().ToUtf8() + " is not a general session"));
    return general;
}

// Delivers what is queued (each message within the transport's time limit) and ends delivery;
// false, with the reason on stderr, when a message was not delivered.
bool Delivered(TKXRLogSession& session) {
    // Close comes first: it delivers the queue, and only then are the counts final.
    session.Transport()->Close();
    const TKXRTransportCounts counts = session.Transport()->Counts();
    if (counts.Dropped == 0) return true;
    const char* to = "";
#ifdef VANTREL_HAVE_NATS
    if (dynamic_cast<TKXRNatsTransport*>(session.Transport())) to = " to NATS";
#endif
    // The total is dropped plus delivered, giving e.g. "3 of 10 messages were not delivered".
    std::fprintf(stderr, "vantrel-log: %llu of %llu messages were not delivered%s: %s\n",
                 static_cast<unsigned long long>(counts.Dropped),
                 static_cast<unsigned long long>(counts.Dropped + counts.Delivered), to,
                 counts.LastError.ToUtf8().c_str());
    return false;
}

} // namespace

// Works in a fixed order: parse the options, find the operation and check its argument count,
// prepare the call, resolve the level and the session, install the signal handlers, make the call
// Repeat times, then close the transport and choose the exit status.
int main(int argc, char** argv) {
    TArguments args;
    if (const auto status = ParseArguments(argc, argv, args)) return *status;

    const TLogOperation* op = FindLogOperation(args.Operation);
    if (!op) return UsageError("unknown operation '" + args.Operation + "'");
    const int count = static_cast<int>(args.OperationArgs.size());
    // A MaxArgs of -1 means no upper bound.
    if (count < op->MinArgs || (op->MaxArgs >= 0 && count > op->MaxArgs))
        return UsageError("usage: vantrel-log [OPTION]... " + std::string(op->Name) + " " +
                          std::string(op->Arguments));

    TPreparedCall call;
    TKXRLogSession* session = nullptr;
    std::unique_ptr<TKXRLogLevel> ownLevel;
    const TKXRLogLevel* level = nullptr;
    try {
        // Arguments are parsed before any session is created, so a bad argument ends the program
        // before anything is sent.
        call = op->Prepare(args.OperationArgs);
        // --level is refused for operations bound by Unlevelled, which have no form with a level.
        if (args.Level && !call.HasLevelForm)
            throw EUsageError(
                UnicodeString(std::string(op->Function) + " has no form with a level"));
        if (args.Level) level = ResolveLevel(*args.Level, ownLevel);
        session = ResolveSession(args);
    } catch (const EUsageError& e) {
        return UsageError(e.what());
    } catch (const std::exception& e) {
        // A file that an operation reads before its call cannot be read.
        std::fprintf(stderr, "vantrel-log: %s\n", e.what());
        return 1;
    }

    // The handlers are installed only now, so an interrupt during preparation ends the program
    // with the default action.
    CatchStopSignals();

    try {
        // Interrupted is checked before each call, so a signal stops the loop after the call in
        // progress.
        for (long i = 0; i < args.Repeat && !Interrupted; ++i) call.Call(*session, level);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vantrel-log: %s\n", e.what());
        return 1;
    }
    // Delivery runs even after an interrupt, so queued messages still go out. The interrupt status
    // then overrides its result: 128 + 2 = 130 for SIGINT and 128 + 15 = 143 for SIGTERM.
    const bool delivered = Delivered(*session);
    if (Interrupted) return 128 + Interrupted;
    return delivered ? 0 : 1;
}
