/*
 * Maps the getopt_long values of the NATS long options onto a TNatsSourceOptions and checks them
 * together once parsing ends. Take stores each option's argument and notes whether a companion of
 * --nats was seen. Check then rejects those companions without --nats and --since without
 * --stream, before handing over to the NATS argument checks, or, in a build without NATS, refuses
 * --nats itself.
 */
#include "tools/receiver/NatsOptions.h"

#include <iterator>

namespace vantrel::receiver {
namespace {

// Values start at FirstValue so they stay clear of the values of a tool's own options.
enum : int {
    OptNats = TNatsOptions::FirstValue,
    OptSubject,
    OptStream,
    OptSince,
    OptCredentials,
    OptTls,
    OptCaFile,
    OptPasswordFile
};

constexpr option NatsLongOptions[] = {
    {"nats", required_argument, nullptr, OptNats},
    {"subject", required_argument, nullptr, OptSubject},
    {"stream", required_argument, nullptr, OptStream},
    {"since", required_argument, nullptr, OptSince},
    {"credentials", required_argument, nullptr, OptCredentials},
    {"tls", no_argument, nullptr, OptTls},
    {"ca-file", required_argument, nullptr, OptCaFile},
    {"password-file", required_argument, nullptr, OptPasswordFile}};

} // namespace

std::span<const option> TNatsOptions::Options() { return NatsLongOptions; }

bool TNatsOptions::Take(int value, const char* argument) {
    const std::string text = argument ? argument : "";
    // --nats and --since return before FWithNats is set: --since is checked against --stream, not
    // --nats.
    switch (value) {
    case OptNats: FSource.Url = text; return true;
    case OptSince: FSince = text; return true;
    case OptSubject: FSource.Subject = text; break;
    case OptStream: FSource.Stream = text; break;
    case OptCredentials: FSource.Credentials = text; break;
    case OptTls: FSource.Tls = true; break;
    case OptCaFile: FSource.CaFile = text; break;
    case OptPasswordFile: FSource.PasswordFile = text; break;
    default: return false;
    }
    FWithNats = true;
    return true;
}

std::string TNatsOptions::Check([[maybe_unused]] std::string_view program) {
    if (FWithNats && FSource.Url.empty())
        return "--subject, --stream, --credentials, --tls, --ca-file and --password-file go with "
               "--nats";
    if (!FSince.empty() && FSource.Stream.empty()) return "--since goes with --stream";
#ifdef VANTREL_HAVE_NATS
    return CheckNatsArguments(FSource, FSince);
#else
    if (Given()) return "this " + std::string(program) + " was built without NATS";
    return {};
#endif
}

} // namespace vantrel::receiver
