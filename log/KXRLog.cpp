#include <vantrel/log/KXRLog.h>

#include "log/transports/KXRLogWMCopyTransport.h"
#ifdef VANTREL_HAVE_NATS
#include "log/transports/KXRLogNatsTransport.h"
#endif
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

TKXRLogLevel** const BuiltInLevels[] = {&KXRLogLevelTrace,   &KXRLogLevelDebug, &KXRLogLevelInformation,
                                        &KXRLogLevelWarning, &KXRLogLevelError, &KXRLogLevelFatal,
                                        &KXRLogLevelAll,     &KXRLogLevelOff};

// The maker's design-time debug log is cleared once per process when it is running. It runs
// before main, so a window that exists but does not answer holds the program up only briefly.
void ClearDesignTimeLog() {
    constexpr int TimeLimitMs = 200;
    static const std::u16string text = u"KXR-DESIGNTIME-LOGCLEAR";
    COPYDATASTRUCT data;
    data.dwData = 0;
    data.cbData = static_cast<std::uint32_t>(text.size() * 2);
    data.lpData = text.data();
    SendCopyDataToWindowName("KXR-DESIGNTIME-WMCOPYDATA-LOG", data, TimeLimitMs);
}

void StartUp() {
    ClearDesignTimeLog();
    static const std::pair<std::uint32_t, const char*> levels[] = {
        {100, "Trace"}, {200, "Debug"}, {500, "Information"}, {1000, "Warning"},
        {5000, "Error"}, {10000, "Fatal"}, {0, "All"}, {4294967295u, "Off"}};
    for (std::size_t i = 0; i < 8; ++i) *BuiltInLevels[i] = new TKXRLogLevel(levels[i].first, levels[i].second);
    KXRLogManager = new TKXRLogManager();
    KXRLogManager->RegisterSessionClass(SessionClassOf<TKXRLogSession>());
    KXRLogManager->RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
#ifdef VANTREL_HAVE_NATS
    KXRLogManager->RegisterTransportClass(TransportClassOf<TKXRNatsTransport>());
#endif
    KXRLog = KXRLogManager->RootSession();
}

void ShutDown() {
    for (auto* level : BuiltInLevels) {
        delete *level;
        *level = nullptr;
    }
    KXRLog = nullptr;
    delete KXRLogManager;
    KXRLogManager = nullptr;
}

} // namespace

detail::TKXRLogLibraryInit::TKXRLogLibraryInit() {
    if (InitCount++ == 0) StartUp();
}

detail::TKXRLogLibraryInit::~TKXRLogLibraryInit() {
    if (--InitCount == 0) ShutDown();
}

} // namespace vantrel
