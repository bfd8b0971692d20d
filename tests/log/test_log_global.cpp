// The library's globals: what start-up leaves behind, and KXRLog staying usable when its
// session is deleted or a configuration fails to load.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include <vantrel/Vantrel.h>
#include <vantrel/log/transports/KXRLogWMCopyTransport.h>
#include "platform/winmsg/WinMsg.h"
#include "support/PrivateRuntimeDir.h"
#include "support/TempDir.h"
#include "support/TestProgram.h"

using namespace vantrel;

namespace {

// Sends one message through the session and returns the title it got; the message is
// filtered out before delivery.
UnicodeString TitleSentThrough(TKXRLogSession* session) {
    // Filtering is switched on so that the callback sees the message; setting filtered to true
    // keeps it from being delivered, so no receiving window is needed. The callback is then
    // cleared and filtering turned off. For SendString("Name", "Value") the title is "Name=Value".
    UnicodeString title;
    session->SetFiltered(true);
    session->SetOnFilterMessage([&](TKXRLogCustomSession*, TKXRLogMessage* m, bool& filtered) {
        title = m->Title();
        filtered = true;
    });
    session->SendString("Name", "Value");
    session->SetOnFilterMessage({});
    session->SetFiltered(false);
    return title;
}

// The window name a session's WM_COPYDATA transport is aimed at.
UnicodeString WindowNameOf(const TKXRLogCustomSession* session) {
    // dynamic_cast gives null for any other transport class; the placeholder text then shows up in
    // the failure message instead of causing a null dereference.
    const auto* transport = dynamic_cast<const TKXRWMCopyDataTransport*>(session->Transport());
    return transport ? transport->WindowName() : UnicodeString("(not a WM_COPYDATA transport)");
}

// Works on the process-wide KXRLogManager and KXRLog, so every test must leave them as start-up
// left them.
class GlobalLog : public testing::Test {
protected:
    // Back to what start-up leaves: the default root session only.
    void TearDown() override {
        // A successful load of an empty document ends with only the default root, as the "no
        // sessions" load case in the config tests shows.
        EXPECT_TRUE(KXRLogManager->LoadConfig(Write("empty.xml", "<kxrlogconfig/>")));
    }

    // Returns the written file's path in the form LoadConfig takes.
    UnicodeString Write(const char* name, const std::string& text) {
        return FTemp.Write(name, text);
    }

    // Declared before Dir, which is initialised from FTemp.Path().
    test::TempDir FTemp;
    const std::filesystem::path Dir{FTemp.Path()};
};

TEST_F(GlobalLog, StartUpLeavesTheLevelsTheRegistriesAndTheRootSession) {
    // All is 0 and Off is the largest 32-bit value, 4294967295; the other levels rise from Trace
    // at 100 to Fatal at 10000.
    const std::tuple<TKXRLogLevel*, std::uint32_t, const char*> levels[] = {
        {KXRLogLevelTrace, 100, "Trace"},
        {KXRLogLevelDebug, 200, "Debug"},
        {KXRLogLevelInformation, 500, "Information"},
        {KXRLogLevelWarning, 1000, "Warning"},
        {KXRLogLevelError, 5000, "Error"},
        {KXRLogLevelFatal, 10000, "Fatal"},
        {KXRLogLevelAll, 0, "All"},
        {KXRLogLevelOff, 4294967295u, "Off"}};
    for (const auto& [level, value, name] : levels) {
        ASSERT_NE(level, nullptr) << name;
        EXPECT_EQ(level->Value(), value);
        EXPECT_EQ(level->Name(), name);
    }
    ASSERT_NE(KXRLogManager, nullptr);
    ASSERT_NE(KXRLog, nullptr);
    EXPECT_EQ(KXRLog, KXRLogManager->RootSession());
    EXPECT_EQ(KXRLog->Name(), "Root");
    EXPECT_EQ(KXRLog->Transport()->GetParameters(),
              "WindowClass=TKXRLogHelperWindow\r\nWindowName=KXRLogHelper");
    EXPECT_EQ(KXRLog->DefaultLogLevel(), KXRLogLevelDebug);
    EXPECT_EQ(KXRLog->AllowLogLevel(), KXRLogLevelAll);
    // The general session and the WM_COPYDATA transport are registered, the levels are not.
    EXPECT_THROW(KXRLogManager->RegisterSessionClass(SessionClassOf<TKXRLogSession>()),
                 EKXRLogException);
    EXPECT_THROW(KXRLogManager->RegisterTransportClass(TransportClassOf<TKXRWMCopyDataTransport>()),
                 EKXRLogException);
    // The lookups find nothing because start-up does not register the levels with the manager.
    EXPECT_EQ(KXRLogManager->GetLogLevelNameByValue(200), "");
    EXPECT_EQ(KXRLogManager->GetLogLevelValueByName("Debug"), 0u);
}

TEST_F(GlobalLog, DeletingTheRootSessionMovesKXRLogToANewRoot) {
    // After the root is deleted, KXRLog must point at a new session named "Root"; a count of 1
    // shows that the old root was removed, not kept beside it.
    KXRLogManager->DeleteSession("Root");
    ASSERT_NE(KXRLog, nullptr);
    EXPECT_EQ(KXRLog, KXRLogManager->GetSession("Root"));
    EXPECT_EQ(KXRLogManager->Sessions().Count(), 1);
    // The new root accepts messages.
    EXPECT_EQ(TitleSentThrough(KXRLog), "Name=Value");
}

TEST_F(GlobalLog, DeletingAnotherSessionLeavesKXRLog) {
    TKXRLogSession* root = KXRLog;
    // An empty parameter field after "||" is accepted, as the connect-string table shows.
    KXRLogManager->AddSession("Other|kxr_general_session|kxr_wmcopydata_log||");
    KXRLogManager->DeleteSession("Other");
    EXPECT_EQ(KXRLog, root);
    EXPECT_EQ(TitleSentThrough(KXRLog), "Name=Value");
}

TEST_F(GlobalLog, ALoadedConfigurationSetsKXRLogToItsRoot) {
    // Root is the second session in the file. Its window name "FromFile" differs from the default
    // "KXRLogHelper", which proves that KXRLog took the file's root rather than a new default.
    ASSERT_TRUE(KXRLogManager->LoadConfig(Write(
        "good.xml",
        "<kxrlogconfig>"
        "<session name=\"A\" type=\"kxr_general_session\"><transport type=\"kxr_wmcopydata_log\">"
        "<parameter name=\"WindowName\">A</parameter></transport></session>"
        "<session name=\"Root\" type=\"kxr_general_session\"><transport "
        "type=\"kxr_wmcopydata_log\">"
        "<parameter name=\"WindowName\">FromFile</parameter></transport></session>"
        "</kxrlogconfig>")));
    ASSERT_EQ(KXRLogManager->Sessions().Count(), 2);
    EXPECT_EQ(KXRLog, KXRLogManager->Sessions().Items(1));
    EXPECT_EQ(WindowNameOf(KXRLog), "FromFile");
}

TEST_F(GlobalLog, AFailedLoadLeavesKXRLogOnTheRootReadBeforeTheFault) {
    // Root is read first, then B fails on its unregistered transport type "none".
    EXPECT_FALSE(KXRLogManager->LoadConfig(Write(
        "bad.xml", "<kxrlogconfig>"
                   "<session name=\"Root\" type=\"kxr_general_session\"><transport "
                   "type=\"kxr_wmcopydata_log\">"
                   "<parameter name=\"WindowName\">FromFile</parameter></transport></session>"
                   "<session name=\"B\" type=\"kxr_general_session\"><transport type=\"none\">"
                   "<parameter name=\"WindowName\">B</parameter></transport></session>"
                   "</kxrlogconfig>")));
    // Only the root read before the fault remains, and no default is added.
    ASSERT_EQ(KXRLogManager->Sessions().Count(), 1);
    EXPECT_EQ(KXRLog, KXRLogManager->Sessions().Items(0));
    EXPECT_EQ(WindowNameOf(KXRLog), "FromFile");
    EXPECT_EQ(TitleSentThrough(KXRLog), "Name=Value");
}

TEST_F(GlobalLog, AFailedLoadWithoutARootLeavesKXRLogOnANewDefaultRoot) {
    // Nothing is read from a missing file, so a default root is created; its default window name
    // shows which session it is.
    EXPECT_FALSE(KXRLogManager->LoadConfig((Dir / "missing.xml").string()));
    ASSERT_NE(KXRLog, nullptr);
    EXPECT_EQ(KXRLogManager->Sessions().Count(), 1);
    EXPECT_EQ(KXRLog, KXRLogManager->GetSession("Root"));
    EXPECT_EQ(WindowNameOf(KXRLog), "KXRLogHelper");
    EXPECT_EQ(TitleSentThrough(KXRLog), "Name=Value");
}

TEST(LibraryStartUp, ClearsTheDesignTimeLogWithOneMessage) {
    // The logger runs as a separate program, so the library's start-up runs fresh there rather
    // than in this test process.
    test::PrivateRuntimeDir dir;
    std::mutex lock;
    // Both the receive callback and the checks below touch this list, so every access holds the
    // lock.
    std::vector<std::pair<std::uintptr_t, std::vector<std::uint8_t>>> received;
    {
        // Records every WM_COPYDATA message sent to a window with this name. The inner scope
        // destroys the window before the checks, so no message can arrive while they run.
        TReceiveWindow window(
            "AnyClass", "KXR-DESIGNTIME-WMCOPYDATA-LOG", [&](const COPYDATASTRUCT& data) {
                const auto* bytes = static_cast<const std::uint8_t*>(data.lpData);
                std::lock_guard guard(lock);
                received.emplace_back(data.dwData,
                                      std::vector<std::uint8_t>(bytes, bytes + data.cbData));
                return 1u;
            });
        ASSERT_EQ(test::RunTestProgram("vantrel_test_logger"), 0);
    }
    std::vector<std::uint8_t> expected;
    // Each ASCII character is followed by a zero byte, giving its UTF-16LE form. string_view
    // leaves out the closing NUL, so no terminator is expected: 23 characters give 46 bytes.
    for (char c : std::string_view("KXR-DESIGNTIME-LOGCLEAR"))
        expected.insert(expected.end(), {std::uint8_t(c), 0});
    std::lock_guard guard(lock);
    ASSERT_EQ(received.size(), 1u);
    // The dwData field of the single message must be zero.
    EXPECT_EQ(received[0].first, 0u);
    EXPECT_EQ(received[0].second, expected);
}

} // namespace
