/*
 * Tests TKXRLogManager on its own: connect-string parsing, lookup and deletion by name, the root
 * session, the order of destruction, and the class and level registries. Every test gets a manager
 * with three session classes and three transport classes registered. The recording classes from
 * the support header append to the shared DestroyedObjects list when destroyed. SetUp clears that
 * list, so each test sees only its own destructions and their order. A connect string holds a
 * name, a session type, a transport type, ';'-separated parameters and an optional fifth field for
 * source location, separated by '|'.
 */
#include <gtest/gtest.h>

#include <vantrel/log/KXRLogManager.h>
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>
#include "support/RecordingLogClasses.h"
#include "support/Raises.h"

using namespace vantrel;
using test::DestroyedObjects;

namespace {

class LogManager : public testing::Test {
protected:
    void SetUp() override {
        DestroyedObjects.clear();
        Manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>());
        Manager.RegisterSessionClass(SessionClassOf<test::RecordingSession>());
        Manager.RegisterSessionClass(SessionClassOf<test::ForeignSession>());
        Manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
        Manager.RegisterTransportClass(TransportClassOf<test::RecordingTransport>());
        Manager.RegisterTransportClass(TransportClassOf<test::RefusingTransport>());
    }

    // The message of the EKXRLogException that AddSession raises; empty when it succeeds.
    std::string AddSessionError(const UnicodeString& connectString) {
        // RaisedMessage gives "(nothing raised)" when no exception is thrown; that becomes empty
        // text so it compares equal to a table case with no error.
        const std::string raised =
            test::RaisedMessage<EKXRLogException>([&] { Manager.AddSession(connectString); });
        return raised == "(nothing raised)" ? std::string() : raised;
    }

    TKXRLogManager Manager;
};

struct ConnectCase {
    // The defaults let an error case list only its string and its message.
    const char* ConnectString;
    const char* Error; // null: the session is created
    const char* SessionName = "";
    const char* WindowClass = "";
    const char* WindowName = "";
    bool SourceLocation = false;
};

// Name and values keep their spaces (" A ", " C "), and a repeated WindowClass keeps its first
// value. The fifth field takes key=value pairs; it does not set WindowClass, and SourceLocation
// must be "true" or "false". Fewer than four fields, or an empty fourth field at the end, fails to
// parse, while an empty fourth field followed by "|" is accepted. Type names match exactly, with
// case and trailing spaces counting. The session type is checked before the transport type.
const ConnectCase ConnectCases[] = {
    {"A|kxr_general_session|kxr_wmcopydata_log|WindowClass=C;WindowName=N", nullptr, "A", "C", "N"},
    {"A|kxr_general_session|kxr_wmcopydata_log||", nullptr, "A", "", ""},
    {"A|kxr_general_session|kxr_wmcopydata_log|WindowName=N|WindowClass=C", nullptr, "A", "", "N"},
    {"|kxr_general_session|kxr_wmcopydata_log|WindowClass=C", nullptr, "", "C", ""},
    {" A |kxr_general_session|kxr_wmcopydata_log|WindowClass= C ;WindowName=N ", nullptr, " A ",
     " C ", "N "},
    {"A|kxr_general_session|kxr_wmcopydata_log|WindowClass=C;WindowClass=D", nullptr, "A", "C", ""},
    {"A|kxr_general_session|kxr_wmcopydata_log|WindowClass=C|SourceLocation=true", nullptr, "A",
     "C", "", true},
    {"A|kxr_general_session|kxr_wmcopydata_log|WindowClass=C|x=1;SourceLocation=false", nullptr,
     "A", "C", "", false},
    {"A|kxr_general_session|kxr_wmcopydata_log||SourceLocation=yes",
     "Error parsing \"A|kxr_general_session|kxr_wmcopydata_log||SourceLocation=yes\" connect "
     "string"},
    {"A|kxr_general_session|kxr_wmcopydata_log",
     "Error parsing \"A|kxr_general_session|kxr_wmcopydata_log\" connect string"},
    {"A|B|C|", "Error parsing \"A|B|C|\" connect string"},
    {"", "Error parsing \"\" connect string"},
    {"A|unknown_session|unknown_transport|x=1", "Session type unknown_session isn't registered"},
    {"A|KXR_general_session|kxr_wmcopydata_log|x=1",
     "Session type KXR_general_session isn't registered"},
    {"A|kxr_general_session|unknown_transport|x=1",
     "Transport type unknown_transport isn't registered"},
    {"A|kxr_general_session |kxr_wmcopydata_log|x=1",
     "Session type kxr_general_session  isn't registered"},
};

class ConnectStrings : public LogManager, public testing::WithParamInterface<ConnectCase> {};

TEST_P(ConnectStrings, CreateTheNamedSessionOrReportTheFault) {
    const ConnectCase& c = GetParam();
    EXPECT_EQ(AddSessionError(c.ConnectString), c.Error ? c.Error : "");
    // A failed AddSession leaves no session and no transport registered.
    if (c.Error) {
        EXPECT_EQ(Manager.Sessions().Count(), 0);
        EXPECT_EQ(Manager.Transports().Count(), 0);
        return;
    }
    ASSERT_EQ(Manager.Sessions().Count(), 1);
    const TKXRLogCustomSession* session = Manager.Sessions().Items(0);
    EXPECT_EQ(session->Name(), c.SessionName);
    EXPECT_EQ(session->SourceLocation(), c.SourceLocation);
    EXPECT_NE(dynamic_cast<const TKXRLogSession*>(session), nullptr);
    auto* transport = dynamic_cast<TKXRWMCopyDataTransport*>(session->Transport());
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(transport->WindowClass(), c.WindowClass);
    EXPECT_EQ(transport->WindowName(), c.WindowName);
    // A created transport is active and is the manager's only registered transport.
    EXPECT_TRUE(transport->GetActive());
    EXPECT_EQ(Manager.Transports().Count(), 1);
    EXPECT_EQ(Manager.Transports().Items(0), transport);
}

INSTANTIATE_TEST_SUITE_P(Table, ConnectStrings, testing::ValuesIn(ConnectCases));

TEST_F(LogManager, ParameterLinesReachTheTransportEachEndedByALineBreak) {
    const std::pair<const char*, const char*> cases[] = {
        {"A|kxr_general_session|recording_transport|a=1;;b=2;", "a=1\r\n\r\nb=2\r\n"},
        {"A|kxr_general_session|recording_transport|;", "\r\n"},
        {"A|kxr_general_session|recording_transport||", ""},
        {"A|kxr_general_session|recording_transport|no equals", "no equals\r\n"},
    };
    for (const auto& [connectString, parameters] : cases) {
        TKXRLogCustomSession* session = Manager.AddSession(connectString);
        EXPECT_EQ(session->Transport()->GetParameters(), parameters) << connectString;
    }
}

TEST_F(LogManager, DuplicateNamesGiveSeparateSessionsFoundFirstDeletedInTurn) {
    // The same name twice gives two sessions with separate transports, and GetSession returns the
    // one added first.
    TKXRLogCustomSession* first = Manager.AddSession("A|recording_session|recording_transport|n=1");
    TKXRLogCustomSession* second =
        Manager.AddSession("A|recording_session|recording_transport|n=2");
    ASSERT_NE(first, second);
    EXPECT_NE(first->Transport(), second->Transport());
    EXPECT_EQ(Manager.Sessions().Count(), 2);
    EXPECT_EQ(Manager.Transports().Count(), 2);
    EXPECT_EQ(Manager.GetSession("A"), first);

    Manager.DeleteSession("A");
    // DeleteSession removes the first match only, destroying the session before its transport.
    EXPECT_EQ(DestroyedObjects, (std::vector<std::string>{"session A", "transport n=1\r\n"}));
    EXPECT_EQ(Manager.GetSession("A"), second);
    ASSERT_EQ(Manager.Transports().Count(), 1);
    EXPECT_EQ(Manager.Transports().Items(0), second->Transport());

    Manager.DeleteSession("A");
    EXPECT_EQ(DestroyedObjects.size(), 4u);
    EXPECT_EQ(Manager.GetSession("A"), nullptr);
    EXPECT_EQ(Manager.Transports().Count(), 0);
    // With no session named "A" left, DeleteSession destroys nothing.
    Manager.DeleteSession("A");
    EXPECT_EQ(DestroyedObjects.size(), 4u);
}

TEST_F(LogManager, NamesAreComparedExactly) {
    Manager.AddSession("Root|kxr_general_session|recording_transport||");
    // Neither a case difference nor a trailing space matches.
    EXPECT_EQ(Manager.GetSession("root"), nullptr);
    EXPECT_EQ(Manager.GetSession("Root "), nullptr);
    EXPECT_EQ(Manager.GetSession("missing"), nullptr);
    Manager.DeleteSession("root");
    EXPECT_EQ(Manager.Sessions().Count(), 1);
}

TEST_F(LogManager, RootSessionIsCreatedOnFirstReadAimedAtTheDefaultConsole) {
    // Created on the first call; the second call returns the same object, and it is also found by
    // name.
    TKXRLogSession* root = Manager.RootSession();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->Name(), "Root");
    EXPECT_EQ(root->GetName(), "kxr_general_session");
    EXPECT_EQ(root->Transport()->GetName(), "kxr_wmcopydata_log");
    EXPECT_EQ(root->Transport()->GetParameters(),
              "WindowClass=TKXRLogHelperWindow\r\nWindowName=KXRLogHelper");
    EXPECT_EQ(Manager.RootSession(), root);
    EXPECT_EQ(Manager.GetSession("Root"), root);
    EXPECT_EQ(Manager.Sessions().Count(), 1);
}

TEST_F(LogManager, RootSessionIsAnExistingGeneralRoot) {
    // A session named Root is returned as the root, and no second one is created.
    TKXRLogCustomSession* root = Manager.AddSession("Root|recording_session|recording_transport||");
    EXPECT_EQ(Manager.RootSession(), root);
    EXPECT_EQ(Manager.Sessions().Count(), 1);
}

TEST_F(LogManager, RootSessionPassesOverARootOfAnotherClass) {
    // A Root of foreign_session is passed over and a new root is created beside it. GetSession
    // still finds the foreign one because it was added first.
    TKXRLogCustomSession* foreign =
        Manager.AddSession("Root|foreign_session|recording_transport||");
    TKXRLogSession* root = Manager.RootSession();
    ASSERT_NE(root, nullptr);
    // The cast to the common base lets the two pointers be compared.
    EXPECT_NE(static_cast<TKXRLogCustomSession*>(root), foreign);
    EXPECT_EQ(Manager.RootSession(), root);
    EXPECT_EQ(Manager.Sessions().Count(), 2);
    EXPECT_EQ(Manager.GetSession("Root"), foreign);
}

TEST_F(LogManager, DestructionGoesFromTheLastSessionToTheFirstEachWithItsTransport) {
    {
        // Leaving this scope destroys the manager: sessions go from last to first, each destroyed
        // just before its own transport.
        TKXRLogManager manager;
        manager.RegisterSessionClass(SessionClassOf<test::RecordingSession>());
        manager.RegisterTransportClass(TransportClassOf<test::RecordingTransport>());
        for (const char* name : {"first", "second", "third"})
            manager.AddSession(UnicodeString(name) +
                               "|recording_session|recording_transport|of=" + name);
    }
    EXPECT_EQ(DestroyedObjects,
              (std::vector<std::string>{"session third", "transport of=third\r\n", "session second",
                                        "transport of=second\r\n", "session first",
                                        "transport of=first\r\n"}));
}

TEST_F(LogManager, ARefusedParameterTextAddsNothing) {
    // The refusing transport's error reaches the caller, and nothing stays registered.
    EXPECT_EQ(AddSessionError("A|kxr_general_session|refusing_transport|x=1"),
              "Parameters refused");
    EXPECT_EQ(Manager.Sessions().Count(), 0);
    EXPECT_EQ(Manager.Transports().Count(), 0);
    // The created transport is destroyed, and its empty parameter text shows that the refused text
    // was never stored.
    EXPECT_EQ(DestroyedObjects, std::vector<std::string>{"transport "});
}

TEST_F(LogManager, RegisteringATypeNameTwiceFailsAndKeepsTheRegistry) {
    EXPECT_EQ(test::RaisedMessage<EKXRLogException>(
                  [&] { Manager.RegisterSessionClass(SessionClassOf<TKXRLogSession>()); }),
              "Class kxr_general_session is already registered");
    EXPECT_EQ(test::RaisedMessage<EKXRLogException>([&] {
                  Manager.RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>());
              }),
              "Transport kxr_wmcopydata_log is already registered");
    // The failed registrations left the registry working.
    EXPECT_EQ(AddSessionError("A|kxr_general_session|kxr_wmcopydata_log||"), "");
}

TEST_F(LogManager, AnAbstractSessionClassCannotBeRegistered) {
    TKXRLogManager manager;
    // The abstract base class raises its own error when registration tries to use it.
    EXPECT_EQ(test::RaisedMessage<EKXRLogException>(
                  [&] { manager.RegisterSessionClass(SessionClassOf<TKXRLogCustomSession>()); }),
              "This method must be overriden");
}

TEST_F(LogManager, AFreshManagerKnowsNoClasses) {
    // Registries belong to each manager, so a new one knows no classes at all.
    TKXRLogManager manager;
    EXPECT_EQ(test::RaisedMessage<EKXRLogException>(
                  [&] { manager.AddSession("A|kxr_general_session|kxr_wmcopydata_log||"); }),
              "Session type kxr_general_session isn't registered");
}

TEST_F(LogManager, LevelsAreRegisteredByIdentityAndLookedUpFirstMatch) {
    // Levels are registered by pointer, so equal values or equal names from different objects are
    // all accepted.
    TKXRLogLevel debug(200, "Debug"), verbose(200, "Verbose"), debugAgain(300, "Debug");
    EXPECT_EQ(Manager.GetLogLevelNameByValue(200), "");
    EXPECT_EQ(Manager.GetLogLevelValueByName("Debug"), 0u);
    // A null level is ignored without raising.
    Manager.RegisterLogLevel(nullptr);
    Manager.RegisterLogLevel(&debug);
    Manager.RegisterLogLevel(&verbose);
    Manager.RegisterLogLevel(&debugAgain);
    // Lookups return the first registered match: value 200 gives "Debug" (not "Verbose"), and
    // "Debug" gives 200 (not 300).
    EXPECT_EQ(Manager.GetLogLevelNameByValue(200), "Debug");
    EXPECT_EQ(Manager.GetLogLevelNameByValue(300), "Debug");
    EXPECT_EQ(Manager.GetLogLevelNameByValue(500), "");
    EXPECT_EQ(Manager.GetLogLevelValueByName("Debug"), 200u);
    EXPECT_EQ(Manager.GetLogLevelValueByName("Verbose"), 200u);
    // Names match case-sensitively; an unknown name gives 0 and an unknown value gives empty text.
    EXPECT_EQ(Manager.GetLogLevelValueByName("debug"), 0u);
    // Registering the same object again raises, naming the level in the message.
    for (TKXRLogLevel* level : {&debug, &debugAgain})
        EXPECT_EQ(test::RaisedMessage<EKXRLogException>([&] { Manager.RegisterLogLevel(level); }),
                  "This Log Level (Debug) is already registered");
}

} // namespace
