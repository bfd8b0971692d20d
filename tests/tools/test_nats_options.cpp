// The NATS options that vantrel-console and vantrel-viewer read one way: what each gives, the
// defaults, and the usage errors.
#include <gtest/gtest.h>

#include <getopt.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tools/receiver/NatsOptions.h"

using namespace vantrel::receiver;

namespace {

// Reads args as a tool does: its own option beside the NATS ones; the usage error, or empty.
std::string Read(std::vector<std::string> args, TNatsOptions& nats) {
    // getopt_long skips argv[0], so a program name goes first.
    args.insert(args.begin(), "tool");
    std::vector<char*> argv;
    // These are pointers into the strings of args, a local copy that is not changed again, so they
    // stay valid while parsing.
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    // The tool's own option returns 1, which the loop passes over without offering it to nats.
    std::vector<option> options{{"own", no_argument, nullptr, 1}};
    const auto natsOptions = TNatsOptions::Options();
    options.insert(options.end(), natsOptions.begin(), natsOptions.end());
    // getopt_long needs an all-zero entry at the end.
    options.push_back({nullptr, 0, nullptr, 0});
    // With glibc, optind 0 reinitialises getopt, which Read needs because it runs once per case.
    // opterr 0 stops getopt from printing its own errors.
    optind = 0; // getopt starts afresh
    opterr = 0;
    // Any other code goes to Take, including the '?' that getopt returns for a missing argument
    // such as a bare --nats. A false from Take ends reading with "unknown option".
    for (int opt; (opt = ::getopt_long(static_cast<int>(args.size()), argv.data(), "",
                                       options.data(), nullptr)) != -1;)
        if (opt != 1 && !nats.Take(opt, optarg)) return "unknown option";
    // Returns the usage error from Check, or empty when the options fit together.
    return nats.Check("tool");
}

} // namespace

// Source is given positionally as Url, Subject, Stream, SinceNs (left empty), Credentials, Tls,
// CaFile and PasswordFile, as the checks below read them. Which cases exist depends on whether
// NATS support was built.
TEST(NatsOptions, GiveTheSourceOrTheUsageError) {
    struct Case {
        std::vector<std::string> Args;
        std::string Error;
        TNatsSourceOptions Source; // SinceNs aside
        std::optional<std::chrono::seconds> SinceAgo;
    };
    const std::string url = "nats://127.0.0.1:4222";
    const Case cases[] = {
        {{"--own"}, "", {}, {}},
        {{"--nats", url}, "", {url, "", "", {}, "", false, "", ""}, {}},
        {{"--own", "--nats", url, "--subject", "app.>", "--credentials", "c.creds", "--tls",
          "--ca-file", "ca.pem"},
         "",
         {url, "app.>", "", {}, "c.creds", true, "ca.pem", ""},
         {}},
#ifdef VANTREL_HAVE_NATS
        {{"--nats", url, "--stream", "LOG", "--since", "90s"},
         "",
         {url, "", "LOG", {}, "", false, "", ""},
         std::chrono::seconds(90)},
        {{"--nats", "nats://ops@127.0.0.1", "--password-file", "pw"},
         "",
         {"nats://ops@127.0.0.1", "", "", {}, "", false, "", "pw"},
         {}},
        {{"--nats", url, "--password-file", "pw"},
         "PasswordFile needs the user in Url (nats://user@host:4222)",
         {},
         {}},
        {{"--nats", url, "--stream", "LOG", "--since", "yesterday"},
         "--since needs a span (15m, 2h) or a date and time, not 'yesterday'",
         {},
         {}},
#else
        {{"--nats", url}, "this tool was built without NATS", {}, {}},
#endif
        {{"--stream", "LOG"},
         "--subject, --stream, --credentials, --tls, --ca-file and --password-file go with --nats",
         {},
         {}},
        {{"--tls"},
         "--subject, --stream, --credentials, --tls, --ca-file and --password-file go with --nats",
         {},
         {}},
        {{"--nats", url, "--since", "1h"}, "--since goes with --stream", {}, {}},
        {{"--nats"}, "unknown option", {}, {}},
    };
    for (const Case& c : cases) {
        const std::string what = c.Args.front() + " ... (" + std::to_string(c.Args.size()) + ")";
        TNatsOptions nats;
        // Taken before parsing, so "--since 90s" should resolve to about before minus 90 seconds;
        // the check allows 5e9 ns, five seconds, either way.
        const auto before = std::chrono::system_clock::now();
        ASSERT_EQ(Read(c.Args, nats), c.Error) << what;
        if (!c.Error.empty()) continue;
        const TNatsSourceOptions& s = nats.Source();
        EXPECT_EQ(nats.Given(), !c.Source.Url.empty()) << what;
        EXPECT_EQ(s.Url, c.Source.Url) << what;
        EXPECT_EQ(s.Subject, c.Source.Subject) << what;
        EXPECT_EQ(s.Stream, c.Source.Stream) << what;
        EXPECT_EQ(s.Credentials, c.Source.Credentials) << what;
        EXPECT_EQ(s.Tls, c.Source.Tls) << what;
        EXPECT_EQ(s.CaFile, c.Source.CaFile) << what;
        EXPECT_EQ(s.PasswordFile, c.Source.PasswordFile) << what;
        // An ASSERT, so a missing SinceNs ends the test before it is dereferenced.
        ASSERT_EQ(s.SinceNs.has_value(), c.SinceAgo.has_value()) << what;
        if (c.SinceAgo) {
            const auto expected = std::chrono::duration_cast<std::chrono::nanoseconds>(
                (before - *c.SinceAgo).time_since_epoch());
            EXPECT_NEAR(static_cast<double>(*s.SinceNs), static_cast<double>(expected.count()),
                        5e9)
                << what;
        }
    }
}
