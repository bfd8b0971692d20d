#pragma once
// The log manager: owns the sessions, knows the session and transport classes, creates
// sessions from connect strings and provides the root session.
#include <vector>

#include "log/core/KXRLogCustomSession.h"
#include "util/KXRObjectList.h"

namespace vantrel {

class TKXRLogSession;

/// The parts of a session connect string "name|session type|transport type|k=v;k=v".
struct TKXRConnectString {
    UnicodeString SessionName;
    UnicodeString SessionType;
    UnicodeString TransportType;
    std::vector<UnicodeString> Parameters;
};

/// The default connect string of the root session.
inline constexpr const char* KXRDefaultRootConnectString =
    "Root|kxr_general_session|kxr_wmcopydata_log|WindowClass=TKXRLogHelperWindow;WindowName=KXRLogHelper";

/// Owns sessions and the registries of session classes, transport classes and levels.
class TKXRLogManager {
public:
    /// A manager with empty lists; it registers nothing by itself.
    TKXRLogManager();
    /// Destroys the sessions from the last added to the first.
    ~TKXRLogManager();
    TKXRLogManager(const TKXRLogManager&) = delete;
    TKXRLogManager& operator=(const TKXRLogManager&) = delete;

    /// Registers a level object (null: nothing); raises when that object is registered already.
    void RegisterLogLevel(TKXRLogLevel* ALogLevel);
    /// Raises "Class %s is already registered" for a type name in use.
    void RegisterSessionClass(TKXRLogSessionClass ASessionClass);
    /// Raises "Transport %s is already registered" for a type name in use.
    void RegisterTransportClass(TKXRLogTransportClass ATransportClass);
    /// Name of the first registered level with this value; empty when none.
    UnicodeString GetLogLevelNameByValue(std::uint32_t AValue) const;
    /// Value of the first registered level with this name; 0 when none.
    std::uint32_t GetLogLevelValueByName(const UnicodeString& AName) const;

    /// Creates a session with a transport of its own from a connect string.
    TKXRLogCustomSession* AddSession(const UnicodeString& ASessionConnectString);
    /// Destroys the first session of that name; nothing when there is none.
    void DeleteSession(const UnicodeString& AName);
    /// The first session of that name, or null.
    TKXRLogCustomSession* GetSession(const UnicodeString& AName) const;
    /// The session "Root", created from the default connect string on first use.
    TKXRLogSession* RootSession();

    /// Rebuilds the sessions from an XML configuration file; false on any failure.
    bool LoadConfig(const UnicodeString& AFileName);
    /// Saves the sessions to an XML configuration file; false on any failure.
    bool SaveConfig(const UnicodeString& AFileName);

    /// Splits a connect string; raises "Error parsing "%s" connect string".
    static TKXRConnectString ParseConnectString(const UnicodeString& AConnectString);
    TKXRLogSessionClass FindSessionClass(const UnicodeString& AName) const;
    TKXRLogTransportClass FindTransportClass(const UnicodeString& AName) const;

    const TKXRObjectList<TKXRLogCustomSession>& Sessions() const { return FSessionList; }
    const TKXRObjectList<IKXRLogTransport>& Transports() const { return FTransportList; }

private:
    int IndexOfSession(const UnicodeString& AName) const;

    TKXRObjectList<TKXRLogCustomSession> FSessionList;
    TKXRObjectList<IKXRLogTransport> FTransportList;
    TKXRObjectList<const TKXRLogSessionClassInfo> FSessionClasses;
    TKXRObjectList<const TKXRLogTransportClassInfo> FTransportClasses;
    TKXRObjectList<TKXRLogLevel> FLogLevelList;
};

} // namespace vantrel
