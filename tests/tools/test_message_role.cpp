/*
 * Checks how a receiver classes messages: RoleOf from type, subtype and title, for UTF-8 and
 * UTF-16 titles alike. LevelBandOf is checked at each band's edges. The default root connect
 * string is pinned to its exact text.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include <vantrel/log/KXRLogManager.h>
#include <vantrel/log/core/KXRLogWire.h>
#include "tools/receiver/MessageRole.h"

using namespace vantrel;
using namespace vantrel::receiver;

namespace {

// One expectation; the near misses in RoleCases show that title matching is exact and
// case-sensitive.
struct RoleCase {
    std::uint8_t type;
    TGUID subtype;
    const char* title;
    TMessageRole role;
};

// Titles as the library sends them, and the near misses a receiver must show as they are.
const RoleCase RoleCases[] = {
    {mtControlMessage, stCommand, "-=-", TMessageRole::Separator},
    {mtControlMessage, stCommand, "Command=ClearLog", TMessageRole::ClearLog},
    {mtControlMessage, stCommand, "Command=ClearWatch", TMessageRole::ClearWatch},
    {mtControlMessage, stCommand, "Command=ClearCallStack", TMessageRole::ClearCallStack},
    {mtControlMessage, stCommand, "Command=ClearLogs", TMessageRole::Plain},
    {mtControlMessage, stCommand, "Command=Clear", TMessageRole::Plain},
    {mtControlMessage, stCommand, "command=ClearLog", TMessageRole::Plain},
    {mtControlMessage, stCommand, "-=-=-", TMessageRole::Plain},
    {mtControlMessage, stCommand, "", TMessageRole::Plain},
    {mtControlMessage, stString, "Command=ClearLog", TMessageRole::Plain},
    {mtDataMessage, stCommand, "Command=ClearLog", TMessageRole::Plain},
    {mtFlowMessage, stFlow, "EnterMethod=A", TMessageRole::Enter},
    {mtFlowMessage, stFlow, "LeaveThread=T", TMessageRole::Leave},
    {mtFlowMessage, stFlow, "Enter", TMessageRole::Enter},
    {mtFlowMessage, stFlow, "Ente", TMessageRole::Plain},
    {mtFlowMessage, stFlow, "TimeMark=x", TMessageRole::Plain},
    {mtFlowMessage, stCounter, "EnterMethod=A", TMessageRole::Plain},
    {mtWatchMessage, stString, "x=1", TMessageRole::Watch},
    {mtWatchMessage, stCommand, "Command=ClearLog", TMessageRole::Watch},
};

// Widening each byte gives the same text only because every title is ASCII. A control role needs
// both mtControlMessage and stCommand. Flow roles need stFlow and a title starting with Enter or
// Leave. A watch message is Watch whatever its subtype or title.
TEST(MessageRole, UTF8AndUTF16TitlesGiveTheSameRole) {
    for (const RoleCase& c : RoleCases) {
        const std::string utf8 = c.title;
        const std::u16string utf16(utf8.begin(), utf8.end());
        EXPECT_EQ(RoleOf(c.type, c.subtype, std::string_view(utf8)), c.role) << c.title;
        EXPECT_EQ(RoleOf(c.type, c.subtype, std::u16string_view(utf16)), c.role) << c.title;
    }
}

// Each band opens at 200, 500, 1000, 5000 or 10000 and ends one below the next. Fatal runs up to
// the largest 32-bit level.
TEST(MessageRole, LevelBandsOpenAtTheBuiltInLevels) {
    struct Case {
        std::uint32_t level;
        TKXRLevelBand band;
    };
    for (const Case c :
         {Case{0, TKXRLevelBand::Trace}, Case{199, TKXRLevelBand::Trace},
          Case{200, TKXRLevelBand::Debug}, Case{499, TKXRLevelBand::Debug},
          Case{500, TKXRLevelBand::Information}, Case{999, TKXRLevelBand::Information},
          Case{1000, TKXRLevelBand::Warning}, Case{4999, TKXRLevelBand::Warning},
          Case{5000, TKXRLevelBand::Error}, Case{9999, TKXRLevelBand::Error},
          Case{10000, TKXRLevelBand::Fatal}, Case{4294967295u, TKXRLevelBand::Fatal}})
        EXPECT_EQ(LevelBandOf(c.level), c.band) << c.level;
}

TEST(MessageRole, TheDefaultConnectStringNamesTheDefaultWindow) {
    EXPECT_STREQ(KXRDefaultRootConnectString,
                 "Root|kxr_general_session|kxr_wmcopydata_log|WindowClass=TKXRLogHelperWindow;"
                 "WindowName=KXRLogHelper");
}

} // namespace
