#pragma once
// The log manager: owns the sessions, knows the session and transport classes, creates
// sessions from connect strings and provides the root session.
#include <vector>

#include <vantrel/log/core/KXRLogCustomSession.h>
#include <vantrel/log/core/KXRLogWire.h>
#include <vantrel/util/KXRObjectList.h>

namespace vantrel {

class TKXRLogSession;

/// The default connect string of the root session: the default window.
inline constexpr auto KXRDefaultRootConnectStringText =
    JoinLiterals("Root|kxr_general_session|kxr_wmcopydata_log|WindowClass=", KXRDefaultWindowClass,
                 ";WindowName=", KXRDefaultWindowName);
inline constexpr const char* KXRDefaultRootConnectString = KXRDefaultRootConnectStringText.data();

/// Owns sessions and the registries of session classes, transport classes and levels.
/// Threads: the manager's own operations belong to one thread at a time (no lock); logging
/// through its sessions, Flush and Close may happen on any thread.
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

    /// Creates a session with a transport of its own from a connect string
    /// "name|session type|transport type|k=v;k=v"; raises EKXRLogException when the text has
    /// fewer than four fields or names an unregistered type.
    TKXRLogCustomSession* AddSession(const UnicodeString& ASessionConnectString);
    /// Destroys the first session of that name; nothing when there is none. When it is the
    /// session KXRLog refers to, KXRLog moves on to RootSession().
    void DeleteSession(const UnicodeString& AName);
    /// The first session of that name, or null.
    TKXRLogCustomSession* GetSession(const UnicodeString& AName) const;
    /// The first general session named "Root", created from the default connect string when
    /// there is none.
    TKXRLogSession* RootSession();

    /// Replaces the sessions with those of an XML configuration file; false on any failure,
    /// keeping the sessions read before it. On the global manager KXRLog then refers to
    /// RootSession(), whether the load succeeded or not.
    bool LoadConfig(const UnicodeString& AFileName);
    /// Writes the sessions to an XML configuration file; false on any failure.
    bool SaveConfig(const UnicodeString& AFileName);
    /// Shut-down while other threads may still log: delivers what every session queued and
    /// closes their transports, the last added first, and those of sessions added later. The
    /// sessions stay valid objects that drop what they are given.
    void Close();

    /// The sessions, in the order they were added.
    const TKXRObjectList<TKXRLogCustomSession>& Sessions() const { return FSessionList; }
    /// The transports of the sessions, in creation order.
    const TKXRObjectList<IKXRLogTransport>& Transports() const { return FTransportList; }
    /// The transport class registered under the type name; null when there is none.
    TKXRLogTransportClass FindTransportClass(const UnicodeString& AName) const;

private:
    struct TConnectString {
        UnicodeString SessionName;
        UnicodeString SessionType;
        UnicodeString TransportType;
        std::vector<UnicodeString> Parameters;
        bool SourceLocation = false; ///< "SourceLocation=true" in the fifth field
    };
    static TConnectString ParseConnectString(const UnicodeString& AConnectString);
    TKXRLogSessionClass FindSessionClass(const UnicodeString& AName) const;
    int IndexOfSession(const UnicodeString& AName) const;

    TKXRObjectList<TKXRLogCustomSession> FSessionList;
    TKXRObjectList<IKXRLogTransport> FTransportList;
    TKXRObjectList<const TKXRLogSessionClassInfo> FSessionClasses;
    TKXRObjectList<const TKXRLogTransportClassInfo> FTransportClasses;
    TKXRObjectList<TKXRLogLevel> FLogLevelList;
    bool FClosed = false;
};

} // namespace vantrel
