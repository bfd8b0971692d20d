/*
 * Connects to NATS and hands each received message's bytes to a handler, either from a plain
 * subscription or from an ordered JetStream consumer replaying a stream; it also parses --since
 * and names a source for display. TNatsSourceState holds every client handle with the handler and
 * notice callbacks, and it is the closure of all client callbacks, so it must outlive the
 * subscription. Its destructor unsubscribes, closes the connection and waits for the completion
 * callback before destroying the handles, so no handler call runs once the state is gone.
 */
#include "tools/receiver/NatsSource.h"

#include <nats/nats.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <vector>

#include "log/transports/NatsClient.h"

namespace vantrel::receiver {

struct TNatsSourceState {
    TNatsSource::THandler Handler;
    TNatsSource::TNotice Notice;
    natsOptions* Options = nullptr;
    natsConnection* Connection = nullptr;
    jsCtx* JetStream = nullptr;
    natsSubscription* Subscription = nullptr;
    // Set by the client once the subscription is closed and its handler's last call returned.
    std::mutex Lock;
    std::condition_variable Completed;
    bool Complete = false;
    bool AwaitComplete = false; // the completion is reported

    ~TNatsSourceState() {
        if (Subscription != nullptr) {
            // Without a server, deleting a stream's consumer would wait for the request's whole
            // time limit; the server forgets an ordered consumer by itself.
            if (natsConnection_Status(Connection) == NATS_CONN_STATUS_CONNECTED)
                natsSubscription_Unsubscribe(Subscription);
            // Closing the connection closes the subscription when unsubscribing did not.
            natsConnection_Close(Connection);
            // The handler may be running still on the client's thread: its last call has
            // returned when the subscription completes.
            std::unique_lock lock(Lock);
            // Waits only when the completion callback was registered; otherwise Complete would
            // never be set and the wait would never end.
            Completed.wait(lock, [this] { return Complete || !AwaitComplete; });
        }
        // Handles are destroyed in the reverse order of their creation: subscription, JetStream
        // context, connection, options.
        natsSubscription_Destroy(Subscription);
        jsCtx_Destroy(JetStream);
        natsConnection_Destroy(Connection);
        natsOptions_Destroy(Options);
    }
};

namespace {

// A failed call throws, so the constructor stops at the first failure and FState's destructor
// releases what was created up to then.
void Check(natsStatus s, const std::string& what) {
    if (s != NATS_OK) throw ENatsSourceError(what + ": " + NatsLastError());
}

// Runs on the client's thread; the message is destroyed as soon as the handler returns, so the
// handler must copy any bytes it keeps.
void OnMessage(natsConnection*, natsSubscription*, natsMsg* msg, void* closure) {
    auto* state = static_cast<TNatsSourceState*>(closure);
    state->Handler(natsMsg_GetData(msg), static_cast<std::size_t>(natsMsg_GetDataLength(msg)));
    natsMsg_Destroy(msg);
}

// Complete is set under the lock before notifying, so the destructor's wait predicate cannot miss
// the change.
void OnComplete(void* closure) {
    auto* state = static_cast<TNatsSourceState*>(closure);
    {
        std::lock_guard lock(state->Lock);
        state->Complete = true;
    }
    state->Completed.notify_all();
}

// Has the subscription tell when its handler has returned for the last time.
void AwaitCompletion(TNatsSourceState& st, const std::string& what) {
    Check(natsSubscription_SetOnCompleteCB(st.Subscription, &OnComplete, &st), what);
    st.AwaitComplete = true;
}

// A connection that has been closed, as in the destructor, is not reported as lost.
void OnDisconnected(natsConnection* nc, void* closure) {
    if (natsConnection_IsClosed(nc)) return;
    static_cast<TNatsSourceState*>(closure)->Notice("lost the NATS server; reconnecting");
}

void OnReconnected(natsConnection* nc, void* closure) {
    // The connected URL is shown with its secrets removed.
    char url[256] = "";
    natsConnection_GetConnectedUrl(nc, url, sizeof url);
    static_cast<TNatsSourceState*>(closure)->Notice("reconnected to " + WithoutUrlSecrets(url));
}

void OnError(natsConnection*, natsSubscription* sub, natsStatus s, void* closure) {
    std::string what = natsStatus_GetText(s);
    // For a slow consumer the notice gives the subscription's running count of dropped messages
    // instead of the bare status text.
    if (s == NATS_SLOW_CONSUMER && sub != nullptr) {
        int64_t dropped = 0;
        natsSubscription_GetDropped(sub, &dropped);
        what = "messages dropped by the NATS client (output too slow): " + std::to_string(dropped) +
               " so far";
    }
    static_cast<TNatsSourceState*>(closure)->Notice(what);
}

} // namespace

TNatsSource::TNatsSource(const TNatsSourceOptions& options, THandler handler, TNotice onNotice)
    : FState(std::make_unique<TNatsSourceState>()) {
    TNatsSourceState& st = *FState;
    st.Handler = std::move(handler);
    st.Notice = std::move(onNotice);
    // Every setup failure carries this prefix, with the URL's secrets removed.
    const std::string where = "cannot connect to NATS at " + WithoutUrlSecrets(options.Url);
    Check(natsOptions_Create(&st.Options), where);
    if (const std::string why = SetNatsServers(st.Options, options.Url, options.PasswordFile);
        !why.empty())
        throw ENatsSourceError(where + ": " + why);
    // -1 retries the reconnection without end, every 250 ms.
    Check(natsOptions_SetMaxReconnect(st.Options, -1), where);
    Check(natsOptions_SetReconnectWait(st.Options, 250), where);
    Check(natsOptions_SetDisconnectedCB(st.Options, &OnDisconnected, &st), where);
    Check(natsOptions_SetReconnectedCB(st.Options, &OnReconnected, &st), where);
    Check(natsOptions_SetErrorHandler(st.Options, &OnError, &st), where);
    if (!options.Credentials.empty())
        Check(natsOptions_SetUserCredentialsFromFiles(st.Options, options.Credentials.c_str(),
                                                      nullptr),
              "cannot use the credentials file " + options.Credentials);
    if (options.Tls) Check(natsOptions_SetSecure(st.Options, true), where);
    if (!options.CaFile.empty())
        Check(natsOptions_LoadCATrustedCertificates(st.Options, options.CaFile.c_str()),
              "cannot read the certificates in " + options.CaFile);
    Check(natsConnection_Connect(&st.Connection, st.Options), where);

    // With neither subject nor stream the subject is vantrel.>; with a stream and no subject it
    // stays empty, meaning every subject of the stream.
    const std::string subject = options.Subject.empty() && options.Stream.empty()
                                    ? std::string("vantrel.>")
                                    : options.Subject;
    const std::string subscribe =
        "cannot subscribe to " + (subject.empty() ? "stream " + options.Stream : subject);
    if (options.Stream.empty()) {
        Check(natsConnection_Subscribe(&st.Subscription, st.Connection, subject.c_str(), &OnMessage,
                                       &st),
              subscribe);
        // Completion is registered straight after subscribing, before anything else can throw, so
        // the destructor waits for the last handler call.
        AwaitCompletion(st, subscribe);
        // A receiver that takes them slowly holds many messages rather than losing them at once.
        Check(natsSubscription_SetPendingLimits(st.Subscription, 1000000, 1024 * 1024 * 1024),
              subscribe);
    } else {
        Check(natsConnection_JetStream(&st.JetStream, st.Connection, nullptr), subscribe);
        jsSubOptions sub;
        jsSubOptions_Init(&sub);
        sub.Stream = options.Stream.c_str();
        sub.Ordered = true;
        // With --since, delivery starts at the parsed time in nanoseconds since the epoch; without
        // it the whole stream is replayed.
        if (options.SinceNs) {
            sub.Config.DeliverPolicy = js_DeliverByStartTime;
            sub.Config.OptStartTime = *options.SinceNs;
        } else {
            sub.Config.DeliverPolicy = js_DeliverAll;
        }
        jsErrCode code = static_cast<jsErrCode>(0);
        // Without a subject, the consumer takes every subject of the stream: the server takes
        // ">" as no filter, while the stream's own subjects need not lie under the default.
        const natsStatus s =
            js_Subscribe(&st.Subscription, st.JetStream, subject.empty() ? ">" : subject.c_str(),
                         &OnMessage, &st, nullptr, &sub, &code);
        Check(s, "cannot read stream " + options.Stream);
        AwaitCompletion(st, subscribe);
    }
    // Flush waits for the server to take the subscription before reading is announced.
    Check(natsConnection_Flush(st.Connection), subscribe);
    st.Notice("reading " +
              (options.Stream.empty()
                   ? subject
                   : "stream " + options.Stream + " (" +
                         (subject.empty() ? std::string("all its subjects") : subject) + ")") +
              " from " + WithoutUrlSecrets(options.Url));
}

TNatsSource::~TNatsSource() = default;

// For stream LOGS and no subject the name is the URL followed by "stream LOGS"; without a stream
// it is the URL followed by the subject, or vantrel.> when there is none.
std::string NatsSourceName(const TNatsSourceOptions& options) {
    std::string name = WithoutUrlSecrets(options.Url) + " ";
    if (options.Stream.empty())
        return name + (options.Subject.empty() ? std::string("vantrel.>") : options.Subject);
    name += "stream " + options.Stream;
    return options.Subject.empty() ? name : name + " " + options.Subject;
}

// Gives nanoseconds since the epoch. At most 9 digits followed by s, m, h or d is a span back from
// nowNs, so "15m" gives nowNs - 15 * 60 * 1000000000 = nowNs - 900000000000. The digit limit keeps
// stoll from throwing. Any other text is read as a date and time.
std::optional<std::int64_t> ParseSince(std::string_view text, std::int64_t nowNs) {
    constexpr std::int64_t Second = 1000000000;
    if (text.empty()) return std::nullopt;
    // A span back from now.
    const char unit = text.back();
    const std::string_view digits = text.substr(0, text.size() - 1);
    if (!digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos &&
        digits.size() <= 9) {
        const std::int64_t n = std::stoll(std::string(digits));
        const std::int64_t scale = unit == 's'   ? 1
                                   : unit == 'm' ? 60
                                   : unit == 'h' ? 3600
                                   : unit == 'd' ? 86400
                                                 : 0;
        if (scale != 0) return nowNs - n * scale * Second;
    }
    // A date and time.
    std::string s(text);
    const bool utc = !s.empty() && (s.back() == 'Z' || s.back() == 'z');
    if (utc) s.pop_back();
    // A "T" between date and time (YYYY-MM-DDTHH:MM) becomes a space, so the same formats match
    // it.
    if (s.size() > 10 && (s[10] == 'T' || s[10] == 't')) s[10] = ' ';
    // Formats are tried longest first and must use up the whole string; a date alone means
    // midnight, since tm starts zeroed.
    for (const char* format : {"%Y-%m-%d %H:%M:%S", "%Y-%m-%d %H:%M", "%Y-%m-%d"}) {
        std::tm tm{};
        const char* end = ::strptime(s.c_str(), format, &tm);
        if (end == nullptr || *end != '\0') continue;
        // -1 lets mktime decide whether daylight saving applies to the local time.
        tm.tm_isdst = -1;
        const std::time_t t = utc ? ::timegm(&tm) : std::mktime(&tm);
        if (t == static_cast<std::time_t>(-1)) return std::nullopt;
        return static_cast<std::int64_t>(t) * Second;
    }
    return std::nullopt;
}

// The password file is checked against the URL first; then --since is parsed against the system
// clock, setting options.SinceNs, or the usage error quotes the text that failed.
std::string CheckNatsArguments(TNatsSourceOptions& options, const std::string& since) {
    if (!options.PasswordFile.empty())
        if (std::string problem = NatsPasswordFileProblem(options.Url); !problem.empty())
            return problem;
    if (since.empty()) return {};
    options.SinceNs = ParseSince(since, std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::system_clock::now().time_since_epoch())
                                            .count());
    if (!options.SinceNs)
        return "--since needs a span (15m, 2h) or a date and time, not '" + since + "'";
    return {};
}

} // namespace vantrel::receiver
