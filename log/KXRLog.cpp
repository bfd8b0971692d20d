#include "log/KXRLog.h"

#include "log/core/KXRLogWMCopyTransport.h"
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

// The maker's design-time debug log is cleared once per process when it is running.
void ClearDesignTimeLog() {
    static const std::u16string text = u"KXR-DESIGNTIME-LOGCLEAR";
    COPYDATASTRUCT data;
    data.dwData = 0;
    data.cbData = static_cast<std::uint32_t>(text.size() * 2);
    data.lpData = text.data();
    SendCopyDataToWindowName("KXR-DESIGNTIME-WMCOPYDATA-LOG", data);
}

void StartUp() {
    // Once per process: after a shut-down the library stays closed.
    if (KXRLogManager) return;
    ClearDesignTimeLog();
    static const std::pair<std::uint32_t, const char*> levels[] = {
        {100, "Trace"}, {200, "Debug"}, {500, "Information"}, {1000, "Warning"},
        {5000, "Error"}, {10000, "Fatal"}, {0, "All"}, {4294967295u, "Off"}};
    for (std::size_t i = 0; i < 8; ++i) *BuiltInLevels[i] = new TKXRLogLevel(levels[i].first, levels[i].second);
    KXRLogManager = new TKXRLogManager();
    KXRLogManager->RegisterSessionClass(SessionClassOf<TKXRLogSession>());
    KXRLogManager->RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
    KXRLog = KXRLogManager->RootSession();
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
