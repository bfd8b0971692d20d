#pragma once
// Session and transport classes for manager tests: they record their destruction, and one
// transport refuses every parameter text.
#include <string>
#include <vector>

#include <vantrel/log/KXRLogManager.h>
#include <vantrel/log/session/KXRLogSession.h>

namespace vantrel::test {

/// "session <name>" and "transport <parameters>" in the order the objects were destroyed.
inline std::vector<std::string> DestroyedObjects;

/// Keeps its parameter text as given and never delivers.
class RecordingTransport : public IKXRLogTransport {
public:
    ~RecordingTransport() override {
        DestroyedObjects.push_back("transport " + FParameters.ToUtf8());
    }
    static UnicodeString ClassName() { return "recording_transport"; }
    UnicodeString GetName() override { return ClassName(); }
    void SetActive(bool AValue) override { FActive = AValue; }
    bool GetActive() override { return FActive; }
    UnicodeString GetParameters() override { return FParameters; }
    void SetParameters(const UnicodeString& AValue) override { FParameters = AValue; }
    bool SendMsg(std::unique_ptr<TKXRLogMessage>&) override { return false; }
    TKXRTransportCounts Counts() override { return {}; }

private:
    bool FActive = false;
    UnicodeString FParameters;
};

/// Raises "Parameters refused" for every parameter text.
class RefusingTransport : public RecordingTransport {
public:
    static UnicodeString ClassName() { return "refusing_transport"; }
    UnicodeString GetName() override { return ClassName(); }
    void SetParameters(const UnicodeString&) override {
        throw EKXRLogException("Parameters refused");
    }
};

/// A general session that records its destruction.
class RecordingSession : public TKXRLogSession {
public:
    using TKXRLogSession::TKXRLogSession;
    ~RecordingSession() override { DestroyedObjects.push_back("session " + Name().ToUtf8()); }
    static UnicodeString ClassName() { return "recording_session"; }
    UnicodeString GetName() const override { return ClassName(); }
};

/// A session class that is not a general session.
class ForeignSession : public TKXRLogCustomSession {
public:
    using TKXRLogCustomSession::TKXRLogCustomSession;
    static UnicodeString ClassName() { return "foreign_session"; }
    UnicodeString GetName() const override { return ClassName(); }
};

} // namespace vantrel::test
