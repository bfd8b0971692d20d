#pragma once
// The NATS transport: publishes each serialized message (the same bytes the window transport
// sends) to a NATS subject, optionally with JetStream acknowledgements so that the server keeps
// the messages. Built when the library is configured with VANTREL_WITH_NATS.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nats/nats.h>

#include <vantrel/log/core/KXRLogTransport.h>

namespace vantrel {

/// Publishes messages to a NATS subject; reconnects by itself and never holds a message past
/// the send time limit (VANTREL_SEND_TIMEOUT_MS): what the server did not confirm is counted.
class TKXRNatsTransport : public TKXRLogCustomTransport {
public:
    TKXRNatsTransport();
    /// Delivers (or counts as dropped) everything still queued before it returns.
    ~TKXRNatsTransport() override;

    /// "Url=…", "Subject=…", "Stream=…", "Credentials=…", "Tls=…", "CaFile=…",
    /// "PasswordFile=…", CR LF between.
    UnicodeString GetParameters() override;
    /// Takes the lines Url (servers, comma-separated), Subject (placeholders {app} and
    /// {session}), Stream, Credentials (a file name), Tls (true/false), CaFile and
    /// PasswordFile (a file whose first line is the password of the user the Url names);
    /// raises EKXRLogException for a subject that cannot be published to or is too long, a
    /// bad Tls value, no server, or a PasswordFile without a user or with a password in Url.
    void SetParameters(const UnicodeString& AValue) override;
    UnicodeString GetName() override { return ClassName(); }
    /// "kxr_nats_log".
    static UnicodeString ClassName() { return "kxr_nats_log"; }

    const UnicodeString& Url() const { return FUrl; }
    const UnicodeString& Subject() const { return FSubject; }
    const UnicodeString& Stream() const { return FStream; }
    const UnicodeString& Credentials() const { return FCredentials; }
    bool Tls() const { return FTls; }
    const UnicodeString& CaFile() const { return FCaFile; }
    const UnicodeString& PasswordFile() const { return FPasswordFile; }

    /// Delivers (or counts as dropped) everything queued and ends the delivery thread; the
    /// next message starts a new one. For reading the counts after a batch of messages, while
    /// no other thread sends.
    void Flush() { StopSendThread(); }

    /// Messages the server confirmed: with a stream, acknowledged; without, a ping sent after
    /// them answered (plain publishing is at most once).
    std::uint64_t Delivered() const { return FDelivered.load(std::memory_order_relaxed); }
    /// Messages given up: not sendable or not acknowledged within the time limit.
    std::uint64_t Dropped() const { return FDropped.load(std::memory_order_relaxed); }
    /// The last connection or publishing error, empty while none occurred; never holds a secret.
    UnicodeString LastError() const;
    TKXRTransportCounts Counts() override { return {Delivered(), Dropped(), LastError()}; }

    /// Records delivery results; called by the delivery thread.
    void CountDelivered(std::uint64_t ACount) {
        FDelivered.fetch_add(ACount, std::memory_order_relaxed);
    }
    void CountDropped(std::uint64_t ACount) {
        FDropped.fetch_add(ACount, std::memory_order_relaxed);
    }
    void SetLastError(const UnicodeString& AText);

protected:
    std::unique_ptr<TKXRLogCustomSendThread> CreateSendThread() override;

private:
    UnicodeString FUrl = "nats://127.0.0.1:4222";
    UnicodeString FSubject = "vantrel.log";
    UnicodeString FStream;
    UnicodeString FCredentials;
    bool FTls = false;
    UnicodeString FCaFile;
    UnicodeString FPasswordFile;

    std::atomic<std::uint64_t> FDelivered{0};
    std::atomic<std::uint64_t> FDropped{0};
    mutable std::mutex FErrorLock;
    UnicodeString FLastError;
};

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
