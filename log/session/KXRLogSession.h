#pragma once
// The general session: the typed logging operations, family by family. Each operation
// without ALogLevel sends at the session's DefaultLogLevel of the moment.
#include "log/core/KXRLogCustomSession.h"

namespace vantrel {

/// The general session ("kxr_general_session").
class TKXRLogSession : public TKXRLogCustomSession {
public:
    using TKXRLogCustomSession::TKXRLogCustomSession;

    /// "kxr_general_session".
    static UnicodeString ClassName() { return "kxr_general_session"; }
    UnicodeString GetName() const override { return ClassName(); }

    // ---- scalar values and watches (KXRLogSessionScalars.cpp) ----
    void SendString(const TKXRLogLevel* ALogLevel, const UnicodeString& AName, const UnicodeString& AValue);
    void SendString(const UnicodeString& AName, const UnicodeString& AValue);

    // ---- severity, comments, separators and console commands (KXRLogSessionSeverity.cpp) ----

    // ---- flow tracing, time marks and counters (KXRLogSessionFlow.cpp) ----

    // ---- conditional sends (KXRLogSessionConditional.cpp) ----

    // ---- text, source code, HTML, SQL, string lists and binary data (KXRLogSessionDocuments.cpp) ----

    // ---- exceptions and operating-system errors (KXRLogSessionExceptions.cpp) ----

    // ---- images and screenshots (KXRLogSessionImages.cpp) ----

    // ---- system information and heap status (KXRLogSessionSystem.cpp) ----

    // ---- window details and window messages (KXRLogSessionWindows.cpp) ----

    // ---- objects, properties and components (KXRLogSessionObjects.cpp) ----
};

} // namespace vantrel
