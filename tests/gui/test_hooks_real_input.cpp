// A hooked memo worked through the X server as a user works it: each event gives the window
// messages a window would receive for it, once, and nothing for the toolkit's own events.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyleHints>
#include <QTest>
#include <algorithm>
#include <ranges>
#include <tuple>
#include <vector>

#include <X11/keysym.h>

#include "demo/KXRWindowProcHook.h"
#include "demo/XTestInput.h"
#include "log/session/KXRWindowMessageNames.h"

using namespace vantrel;

namespace {

// Message numbers the assertions count; the recorder compares messages by number alone.
constexpr std::uint32_t WM_SETFOCUS = 0x0007, WM_PAINT = 0x000F, WM_KEYDOWN = 0x0100,
                        WM_KEYUP = 0x0101, WM_CHAR = 0x0102, WM_MOUSEMOVE = 0x0200,
                        WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202, WM_MOUSEWHEEL = 0x020A,
                        CM_MOUSEENTER = 0xB013, CM_MOUSELEAVE = 0xB014;

// Records every message in arrival order and passes each one on, so the memo still reacts to the
// input.
struct TRecorder {
    std::vector<TMessage> Seen;
    void Proc(TMessage& M, PKXRHookContext C) {
        Seen.push_back(M);
        C->CallPrev(M);
    }
};

// A window with a line edit and a hooked memo; the pointer starts over the line edit.
class MemoUnderRealInput : public ::testing::Test {
protected:
    void SetUp() override {
        // An assertion failing in SetUp skips the test body, so without XTest no real input is
        // attempted.
        ASSERT_TRUE(Input.Available()) << "the X server offers no XTest";
        Other = new QLineEdit(&Window);
        Other->setGeometry(10, 10, 300, 20);
        Memo = new QPlainTextEdit(&Window);
        Memo->setGeometry(10, 40, 300, 140);
        Window.resize(320, 190);
        Window.show();
        Window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
        // The pointer starts over the line edit, so the first move into the memo produces exactly
        // one enter crossing.
        MovePointer(Other, Other->rect().center());
        // Hooked only after the window is active and the pointer is placed, so the setup's own
        // events are not recorded.
        TKXRWindowProc::Hook(Memo, MethodOf<&TRecorder::Proc>(&Recorder));
    }

    void TearDown() override {
        TKXRWindowProc::Unhook(Memo, MethodOf<&TRecorder::Proc>(&Recorder));
        // The toolkit's own events are no window messages.
        std::vector<std::uint32_t> unknown;
        for (const TMessage& m : Recorder.Seen)
            if (WindowMessageName(m.Msg).u16().starts_with(u"Unknown")) unknown.push_back(m.Msg);
        // gtest builds the failure message only when the expectation fails, so front() is read
        // only when the vector is not empty.
        EXPECT_TRUE(unknown.empty()) << unknown.size() << " unknown, the first " << unknown.front();
    }

    void MovePointer(QWidget* AWidget, QPoint APoint) {
        // XTest moves the pointer in screen coordinates, so the widget-relative point is mapped to
        // global first; the wait lets the server deliver the resulting events.
        const QPoint p = AWidget->mapToGlobal(APoint);
        Input.MoveTo(p.x(), p.y());
        QTest::qWait(100);
    }
    void Click(unsigned AButton = 1) {
        Input.Click(AButton);
        QTest::qWait(100);
    }
    void ClickIntoMemo() {
        MovePointer(Memo->viewport(), QPoint(30, 20));
        Click();
    }

    int Count(std::uint32_t AMsg) const {
        return static_cast<int>(std::ranges::count(Recorder.Seen, AMsg, &TMessage::Msg));
    }
    // Both ends are inclusive; 0x0100 to 0x0109 keeps the key messages and drops paint, focus and
    // mouse messages.
    std::vector<TMessage> InRange(std::uint32_t AFirst, std::uint32_t ALast) const {
        std::vector<TMessage> out;
        std::ranges::copy_if(Recorder.Seen, std::back_inserter(out),
                             [&](const TMessage& m) { return m.Msg >= AFirst && m.Msg <= ALast; });
        return out;
    }

    TXTestInput Input;
    QWidget Window;
    QLineEdit* Other = nullptr;
    QPlainTextEdit* Memo = nullptr;
    TRecorder Recorder;
};

TEST_F(MemoUnderRealInput, HoveringGivesMouseMovesWithTheClientPosition) {
    MovePointer(Memo->viewport(), QPoint(30, 20));
    MovePointer(Memo->viewport(), QPoint(61, 25));
    ASSERT_GE(Count(WM_MOUSEMOVE), 2);
    const TMessage& last =
        *std::ranges::find(Recorder.Seen | std::views::reverse, WM_MOUSEMOVE, &TMessage::Msg);
    EXPECT_EQ(last.WParam, 0u); // no button held
    // lParam packs y into the high 16 bits and x into the low ones: (25 << 16) | 61 = 1638461, the
    // point given relative to the viewport.
    EXPECT_EQ(last.LParam, (25 << 16) | 61);
    // Two moves inside the memo still give only one enter message.
    EXPECT_EQ(Count(CM_MOUSEENTER), 1);
}

TEST_F(MemoUnderRealInput, AClickAndAKeyGiveTheirMessagesOnceEach) {
    ClickIntoMemo();
    EXPECT_EQ(Count(WM_LBUTTONDOWN), 1);
    EXPECT_EQ(Count(WM_LBUTTONUP), 1);
    EXPECT_EQ(Count(WM_SETFOCUS), 1);

    // Cleared so that only messages from typing the key are compared.
    Recorder.Seen.clear();
    Input.Type(XK_a);
    QTest::qWait(100);
    const std::vector<TMessage> keys = InRange(0x0100, 0x0109);
    // Repeat count 1 and the scan code of the A key (0x1E); the release has bits 30 and 31 set.
    const std::vector<std::tuple<std::uint32_t, std::uint32_t, std::int32_t>> expected = {
        {WM_KEYDOWN, 0x41, 0x001E0001},
        {WM_CHAR, 'a', 0x001E0001},
        {WM_KEYUP, 0x41, static_cast<std::int32_t>(0xC01E0001)}};
    ASSERT_EQ(keys.size(), expected.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        EXPECT_EQ(std::tuple(keys[i].Msg, keys[i].WParam, keys[i].LParam), expected[i]) << i;
    EXPECT_EQ(Memo->toPlainText(), "a");
}

TEST_F(MemoUnderRealInput, TheWheelAndTheCrossingsAreReportedOnce) {
    MovePointer(Memo->viewport(), QPoint(30, 20));
    // In X, buttons 4 and 5 are wheel steps, so this click is a single wheel turn.
    Click(4); // the wheel turned away from the user; an empty memo has nothing to scroll
    MovePointer(Other, Other->rect().center());
    EXPECT_EQ(Count(CM_MOUSEENTER), 1);
    ASSERT_EQ(Count(WM_MOUSEWHEEL), 1);
    // The high word of wParam holds the wheel delta, here one step of 120.
    EXPECT_EQ(std::ranges::find(Recorder.Seen, WM_MOUSEWHEEL, &TMessage::Msg)->WParam >> 16, 120u);
    EXPECT_EQ(Count(CM_MOUSELEAVE), 1);
}

TEST_F(MemoUnderRealInput, TheBlinkingCaretPaintsNoMessageButTypingDoes) {
    ASSERT_GT(QGuiApplication::styleHints()->cursorFlashTime(), 0);
    ClickIntoMemo();
    QTest::qWait(100);
    Recorder.Seen.clear();
    // Waiting two flash periods lets the caret blink more than once, and none of these blinks may
    // show up as a paint message.
    QTest::qWait(QGuiApplication::styleHints()->cursorFlashTime() * 2);
    EXPECT_EQ(Count(WM_PAINT), 0);
    Input.Type(XK_b);
    QTest::qWait(100);
    EXPECT_GE(Count(WM_PAINT), 1);
}

} // namespace
