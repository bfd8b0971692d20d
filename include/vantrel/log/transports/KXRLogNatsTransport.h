#pragma once
// The NATS transport: publishes each serialized message (the same bytes the window transport
// sends) to a NATS subject, optionally with JetStream acknowledgements so that the server keeps
// the messages. Installed when the library is built with NATS (VANTREL_WITH_NATS).
#include <memory>

#include <vantrel/log/core/KXRLogTransport.h>

namespace vantrel {

class TKXRNatsPublisher;

/// Publishes messages to a NATS subject; reconnects by itself and never holds a message past
/// the send time limit (VANTREL_SEND_TIMEOUT_MS): what the server did not confirm is counted.
/// Counts: a message is delivered once the server confirmed it (with a stream, acknowledged;
/// without, a ping sent after it answered: plain publishing is at most once). LastError never
/// holds a secret.
class TKXRNatsTransport : public TKXRLogBytesTransport {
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

    /// Copies the settings for the delivery that starts; it connects with its first message.
    void StartBytes() override;
    bool DeliverBytes(const std::uint8_t* AData, std::size_t ASize,
                      TKXRLogMessage& AMessage) override;
    /// After a round: with a stream, awaits the acknowledgements once nothing more waits (so
    /// that the server works on one batch while the next is published); without, confirms.
    void FlushBytes() override;
    /// Waits until the server has what was handed over (up to the time limit).
    void SettleBytes() override;
    /// Disconnects; what the server has not confirmed by then is counted as dropped.
    void EndBytes() override;
    void ForgetBytesAfterFork() override;

private:
    UnicodeString FUrl = "nats://127.0.0.1:4222";
    UnicodeString FSubject = "vantrel.log";
    UnicodeString FStream;
    UnicodeString FCredentials;
    bool FTls = false;
    UnicodeString FCaFile;
    UnicodeString FPasswordFile;
    std::unique_ptr<TKXRNatsPublisher> FPublisher; // the delivery's, while it runs
};

} // namespace vantrel
