#include <vantrel/log/KXRLog.h>

#include <cstdio>
#include <cstdlib>

#include <vantrel/log/transports/KXRLogFanOutTransport.h>
#include <vantrel/log/transports/KXRLogFileTransport.h>
#include <vantrel/log/transports/KXRLogStderrTransport.h>
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>
#ifdef VANTREL_HAVE_NATS
#include "log/transports/NatsClient.h"
#endif
#include "log/core/KXRTransportClasses.h"
#include "platform/winmsg/WinMsg.h"

namespace vantrel {

TKXRLogManager* KXRLogManager = nullptr;
TKXRLogSession* KXRLog = nullptr;

TKXRLogLevel* KXRLogLevelTrace = nullptr;
TKXRLogLevel* KXRLogLevelDebug = nullptr;
TKXRLogLevel* KXRLogLevelInformation = nullptr;
TKXRLogLevel* KXRLogLevelWarning = nullptr;
TKXRLogLevel* KXRLogLevelError = nullptr;
TKXRLogLevel* KXRLogLevelFatal = nullptr;
TKXRLogLevel* KXRLogLevelAll = nullptr;
TKXRLogLevel* KXRLogLevelOff = nullptr;

namespace {

int InitCount = 0;

TKXRLogLevel** const BuiltInLevels[] = {
    &KXRLogLevelTrace, &KXRLogLevelDebug, &KXRLogLevelInformation, &KXRLogLevelWarning,
    &KXRLogLevelError, &KXRLogLevelFatal, &KXRLogLevelAll,         &KXRLogLevelOff};

// The system's start-up begins by clearing the maker's design-time debug log, once per process,
// when its window is running; consoles and tools of the maker rely on it. It runs before main,
// so a window that exists but does not answer holds the program up only briefly.
void ClearDesignTimeLog() {
    constexpr int TimeLimitMs = 200;
    static const std::u16string text = u"KXR-DESIGNTIME-LOGCLEAR";
    COPYDATASTRUCT data;
    data.dwData = 0;
    data.cbData = static_cast<std::uint32_t>(text.size() * 2);
    data.lpData = text.data();
    SendCopyDataToWindowName("KXR-DESIGNTIME-WMCOPYDATA-LOG", data, TimeLimitMs);
}

// A crash is reported through KXRLog, unless its delivery thread is the one that crashed.
TKXRLogCustomTransport* ReportCrash(const char* ACause, std::uint32_t ACrashedThread) {
    TKXRLogSession* root = KXRLog;
    if (root == nullptr) return nullptr;
    auto* transport = dynamic_cast<TKXRLogCustomTransport*>(root->Transport());
    if (transport != nullptr && transport->DeliveryThreadId() == ACrashedThread) return nullptr;
    try {
        root->SendFatal(UnicodeString("The process ends: ") + UnicodeString(ACause));
    } catch (...) {
        // Whatever failed, the queued messages still go.
    }
    return transport;
}

// The session that VANTREL_CONNECT names, when it is set: it takes the default session's place
// without a rebuild. A value that cannot be used is reported on stderr (without the secrets of
// a server address) and the default session stays.
TKXRLogSession* SessionFromEnvironment() {
    const char* value = std::getenv("VANTREL_CONNECT");
    if (value == nullptr || *value == '\0') return nullptr;
    std::string why;
    try {
        TKXRLogCustomSession* session = KXRLogManager->AddSession(UnicodeString(value));
        if (auto* general = dynamic_cast<TKXRLogSession*>(session)) return general;
        why = "its session type is not a general session";
        KXRLogManager->DeleteSession(session->Name());
    } catch (const std::exception& e) {
        why = e.what();
    }
#ifdef VANTREL_HAVE_NATS
    why = WithoutUrlSecrets(why);
#endif
    // Parameter lines read back as they were given: separated by ";".
    for (std::size_t at = why.find("\r\n"); at != std::string::npos; at = why.find("\r\n", at))
        why.replace(at, 2, ";");
    std::fprintf(stderr, "vantrel: VANTREL_CONNECT is not used: %s; the default session stays\n",
                 why.c_str());
    return nullptr;
}

void StartUp() {
    // Once per process: after a shut-down the library stays closed.
    if (KXRLogManager) return;
    ClearDesignTimeLog();
    static_assert(std::size(KXRBuiltInLevels) == std::size(BuiltInLevels));
    for (std::size_t i = 0; i < std::size(BuiltInLevels); ++i)
        *BuiltInLevels[i] = new TKXRLogLevel(KXRBuiltInLevels[i].Value, KXRBuiltInLevels[i].Name);
    KXRLogManager = new TKXRLogManager();
    KXRLogManager->RegisterSessionClass(SessionClassOf<TKXRLogSession>());
    KXRLogManager->RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
    KXRLogManager->RegisterTransportClass(TransportClassOf<TKXRFileTransport>());
    KXRLogManager->RegisterTransportClass(TransportClassOf<TKXRFanOutTransport>());
    KXRLogManager->RegisterTransportClass(TransportClassOf<TKXRStderrTransport>());
#ifdef VANTREL_HAVE_NATS
    KXRLogManager->RegisterTransportClass(TransportClassOf<TKXRNatsTransport>());
#endif
    detail::SetTransportClassFinder(
        [](const UnicodeString& AName) { return KXRLogManager->FindTransportClass(AName); });
    KXRLog = SessionFromEnvironment();
    if (KXRLog == nullptr) KXRLog = KXRLogManager->RootSession();
    detail::SetCrashReport(ReportCrash);
    // The thread that starts the library, the main thread as a rule, even if it never logs.
    detail::ProvideSignalStack();
}

// Other threads may still log while the process ends, through KXRLog, a session they kept or
// a level: those objects stay (reachable, never freed); only delivery ends.
void ShutDown() { KXRLogManager->Close(); }

} // namespace

detail::TKXRLogLibraryInit::TKXRLogLibraryInit() {
    if (InitCount++ == 0) StartUp();
}

detail::TKXRLogLibraryInit::~TKXRLogLibraryInit() {
    if (--InitCount == 0) ShutDown();
}

} // namespace vantrel
