// A program that logs through KXRLog from a static constructor, from main and from a static
// destructor and then exits at once: every message reaches the console window, in order.
#include <gtest/gtest.h>

#include <mutex>

#include <vantrel/log/core/KXRLogMessage.h>
#include <vantrel/log/core/KXRLogWire.h>
#include "platform/winmsg/WinMsg.h"
#include "support/CopyDataMessage.h"
#include "support/PrivateRuntimeDir.h"
#include "support/TestProgram.h"

using namespace vantrel;

namespace {

TEST(StaticLogging, EveryMessageOfAProgramThatExitsAtOnceArrives) {
    constexpr int MainMessages = 1000;
    test::PrivateRuntimeDir dir;
    std::mutex lock;
    std::vector<std::string> titles, sessions, apps;
    {
        // The default console window, private to this test by its runtime directory.
        TReceiveWindow console(KXRDefaultWindowClass, KXRDefaultWindowName,
                               [&](const COPYDATASTRUCT& data) {
                                   TKXRLogMessage message;
                                   test::LoadMessage(data, message);
                                   std::lock_guard guard(lock);
                                   titles.push_back(message.Title().ToUtf8());
                                   sessions.push_back(message.SessionName().ToUtf8());
                                   apps.push_back(message.AppName().ToUtf8());
                                   return 1u;
                               });
        ASSERT_EQ(test::RunTestProgram("vantrel_test_logger", {std::to_string(MainMessages)}), 0);
    }
    std::vector<std::string> expected{"Static=constructor"};
    for (int i = 0; i < MainMessages; ++i) expected.push_back("Main=" + std::to_string(i));
    expected.push_back("Static=destructor");
    std::lock_guard guard(lock);
    EXPECT_EQ(titles, expected);
    EXPECT_EQ(sessions, std::vector<std::string>(expected.size(), "Root"));
    EXPECT_EQ(apps, std::vector<std::string>(expected.size(), "vantrel_test_logger"));
}

} // namespace
