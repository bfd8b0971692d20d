#pragma once
// Messages from NATS for a receiving tool: the messages published to a subject, or those a
// JetStream stream keeps, from its start or from a given time, then the new ones as they come.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vantrel::receiver {

/// Where and how to read.
struct TNatsSourceOptions {
    std::string Url;     ///< one or more servers, comma-separated
    std::string Subject; ///< subject to read, wildcards allowed; empty: vantrel.>, or with
                         ///< Stream the stream's own subjects
    std::string Stream;  ///< JetStream stream to replay; empty: live messages only
    std::optional<std::int64_t>
        SinceNs;              ///< with Stream: start at this time (ns since the epoch, UTC)
    std::string Credentials;  ///< NATS credentials file
    bool Tls = false;         ///< require TLS
    std::string CaFile;       ///< certificates to trust for TLS
    std::string PasswordFile; ///< its first line is the password of the user Url names
};

/// The NATS server could not be reached or refused the subscription.
class ENatsSourceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TNatsSourceState;

/// A subscription that hands each message's bytes to the receiver, one at a time.
class TNatsSource {
public:
    using THandler = std::function<void(const void* data, std::size_t size)>;
    using TNotice = std::function<void(const std::string& what)>;

    /// Connects and subscribes; raises ENatsSourceError with a text fit for the user. After
    /// that, a lost server is reconnected to, and notices (lost, back, dropped) go to onNotice.
    TNatsSource(const TNatsSourceOptions& options, THandler handler, TNotice onNotice);
    /// Unsubscribes and closes the connection; no handler call runs after it returns.
    ~TNatsSource();
    TNatsSource(const TNatsSource&) = delete;
    TNatsSource& operator=(const TNatsSource&) = delete;

private:
    std::unique_ptr<TNatsSourceState> FState;
};

/// What a subscription reads, as a name for it: the servers without secrets, then the subject
/// or "stream NAME" (and its subject when given).
std::string NatsSourceName(const TNatsSourceOptions& options);

/// A --since value: a span back from now ("90s", "15m", "2h", "7d") or a date and time
/// ("2026-12-17 08:30[:00]", "T" for the blank, local time, or with a trailing "Z" for UTC).
/// Nanoseconds since the epoch; none when the text is neither.
std::optional<std::int64_t> ParseSince(std::string_view text, std::int64_t nowNs);

/// Checks the password file against the Url and reads a --since text (none when empty) into
/// SinceNs; the command-line error to report, or empty.
std::string CheckNatsArguments(TNatsSourceOptions& options, const std::string& since);

} // namespace vantrel::receiver
