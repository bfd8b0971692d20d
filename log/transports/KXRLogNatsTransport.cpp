#include "log/transports/NatsClient.h"

#include <nats/nats.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <vantrel/platform/rtl/StringList.h>
#include "log/core/KXRThreads.h"

namespace vantrel {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A server closes the connection at a protocol line longer than its max_control_line, 4,096
// bytes by default, and every message still on the way is lost with it; a reply subject and
// the sizes take the rest of the line.
constexpr std::size_t MaxSubjectBytes = 3968;

// The refusal of a subject longer than that.
std::string LongSubjectText(std::string_view subject) {
    std::size_t shown = std::min<std::size_t>(subject.size(), 40);
    while (shown > 0 && (static_cast<unsigned char>(subject[shown]) & 0xC0) == 0x80) --shown;
    return "Subject " + std::string(subject.substr(0, shown)) + "... is longer than " +
           std::to_string(MaxSubjectBytes) + " bytes";
}

// Why a connect failed when the server took the connection and said nothing in time.
constexpr const char* NoAnswerText = "No answer from the server";

constexpr std::string_view AppPlaceholder = "{app}";
constexpr std::string_view SessionPlaceholder = "{session}";

// A subject that names exactly one subject: dot-separated tokens, none empty, no wildcard
// characters and no white space (the server would split the protocol line at it).
bool IsPublishSubject(std::string_view s) {
    if (s.empty() || s.front() == '.' || s.back() == '.') return false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '*' || c == '>' || c <= ' ' || c == 0x7f) return false;
        if (c == '.' && s[i + 1] == '.') return false;
    }
    return true;
}

// A name made fit to stand as one subject token.
std::string SubjectToken(const UnicodeString& AName) {
    std::string token = AName.ToUtf8();
    for (char& c : token) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '.' || c == '*' || c == '>' || u <= ' ' || u == 0x7f) c = '_';
    }
    return token.empty() ? std::string("_") : token;
}

std::string ReplaceAll(std::string s, std::string_view what, const std::string& with) {
    for (std::size_t at = s.find(what); at != std::string::npos;
         at = s.find(what, at + with.size()))
        s.replace(at, what.size(), with);
    return s;
}

std::optional<bool> ParseBool(const UnicodeString& AText) {
    const UnicodeString t = AText.Trim();
    if (t.IsEmpty() || SameText(t, "false") || SameText(t, "0") || SameText(t, "no")) return false;
    if (SameText(t, "true") || SameText(t, "1") || SameText(t, "yes")) return true;
    return std::nullopt;
}

// The time limit of a send, the same for every transport.
milliseconds SendTimeLimit() {
    return milliseconds(TKXRLogCustomTransport::DeliveryTimeLimitMs());
}

std::string StatusText(natsStatus s, natsConnection* nc) {
    const char* last = nullptr;
    if (nc != nullptr && natsConnection_GetLastError(nc, &last) != NATS_OK && last != nullptr &&
        *last != '\0')
        return WithoutUrlSecrets(last);
    return natsStatus_GetText(s);
}

// Drops the source position that the client library puts first: "(conn.c:2088): No server".
std::string WithoutSourcePosition(std::string text) {
    if (!text.empty() && text.front() == '(') {
        const std::size_t end = text.find("): ");
        if (end != std::string::npos) text.erase(0, end + 3);
    }
    return text;
}

} // namespace

class TKXRNatsPublisher;

namespace {

// What a connect on a thread of its own gives back.
struct TConnectAttempt {
    std::mutex Lock;
    std::condition_variable Done;
    TKXRNatsPublisher* Owner = nullptr; // none once the publisher has given the attempt up
    bool Finished = false;
    natsConnection* Connection = nullptr;
    std::string Error;
};

} // namespace

// A delivery's connection: publishes each message with the settings copied when it started.
// The delivery thread's alone, but for what the client library's threads report (FAckLock).
class TKXRNatsPublisher {
public:
    explicit TKXRNatsPublisher(TKXRNatsTransport& AOwner)
        : FOwner(AOwner),
          FSubjectTemplate(AOwner.Subject().ToUtf8()), FStreamName(AOwner.Stream().ToUtf8()),
          FCredentials(AOwner.Credentials().ToUtf8()), FTls(AOwner.Tls()),
          FCaFile(AOwner.CaFile().ToUtf8()), FUrl(AOwner.Url()),
          FPasswordFile(AOwner.PasswordFile().ToUtf8()), FLimit(SendTimeLimit()) {
        std::random_device random;
        // Message ids tell this sender's messages apart from every other's for deduplication.
        char prefix[40];
        std::snprintf(prefix, sizeof prefix, "%08x%08x-", random(), random());
        FIdPrefix = prefix;
        if (FSubjectTemplate.find('{') == std::string::npos) FSubject = FSubjectTemplate;
    }

    ~TKXRNatsPublisher() { Disconnect(); }
    TKXRNatsPublisher(const TKXRNatsPublisher&) = delete;
    TKXRNatsPublisher& operator=(const TKXRNatsPublisher&) = delete;

    bool Deliver(const std::uint8_t* AData, std::size_t ASize, const TKXRLogMessage& AMessage) {
        const std::string& subject = SubjectOf(AMessage);
        // Names put in for {app} and {session} can make it too long.
        if (subject.size() > MaxSubjectBytes) {
            FOwner.KeepLastError(LongSubjectText(subject));
            FOwner.AddDropped(1);
            return false;
        }
        if (!Ready()) {
            FOwner.AddDropped(1);
            return false;
        }
        return FJetStream ? PublishToStream(subject, AData, ASize) : Publish(subject, AData, ASize);
    }

    // Acknowledgements are awaited once nothing more waits in the buffer, so that the server
    // works on one batch while the next is published (and once too many are outstanding, see
    // PublishToStream).
    void RoundDone() {
        if (!FJetStream) {
            if (FUnconfirmed > 0) Confirm();
            return;
        }
        std::int32_t waiting = 0;
        if (Unacknowledged() >= MaxUnacknowledged || !FOwner.Buffer().GetUsedSlots(waiting) ||
            waiting == 0)
            AwaitAcks();
    }

    // A flush and the stop wait until the server has what was handed over (up to the time limit).
    void Settle() {
        if (FJetStream)
            AwaitAcks();
        else if (FUnconfirmed > 0)
            Confirm();
    }

    // Plain publishing is at most once: what the client library took may still be lost with
    // the connection (in its buffers or the sockets'). A message counts as delivered once the
    // server has answered a ping sent after it; what was published before a failed ping
    // counts as dropped, although some of it may have arrived.
    void Confirm() {
        const std::uint64_t count = std::exchange(FUnconfirmed, 0);
        natsStatus s = natsConnection_Status(FConnection) == NATS_CONN_STATUS_CONNECTED
                           ? natsConnection_FlushTimeout(FConnection, FLimit.count())
                           : NATS_CONNECTION_CLOSED;
        // A ping answered on a new connection says nothing of what the old one lost.
        if (s == NATS_OK && Reconnects() != FBatchReconnects) s = NATS_CONNECTION_DISCONNECTED;
        if (s == NATS_OK) {
            FOwner.AddDelivered(count);
            return;
        }
        FOwner.KeepLastError("The connection was lost before the server confirmed " +
                            std::to_string(count) + " messages (" + StatusText(s, FConnection) +
                            ")");
        FOwner.AddDropped(count);
    }

private:
    const std::string& SubjectOf(const TKXRLogMessage& m) {
        if (!FSubject.empty() &&
            (FSubjectTemplate.find('{') == std::string::npos ||
             (m.AppName() == FSubjectApp && m.SessionName() == FSubjectSession)))
            return FSubject;
        FSubjectApp = m.AppName();
        FSubjectSession = m.SessionName();
        FSubject =
            ReplaceAll(ReplaceAll(FSubjectTemplate, AppPlaceholder, SubjectToken(FSubjectApp)),
                       SessionPlaceholder, SubjectToken(FSubjectSession));
        return FSubject;
    }

    bool Publish(const std::string& subject, const std::uint8_t* AData, std::size_t ASize) {
        const natsStatus s =
            natsConnection_Publish(FConnection, subject.c_str(), AData, static_cast<int>(ASize));
        if (s != NATS_OK) {
            FOwner.KeepLastError(StatusText(s, FConnection));
            FOwner.AddDropped(1);
            return false;
        }
        if (FUnconfirmed == 0) FBatchReconnects = Reconnects();
        // A load that never lets the buffer run empty is confirmed in batches.
        if (++FUnconfirmed >= MaxUnacknowledged) Confirm();
        return true;
    }

    bool PublishToStream(const std::string& subject, const std::uint8_t* AData, std::size_t ASize) {
        natsMsg* msg = nullptr;
        if (natsMsg_Create(&msg, subject.c_str(), nullptr, reinterpret_cast<const char*>(AData),
                           static_cast<int>(ASize)) != NATS_OK) {
            FOwner.AddDropped(1);
            return false;
        }
        const std::string id = FIdPrefix + std::to_string(++FSequence);
        natsMsgHeader_Set(msg, "Nats-Msg-Id", id.c_str());
        natsMsgHeader_Set(msg, "Nats-Expected-Stream", FStreamName.c_str());
        if (FRoundStart == Clock::time_point()) FRoundStart = Clock::now();
        PublishAsync(msg);
        // A load that never lets the buffer run empty never ends a round: the client library
        // would keep ever more messages waiting for their acknowledgement.
        if (Unacknowledged() >= MaxUnacknowledged) AwaitAcks();
        return true;
    }

    std::int64_t Unacknowledged() {
        std::lock_guard lock(FAckLock);
        return FOutstanding + static_cast<std::int64_t>(FRetry.size());
    }

    // Hands a message to the client library, which keeps it until its acknowledgement (or the
    // failure) reaches OnAck; a message it does not take waits for the next try.
    void PublishAsync(natsMsg* msg) {
        jsPubOptions options;
        jsPubOptions_Init(&options);
        options.MaxWait = AckWait();
        {
            std::lock_guard lock(FAckLock);
            ++FOutstanding;
        }
        if (js_PublishMsgAsync(FJetStream, &msg, &options) != NATS_OK) {
            std::lock_guard lock(FAckLock);
            --FOutstanding;
            FRetry.push_back(msg);
        }
    }

    static void OnAck(jsCtx*, natsMsg* msg, jsPubAck* ack, jsPubAckErr* error, void* closure) {
        auto* self = static_cast<TKXRNatsPublisher*>(closure);
        std::lock_guard lock(self->FAckLock);
        if (ack != nullptr) {
            self->FOwner.AddDelivered(1);
            natsMsg_Destroy(msg);
        } else {
            if (error != nullptr)
                self->FOwner.KeepLastError(error->ErrText != nullptr && *error->ErrText != '\0'
                                              ? std::string(error->ErrText)
                                              : std::string(natsStatus_GetText(error->Err)));
            self->FRetry.push_back(msg);
        }
        --self->FOutstanding;
        self->FAcked.notify_all();
    }

    // Each message of the round is acknowledged, or sent again until the time limit runs out,
    // counted from the start of the trouble (this round's start when all went well before);
    // once it has run out, a round only waits an acknowledgement's time to see whether the
    // server answers again. Duplicates from a resend are dropped by the server (message id).
    void AwaitAcks() {
        if (FRoundStart == Clock::time_point()) {
            // A refusal that came in just after an earlier round gave up still waits here.
            if (Unacknowledged() == 0) return;
            FRoundStart = Clock::now();
        }
        const auto roundStart = FRoundStart;
        FRoundStart = Clock::time_point();
        auto deadline = FTroubleSince.value_or(roundStart) + FLimit;
        if (deadline <= roundStart) deadline = roundStart + milliseconds(AckWait());
        std::vector<natsMsg*> again;
        for (;;) {
            {
                std::unique_lock lock(FAckLock);
                FAcked.wait_until(lock, deadline, [this] { return FOutstanding == 0; });
                again.swap(FRetry);
            }
            if (Clock::now() >= deadline) {
                // What the library still waits for is taken back and given up with the rest.
                natsMsgList pending{};
                std::lock_guard lock(FAckLock);
                if (js_PublishAsyncGetPendingList(&pending, FJetStream) == NATS_OK) {
                    FOutstanding -= pending.Count;
                    FOwner.AddDropped(static_cast<std::uint64_t>(pending.Count));
                    natsMsgList_Destroy(&pending);
                }
                again.insert(again.end(), FRetry.begin(), FRetry.end());
                FRetry.clear();
                FOwner.AddDropped(again.size());
                for (natsMsg* m : again) natsMsg_Destroy(m);
                if (!FTroubleSince) FTroubleSince = roundStart;
                return;
            }
            if (again.empty()) {
                std::lock_guard lock(FAckLock);
                if (FOutstanding == 0 && FRetry.empty()) {
                    FTroubleSince.reset();
                    return;
                }
                continue;
            }
            if (!FTroubleSince) FTroubleSince = roundStart;
            // A stream without a leader answers at once: give the cluster a moment.
            std::this_thread::sleep_until(std::min(deadline, Clock::now() + milliseconds(50)));
            if (!WaitConnected(deadline)) continue;
            for (natsMsg* m : again) PublishAsync(m);
            again.clear();
        }
    }

    std::uint64_t Reconnects() {
        std::uint64_t reconnects = 0;
        natsStatistics* stats = nullptr;
        if (natsStatistics_Create(&stats) == NATS_OK &&
            natsConnection_GetStats(FConnection, stats) == NATS_OK)
            natsStatistics_GetCounts(stats, nullptr, nullptr, nullptr, nullptr, &reconnects);
        natsStatistics_Destroy(stats);
        return reconnects;
    }

    static constexpr int ReconnectWait = 100;
    // Published messages whose acknowledgement (with a stream) or confirmation (without) has
    // not come yet, at most; the client library keeps the former until then.
    static constexpr std::int64_t MaxUnacknowledged = 4096;

    // How long an acknowledgement may take before the message is sent again: long enough for
    // a busy server, short enough that a message lost with a killed server is resent while
    // the time limit still allows several tries.
    std::int64_t AckWait() const {
        return std::clamp<std::int64_t>(FLimit.count() / 10, 250, 2000);
    }

    // A connection that can take the message now. The wait for one is bounded by the time
    // limit counted from the start of the trouble, so that a long outage drops messages at once.
    bool Ready() {
        // What was published on a connection that broke since is not confirmed by the next
        // ping on the new one.
        if (FUnconfirmed > 0 && FConnection != nullptr &&
            natsConnection_Status(FConnection) != NATS_CONN_STATUS_CONNECTED)
            Confirm();
        for (;;) {
            if (FConnection != nullptr &&
                natsConnection_Status(FConnection) == NATS_CONN_STATUS_CONNECTED) {
                // With a stream, the acknowledgements tell when the trouble is over.
                if (!FJetStream) FTroubleSince.reset();
                return EnsureStream();
            }
            // The trouble starts before the first connect, so that a connect that takes long
            // counts against the same time limit.
            if (!FTroubleSince) FTroubleSince = Clock::now();
            const auto deadline = *FTroubleSince + FLimit;
            if (FConnection == nullptr && Connect(deadline)) continue;
            if (Clock::now() >= deadline) {
                std::lock_guard lock(FAckLock);
                // An attempt that failed tells more than one still waiting for an answer.
                FOwner.KeepLastError(!FConnectError.empty() ? FConnectError
                                    : FConnection == nullptr && FAttempt
                                        ? std::string(NoAnswerText)
                                        : std::string(natsStatus_GetText(NATS_NO_SERVER)));
                return false;
            }
            std::this_thread::sleep_for(milliseconds(2));
        }
    }

    bool WaitConnected(Clock::time_point deadline) {
        for (;;) {
            if (natsConnection_Status(FConnection) == NATS_CONN_STATUS_CONNECTED) return true;
            if (Clock::now() >= deadline) return false;
            std::this_thread::sleep_for(milliseconds(2));
        }
    }

    // Makes the first connection, an attempt at most every ReconnectWait; the client library
    // then reconnects by itself. The first one is made here rather than by the library in the
    // background so that its failure (refused credentials, no server) can be told. It runs on
    // a thread of its own and is waited for until the deadline only: a server that takes the
    // connection and never greets holds an attempt for the connect timeout, which must hold
    // up neither the messages after the deadline nor the end of this thread. True once
    // connected.
    bool Connect(Clock::time_point deadline) {
        if (!FAttempt) {
            if (Clock::now() < FNextConnect) return false;
            FNextConnect = Clock::now() + milliseconds(ReconnectWait);
            FAttempt = std::make_shared<TConnectAttempt>();
            FAttempt->Owner = this;
            natsOptions* options = Options();
            if (options == nullptr) {
                FAttempt.reset();
                return false;
            }
            std::thread([attempt = FAttempt, options] {
                natsConnection* nc = nullptr;
                const natsStatus s = natsConnection_Connect(&nc, options);
                const std::string error = s == NATS_OK        ? std::string()
                                          : s == NATS_TIMEOUT ? std::string(NoAnswerText)
                                                              : NatsLastError();
                natsOptions_Destroy(options);
                std::unique_lock lock(attempt->Lock);
                if (attempt->Owner == nullptr) {
                    lock.unlock();
                    natsConnection_Destroy(nc);
                    return;
                }
                attempt->Connection = nc;
                attempt->Error = error;
                attempt->Finished = true;
                attempt->Done.notify_all();
            }).detach();
        }
        std::string text;
        {
            std::unique_lock lock(FAttempt->Lock);
            if (!FAttempt->Done.wait_until(lock, deadline, [this] { return FAttempt->Finished; }))
                return false;
            FConnection = FAttempt->Connection;
            text.swap(FAttempt->Error);
        }
        natsStatus s = FConnection != nullptr ? NATS_OK : NATS_NO_SERVER;
        if (s == NATS_OK && !FStreamName.empty()) {
            jsOptions js;
            jsOptions_Init(&js);
            js.Wait = FLimit.count();
            js.PublishAsync.AckHandler = &OnAck;
            js.PublishAsync.AckHandlerClosure = this;
            s = natsConnection_JetStream(&FJetStream, FConnection, &js);
            if (s != NATS_OK) text = NatsLastError();
        }
        if (s != NATS_OK) {
            {
                std::lock_guard lock(FAckLock);
                FConnectError = text;
            }
            FOwner.KeepLastError(text);
            Disconnect();
            return false;
        }
        return true;
    }

    // The options of a connection; null, with the error told, when they cannot be made.
    natsOptions* Options() {
        natsOptions* options = nullptr;
        natsStatus s = natsOptions_Create(&options);
        std::string text;
        if (s == NATS_OK) {
            text = SetNatsServers(options, FUrl, FPasswordFile);
            if (!text.empty()) s = NATS_ERR;
        }
        if (s == NATS_OK) s = natsOptions_SetMaxReconnect(options, -1);
        if (s == NATS_OK) s = natsOptions_SetReconnectWait(options, ReconnectWait);
        if (s == NATS_OK)
            s = natsOptions_SetTimeout(options, std::min<std::int64_t>(FLimit.count(), 2000));
        if (s == NATS_OK) s = natsOptions_SetWriteDeadline(options, FLimit.count());
        if (s == NATS_OK) s = natsOptions_SetErrorHandler(options, &OnAsyncError, FAttempt.get());
        if (s == NATS_OK && !FCredentials.empty())
            s = natsOptions_SetUserCredentialsFromFiles(options, FCredentials.c_str(), nullptr);
        if (s == NATS_OK && FTls) s = natsOptions_SetSecure(options, true);
        if (s == NATS_OK && !FCaFile.empty())
            s = natsOptions_LoadCATrustedCertificates(options, FCaFile.c_str());
        if (s == NATS_OK) return options;
        if (text.empty()) text = NatsLastError();
        natsOptions_Destroy(options);
        {
            std::lock_guard lock(FAckLock);
            FConnectError = text;
        }
        FOwner.KeepLastError(text);
        return nullptr;
    }

    // The closure is the attempt, which outlives its connection: an error may come while a
    // connection given up by an ended delivery is closed.
    static void OnAsyncError(natsConnection* nc, natsSubscription*, natsStatus s, void* closure) {
        auto* attempt = static_cast<TConnectAttempt*>(closure);
        const std::string text = StatusText(s, nc);
        std::lock_guard attemptLock(attempt->Lock);
        TKXRNatsPublisher* self = attempt->Owner;
        if (self == nullptr) return;
        std::lock_guard lock(self->FAckLock);
        self->FConnectError = text;
        self->FOwner.KeepLastError(text);
    }

    // The stream is made (one replica, file storage, the subject with each placeholder as a
    // wildcard) when it does not exist yet; a stream made beforehand is used as it is.
    bool EnsureStream() {
        if (!FJetStream || FStreamChecked) return true;
        jsStreamInfo* info = nullptr;
        jsErrCode code = static_cast<jsErrCode>(0);
        natsStatus s = js_GetStreamInfo(&info, FJetStream, FStreamName.c_str(), nullptr, &code);
        if (s == NATS_NOT_FOUND) {
            const std::string filter = ReplaceAll(ReplaceAll(FSubjectTemplate, AppPlaceholder, "*"),
                                                  SessionPlaceholder, "*");
            const char* subjects[] = {filter.c_str()};
            jsStreamConfig config;
            jsStreamConfig_Init(&config);
            config.Name = FStreamName.c_str();
            config.Subjects = subjects;
            config.SubjectsLen = 1;
            config.Storage = js_FileStorage;
            s = js_AddStream(&info, FJetStream, &config, nullptr, &code);
        }
        jsStreamInfo_Destroy(info);
        // Publishing goes on either way: the acknowledgements tell whether the stream takes them.
        if (s != NATS_OK) FOwner.KeepLastError(StatusText(s, FConnection));
        FStreamChecked = s == NATS_OK;
        return true;
    }

    void Disconnect() {
        FOwner.AddDropped(std::exchange(FUnconfirmed, 0));
        if (FJetStream != nullptr) {
            natsMsgList pending{};
            if (js_PublishAsyncGetPendingList(&pending, FJetStream) == NATS_OK) {
                FOwner.AddDropped(static_cast<std::uint64_t>(pending.Count));
                natsMsgList_Destroy(&pending);
            }
            jsCtx_Destroy(FJetStream);
            FJetStream = nullptr;
        }
        {
            std::lock_guard lock(FAckLock);
            FOwner.AddDropped(FRetry.size());
            for (natsMsg* m : FRetry) natsMsg_Destroy(m);
            FRetry.clear();
        }
        if (FConnection != nullptr) {
            natsConnection_Destroy(FConnection);
            FConnection = nullptr;
        }
        if (FAttempt) {
            // An attempt still running closes what it gets.
            std::lock_guard lock(FAttempt->Lock);
            FAttempt->Owner = nullptr;
        }
        FAttempt.reset();
    }

    TKXRNatsTransport& FOwner;
    const std::string FSubjectTemplate;
    const std::string FStreamName;
    const std::string FCredentials;
    const bool FTls;
    const std::string FCaFile;
    const UnicodeString FUrl;
    const std::string FPasswordFile;
    const milliseconds FLimit;

    natsConnection* FConnection = nullptr;
    jsCtx* FJetStream = nullptr;
    Clock::time_point FNextConnect;
    // The attempt to make the first connection, kept while its connection lives.
    std::shared_ptr<TConnectAttempt> FAttempt;
    // Since when the server has not taken messages as it should; unset while all goes well.
    std::optional<Clock::time_point> FTroubleSince;
    bool FStreamChecked = false;

    std::string FSubject;
    UnicodeString FSubjectApp;
    UnicodeString FSubjectSession;
    std::string FIdPrefix;
    std::uint64_t FSequence = 0;
    std::uint64_t FUnconfirmed = 0;     // published without a stream since the last confirmation
    std::uint64_t FBatchReconnects = 0; // the connection's reconnects when they were published

    // Acknowledgements and connection errors arrive on the client library's threads.
    std::mutex FAckLock;
    std::condition_variable FAcked;
    std::int64_t FOutstanding = 0;
    std::vector<natsMsg*> FRetry;
    Clock::time_point FRoundStart;
    std::string FConnectError; // why the server could not be reached, reported by the library
};

std::string WithoutUrlSecrets(std::string_view AText) {
    std::string out(AText);
    for (std::size_t scheme = out.find("://"); scheme != std::string::npos;
         scheme = out.find("://", scheme + 3)) {
        const std::size_t start = scheme + 3;
        const std::size_t end = out.find_first_of("/ ,;\t\r\n", start);
        const std::size_t at = out.rfind('@', end == std::string::npos ? std::string::npos : end);
        if (at != std::string::npos && at >= start && (end == std::string::npos || at < end))
            out.replace(start, at - start, "***");
    }
    return out;
}

std::vector<std::string> NatsServers(const UnicodeString& AUrl) {
    std::vector<std::string> servers;
    const std::string text = AUrl.ToUtf8();
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(',', start);
        if (end == std::string::npos) end = text.size();
        std::string item = text.substr(start, end - start);
        const auto first = item.find_first_not_of(" \t");
        const auto last = item.find_last_not_of(" \t");
        if (first != std::string::npos) servers.push_back(item.substr(first, last - first + 1));
        start = end + 1;
    }
    return servers;
}

namespace {

// The user part of a server URL ("user" or "user:password"): where it starts and ends, or
// npos when there is none.
std::pair<std::size_t, std::size_t> UserPart(const std::string& url) {
    const std::size_t scheme = url.find("://");
    const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t end = url.find('/', start);
    const std::size_t at = url.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at == std::string::npos || at < start) return {std::string::npos, std::string::npos};
    return {start, at};
}

} // namespace

std::string NatsPasswordFileProblem(const UnicodeString& AUrl) {
    std::string user;
    for (const std::string& server : NatsServers(AUrl)) {
        const auto [start, end] = UserPart(server);
        if (start == std::string::npos) continue;
        const std::string info = server.substr(start, end - start);
        if (info.find(':') != std::string::npos)
            return "the password is given in Url and in PasswordFile";
        if (!user.empty() && info != user) return "Url names more than one user";
        user = info;
    }
    if (user.empty()) return "PasswordFile needs the user in Url (nats://user@host:4222)";
    return {};
}

std::string SetNatsServers(natsOptions* AOptions, const UnicodeString& AUrl,
                           const std::string& APasswordFile) {
    std::vector<std::string> servers = NatsServers(AUrl);
    std::string user;
    if (!APasswordFile.empty()) {
        // The user goes with the password, since the library prefers what a URL holds.
        for (std::string& server : servers) {
            const auto [start, end] = UserPart(server);
            if (start == std::string::npos) continue;
            user = server.substr(start, end - start);
            server.erase(start, end + 1 - start);
        }
    }
    std::vector<const char*> list;
    for (const auto& server : servers) list.push_back(server.c_str());
    if (natsOptions_SetServers(AOptions, list.data(), static_cast<int>(list.size())) != NATS_OK)
        return NatsLastError();
    if (APasswordFile.empty()) return {};
    std::ifstream in(APasswordFile, std::ios::binary);
    std::string password;
    if (!in || !std::getline(in, password)) return "cannot read the password file " + APasswordFile;
    if (!password.empty() && password.back() == '\r') password.pop_back();
    const natsStatus s = natsOptions_SetUserInfo(AOptions, user.c_str(), password.c_str());
    // The library keeps its own copy.
    std::fill(password.begin(), password.end(), '\0');
    return s == NATS_OK ? std::string() : NatsLastError();
}

std::string NatsLastError() {
    natsStatus status = NATS_OK;
    const char* last = nats_GetLastError(&status);
    const std::string text = last != nullptr && *last != '\0' ? last : natsStatus_GetText(status);
    return WithoutUrlSecrets(WithoutSourcePosition(text));
}

TKXRNatsTransport::TKXRNatsTransport() = default;

TKXRNatsTransport::~TKXRNatsTransport() { StopSendThread(); }

UnicodeString TKXRNatsTransport::GetParameters() {
    return UnicodeString("Url=") + FUrl + u"\r\nSubject=" + FSubject + u"\r\nStream=" + FStream +
           u"\r\nCredentials=" + FCredentials + u"\r\nTls=" + (FTls ? u"true" : u"false") +
           u"\r\nCaFile=" + FCaFile + u"\r\nPasswordFile=" + FPasswordFile;
}

void TKXRNatsTransport::SetParameters(const UnicodeString& AValue) {
    TStringList lines;
    UnicodeString url, subject, tls;
    try {
        lines.SetText(AValue);
        url = lines.Values("Url").Trim();
        subject = lines.Values("Subject").Trim();
        tls = lines.Values("Tls");
    } catch (...) {
        throw EKXRLogException(FormatMessageText("Parameters %s are incorrect", {AValue}));
    }
    if (url.IsEmpty()) url = "nats://127.0.0.1:4222";
    if (NatsServers(url).empty())
        throw EKXRLogException(FormatMessageText("Parameters %s are incorrect", {AValue}));
    if (subject.IsEmpty()) subject = "vantrel.log";
    const std::string bare =
        ReplaceAll(ReplaceAll(subject.ToUtf8(), AppPlaceholder, "a"), SessionPlaceholder, "s");
    if (!IsPublishSubject(bare))
        throw EKXRLogException(FormatMessageText("Subject %s cannot be published to", {subject}));
    if (bare.size() > MaxSubjectBytes) throw EKXRLogException(LongSubjectText(subject.ToUtf8()));
    const std::optional<bool> secure = ParseBool(tls);
    if (!secure) throw EKXRLogException(FormatMessageText("Parameters %s are incorrect", {AValue}));
    const UnicodeString passwordFile = lines.Values("PasswordFile").Trim();
    if (!passwordFile.IsEmpty())
        if (const std::string problem = NatsPasswordFileProblem(url); !problem.empty())
            throw EKXRLogException(UnicodeString(problem));
    FUrl = url;
    FSubject = subject;
    FStream = lines.Values("Stream").Trim();
    FCredentials = lines.Values("Credentials").Trim();
    FTls = *secure;
    FCaFile = lines.Values("CaFile").Trim();
    FPasswordFile = passwordFile;
}

void TKXRNatsTransport::StartBytes() { FPublisher = std::make_unique<TKXRNatsPublisher>(*this); }

bool TKXRNatsTransport::DeliverBytes(const std::uint8_t* AData, std::size_t ASize,
                                     TKXRLogMessage& AMessage) {
    return FPublisher->Deliver(AData, ASize, AMessage);
}

void TKXRNatsTransport::FlushBytes() { FPublisher->RoundDone(); }

void TKXRNatsTransport::SettleBytes() { FPublisher->Settle(); }

void TKXRNatsTransport::EndBytes() { FPublisher.reset(); }

// The connection is the parent's: its threads do not exist here, and it is never used.
void TKXRNatsTransport::ForgetBytesAfterFork() { KeepForGood(std::move(FPublisher)); }

} // namespace vantrel
