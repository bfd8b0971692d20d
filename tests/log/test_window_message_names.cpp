#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "log/session/KXRWindowMessageNames.h"

namespace vantrel {
namespace {

TEST(WindowMessageNamesTest, NamesAndUnknownNumbers) {
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0x0000, "WM_NULL"},
        {15, "WM_PAINT"},
        {0x0100, "WM_KEYDOWN"},
        {0x0017, "WM_SYSTEMERROR"},
        {0x0019, "WM_CTLCOLOR"},
        {0x001A, "WM_SETTINGCHANGE"},
        {0x0109, "WM_KEYLAST"},
        {0x010F, "WM_IME_COMPOSITION"},
        {0x0200, "WM_MOUSEMOVE"},
        {0x0390, "WM_COALESCE_FIRST"},
        {0x039F, "WM_COALESCE_LAST"},
        {0x03E8, "WM_DDE_EXECUTE"},
        {0x00C5, "EM_SETLIMITTEXT"},
        {0x00EA, "SBM_GETSCROLLINFO"},
        {0x00F7, "BM_SETIMAGE"},
        {0x0165, "CB_MSGMAX"},
        {0x01B3, "LB_MSGMAX"},
        {0x0400, "DM_GETDEFID"},
        {0x0401, "DM_SETDEFID"},
        {0x0402, "DM_REPOSITION"},
        {0x0464, "PSM_PAGEINFO"},
        {0x0465, "PSM_SHEETINFO"},
        {0x8000, "WM_APP"},
        {0xB000, "CM_ACTIVATE"},
        {0xB014, "CM_MOUSELEAVE"},
        {0xB044, "CM_ISSHORTCUT"},
        {0xBD00, "CN_KEYDOWN"},
        {0xBD11, "CN_COMMAND"},
        {0xBE10, "CN_PARENTNOTIFY"},
        {0xC123, "Unknown or Custom Message (49443)"},
        {0x8001, "Unknown or Custom Message (32769)"},
        {0x0403, "Unknown or Custom Message (1027)"},
        {0x020E, "Unknown or Custom Message (526)"},
        {0x02E0, "Unknown or Custom Message (736)"},
        {0xB045, "Unknown or Custom Message (45125)"},
        {0xFFFF, "Unknown or Custom Message (65535)"},
        {0x10000, "Unknown or Custom Message (65536)"},
        {0xFFFFFFFF, "Unknown or Custom Message (4294967295)"},
    };
    for (const auto& [msg, name] : cases) EXPECT_EQ(WindowMessageName(msg), name) << msg;
}

TEST(WindowMessageNamesTest, TableCountsAndUniqueness) {
    const auto table = KXRWindowMessageNames();
    ASSERT_EQ(table.size(), 436u);
    std::map<std::string, int> perPrefix;
    std::set<std::uint32_t> numbers;
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i > 0) { EXPECT_LT(table[i - 1].Msg, table[i].Msg); }
        numbers.insert(table[i].Msg);
        names.insert(table[i].Name);
        ++perPrefix[std::string(table[i].Name.substr(0, table[i].Name.find('_') + 1))];
        EXPECT_EQ(WindowMessageName(table[i].Msg), UnicodeString(table[i].Name));
    }
    EXPECT_EQ(numbers.size(), 436u);
    EXPECT_EQ(names.size(), 436u);
    EXPECT_EQ(perPrefix, (std::map<std::string, int>{{"WM_", 209},
                                                     {"EM_", 38},
                                                     {"SBM_", 8},
                                                     {"BM_", 8},
                                                     {"CB_", 35},
                                                     {"LB_", 41},
                                                     {"DM_", 3},
                                                     {"PSM_", 2},
                                                     {"CM_", 69},
                                                     {"CN_", 23}}));
}

TEST(WindowMessageNamesTest, ControlNotificationsFollowTheirWindowMessages) {
    for (const auto& e : KXRWindowMessageNames()) {
        if (!e.Name.starts_with("CN_")) continue;
        const std::string wm = "WM_" + std::string(e.Name.substr(3));
        EXPECT_EQ(WindowMessageName(e.Msg - 0xBC00), UnicodeString(wm)) << e.Name;
    }
}

TEST(WindowMessageNamesTest, StyleNames) {
    EXPECT_EQ(WindowStyleNames(0x16CF0000),
              "WS_VISIBLE, WS_CLIPSIBLINGS, WS_CLIPCHILDREN, WS_CAPTION, WS_BORDER, WS_DLGFRAME, "
              "WS_SYSMENU, "
              "WS_THICKFRAME, WS_GROUP, WS_TABSTOP, WS_MINIMIZEBOX, WS_MAXIMIZEBOX, WS_SIZEBOX");
    EXPECT_EQ(WindowStyleNames(0x50010000), "WS_CHILD, WS_VISIBLE, WS_TABSTOP, WS_MAXIMIZEBOX");
    EXPECT_EQ(WindowStyleNames(0x00400000), "WS_CAPTION, WS_DLGFRAME");
    EXPECT_EQ(WindowStyleNames(0x20000000), "WS_MINIMIZE, WS_ICONIC");
    EXPECT_EQ(WindowStyleNames(0x0000FFFF), "");
    EXPECT_EQ(WindowStyleNames(0), "");
    EXPECT_EQ(WindowExStyleNames(0x00000100),
              "WS_EX_WINDOWEDGE, WS_EX_OVERLAPPEDWINDOW, WS_EX_PALETTEWINDOW");
    EXPECT_EQ(WindowExStyleNames(0x0A000001),
              "WS_EX_DLGMODALFRAME, WS_EX_COMPOSITED, WS_EX_NOACTIVATE");
    EXPECT_EQ(WindowExStyleNames(0x00000002), "");
    EXPECT_EQ(WindowExStyleNames(0), "");
}

} // namespace
} // namespace vantrel
