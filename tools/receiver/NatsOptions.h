#pragma once
// The NATS options of a receiving tool's command line, read one way for every tool:
// --nats URL [--subject S] [--stream NAME [--since TIME]] [--credentials F] [--tls]
// [--ca-file F] [--password-file F].
#include <getopt.h>

#include <span>
#include <string>
#include <string_view>

#include "tools/receiver/NatsSource.h"

namespace vantrel::receiver {

/// The lines of a receiving tool's --help on its NATS options.
inline constexpr char NatsOptionsHelp[] =
    R"(  --nats URL            receive from NATS instead of a window: the servers to connect to,
                        comma-separated (nats://host:4222)
  --subject SUBJECT     with --nats: the subject to read, wildcards allowed (default vantrel.>;
                        with --stream, every subject of the stream)
  --stream NAME         with --nats: replay what the JetStream stream NAME keeps, then follow it
  --since TIME          with --stream: start at TIME, a span back from now (90s, 15m, 2h, 7d)
                        or a date and time (2026-12-17 08:30, local; a trailing Z for UTC)
  --credentials FILE    with --nats: the NATS credentials file to connect with
  --tls                 with --nats: require TLS
  --ca-file FILE        with --nats: the certificates to trust for TLS
  --password-file FILE  with --nats: the password of the user URL names (nats://user@host),
                        the first line of FILE (a password in URL is seen by every local user)
)";

/// The NATS options as a tool's command line gives them.
class TNatsOptions {
public:
    /// The getopt_long entries of the options, without the closing one. The values they answer
    /// are FirstValue and up, apart from those of a tool's own options.
    static std::span<const option> Options();
    static constexpr int FirstValue = 0x1000;

    /// Takes what getopt_long answered (its value and optarg); false when it is no NATS option.
    bool Take(int value, const char* argument);
    /// After the last option: checks the options together and reads --since and the password
    /// file's user; the usage error to report, or empty. program names the tool in "this
    /// PROGRAM was built without NATS".
    std::string Check(std::string_view program);

    /// --nats was given: the tool reads NATS.
    bool Given() const { return !FSource.Url.empty(); }
    /// Where and how to read, once checked.
    const TNatsSourceOptions& Source() const { return FSource; }

private:
    TNatsSourceOptions FSource;
    std::string FSince;
    bool FWithNats = false; // an option that goes with --nats was given
};

} // namespace vantrel::receiver
