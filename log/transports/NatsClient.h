#pragma once
// The NATS client library as the transport and the tools that read from NATS use it: server
// lists, sign-in and error texts. Not installed: it brings libnats.
#include <string>
#include <string_view>
#include <vector>

#include <nats/nats.h>

#include <vantrel/log/transports/KXRLogNatsTransport.h>

namespace vantrel {

/// The servers of a Url setting: comma-separated, blanks around each left out.
std::vector<std::string> NatsServers(const UnicodeString& AUrl);

/// Why the servers of AUrl and a password file do not go together (fit to show); empty when
/// they do: the URLs name one user (nats://user@host) and hold no password.
std::string NatsPasswordFileProblem(const UnicodeString& AUrl);

/// Gives AOptions the servers of AUrl. With APasswordFile, the user the URLs name signs in
/// with the file's first line as password. Empty when done, else why not (fit to show).
std::string SetNatsServers(natsOptions* AOptions, const UnicodeString& AUrl,
                           const std::string& APasswordFile);

/// The NATS client library's last error on this thread, fit to show: without its source
/// position and without secrets.
std::string NatsLastError();

/// The text with the user and password of every URL in it replaced by "***".
std::string WithoutUrlSecrets(std::string_view AText);

} // namespace vantrel
