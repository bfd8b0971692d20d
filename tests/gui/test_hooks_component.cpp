// Hook components on real widgets: sharing, order, Handled, WM_QUIT, (de)activation and control
// changes, and a memo watched while it receives real input.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "demo/KXRHookComponent.h"

using namespace vantrel;

namespace {

// The probe: a timer event of a timer that does not exist, WM_TIMER to the components.
constexpr QEvent::Type ProbeEvent = QEvent::Timer;
// Message number the components receive for the probe event; TEventLog and several handlers
// compare against it so that other messages arriving during a test leave no trace.
constexpr std::uint32_t ProbeMsg = 0x0113;

// Counts how often the widget's own event handling gets the probe, which shows whether the hooks
// let the message through to the control.
class TProbe : public QWidget {
public:
    int Received = 0;

protected:
    bool event(QEvent* AEvent) override {
        if (AEvent->type() == ProbeEvent) ++Received;
        return QWidget::event(AEvent);
    }
};

// sendEvent is synchronous, so every hook procedure, every component event and the widget's own
// handling have finished when this returns.
void SendProbe(QWidget* AWidget) {
    QTimerEvent e(4711);
    QCoreApplication::sendEvent(AWidget, &e);
}

// Records the events of components under a name, for the probe message only.
struct TEventLog {
    std::vector<std::string> Entries;

    // The handler captures this, so the log must outlive every component it is given to; it
    // records only the probe message and may set Handled.
    TKXRHookEvent Event(std::string AName, bool ASetHandled = false) {
        return [this, AName, ASetHandled](QObject*, TMessage& M, bool& Handled) {
            if (M.Msg != ProbeMsg) return;
            Entries.push_back(AName);
            if (ASetHandled) Handled = true;
        };
    }
    // Entries are "<name>.before", "<name>.message" and "<name>.after"; only the OnMessage handler
    // can set Handled, so the tests see where Handled stops the chain.
    void Watch(TKXRHookComponent& AComp, const std::string& AName, bool AHandlesMessage = false) {
        AComp.SetOnBeforeProcess(Event(AName + ".before"));
        AComp.SetOnMessage(Event(AName + ".message", AHandlesMessage));
        AComp.SetOnAfterProcess(Event(AName + ".after"));
    }
};

// True while the hook list holds an entry for the control; the tests use it to check that the
// entry is removed once no active component needs it.
bool Hooked(QWidget* AControl) {
    const TCtlHook* hook = THookList::Find(AControl);
    return hook != nullptr;
}

TEST(HookComponent, IsActiveWithoutControlAfterConstruction) {
    TKXRHookComponent comp;
    EXPECT_TRUE(comp.Active());
    EXPECT_EQ(comp.Control(), nullptr);
}

TEST(HookComponent, TwoComponentsShareOneHookProcedure) {
    TProbe probe;
    TKXRHookComponent first;
    first.SetControl(&probe);
    // The first active component creates the hook entry for the control; later components must
    // reuse it rather than add another.
    TCtlHook* hook = THookList::Find(&probe);
    ASSERT_NE(hook, nullptr);
    TKXRHookComponent second;
    second.SetControl(&probe);
    EXPECT_EQ(THookList::Find(&probe), hook);
    EXPECT_TRUE(TKXRWindowProc::IsHooked(&probe, hook->Proc()));

    // The second component still uses the hook, so the same entry stays in place.
    first.SetActive(false);
    EXPECT_EQ(THookList::Find(&probe), hook);
    second.SetActive(false);
    EXPECT_FALSE(Hooked(&probe));
    // With no component left, the control's window procedure is its own again.
    EXPECT_TRUE(WindowProc(&probe) == OwnWindowProc(&probe));
}

// One parameter row: whether the second component's OnMessage sets Handled, the expected order of
// events, and whether the widget itself receives the probe.
struct THandledCase {
    const char* Name;
    bool SecondHandles;
    std::vector<std::string> Log;
    bool ControlGetsIt;
};

class HookComponentHandled : public ::testing::TestWithParam<THandledCase> {};

TEST_P(HookComponentHandled, LastActivatedIsAskedFirstAndHandledStopsTheBeforePhase) {
    const THandledCase& c = GetParam();
    TProbe probe;
    TEventLog log;
    TKXRHookComponent first;
    TKXRHookComponent second;
    log.Watch(first, "1");
    log.Watch(second, "2", c.SecondHandles);
    first.SetControl(&probe);
    // The second component is activated last, so it is asked first.
    second.SetControl(&probe);

    SendProbe(&probe);

    EXPECT_EQ(log.Entries, c.Log);
    EXPECT_EQ(probe.Received, c.ControlGetsIt ? 1 : 0);
}

// With no Handled, both before phases and message phases run, newest component first, then the
// after phases in the same order, and the widget gets the probe; when the second component handles
// it, the first one's before and message phases are skipped and the widget never sees it, yet both
// after events still run.
INSTANTIATE_TEST_SUITE_P(
    Components, HookComponentHandled,
    ::testing::Values(
        THandledCase{"nobody handles",
                     false,
                     {"2.before", "2.message", "1.before", "1.message", "2.after", "1.after"},
                     true},
        THandledCase{
            "second handles", true, {"2.before", "2.message", "2.after", "1.after"}, false}),
    [](const auto& info) {
        // gtest allows only identifier characters in generated test names, so the names are built
        // from the flag instead of Name.
        return std::string(info.param.SecondHandles ? "SecondHandles" : "NobodyHandles");
    });

// Handled set in OnBeforeProcess does not skip the same component's OnMessage, but it does keep
// the message from the control.
TEST(HookComponent, OnMessageRunsEvenWhenOnBeforeProcessHandled) {
    TProbe probe;
    TEventLog log;
    TKXRHookComponent comp;
    comp.SetOnBeforeProcess(log.Event("before", true));
    comp.SetOnMessage(log.Event("message"));
    comp.SetControl(&probe);
    SendProbe(&probe);
    EXPECT_EQ(log.Entries, (std::vector<std::string>{"before", "message"}));
    EXPECT_EQ(probe.Received, 0);
}

// A registry procedure added before the components' one: it sees what the components pass on.
struct TBelow {
    std::vector<std::uint32_t> Seen;
    // Hooked before the component's procedure, so it runs after it and records exactly what the
    // component passes on.
    void Proc(TMessage& M, PKXRHookContext C) {
        Seen.push_back(M.Msg);
        C->CallPrev(M);
    }
};

TEST(HookComponent, QuitMessageIsNeitherShownNorPassedOn) {
    TProbe probe;
    TBelow below;
    TKXRWindowProc::Hook(&probe, MethodOf<&TBelow::Proc>(&below));
    TKXRHookComponent comp;
    std::vector<std::uint32_t> shown;
    comp.SetOnMessage([&](QObject*, TMessage& M, bool&) { shown.push_back(M.Msg); });
    comp.SetControl(&probe);

    // The message the test treats as quit reaches neither the component's OnMessage nor the
    // procedure below, while the ordinary message 0x0401 reaches both.
    TMessage quit{18, 0, 0};
    Perform(&probe, quit);
    TMessage other{0x0401, 0, 0};
    Perform(&probe, other);

    EXPECT_EQ(shown, std::vector<std::uint32_t>{0x0401});
    EXPECT_EQ(below.Seen, std::vector<std::uint32_t>{0x0401});
    comp.SetActive(false);
    TKXRWindowProc::Unhook(&probe, MethodOf<&TBelow::Proc>(&below));
}

// SetActive(true) without a control only records the state; the hook is made when a control is
// assigned.
TEST(HookComponent, ActiveWithoutControlHooksTheControlAssignedLater) {
    TProbe probe;
    TKXRHookComponent comp;
    comp.SetActive(false);
    comp.SetActive(true);
    EXPECT_TRUE(comp.Active());
    comp.SetControl(&probe);
    EXPECT_TRUE(Hooked(&probe));
}

// Unlike a fresh component, clearing the control switches the component off, so assigning a
// control again hooks nothing until SetActive(true).
TEST(HookComponent, ClearingTheControlLeavesItInactiveUntilActivatedAgain) {
    TProbe probe;
    TKXRHookComponent comp;
    comp.SetControl(&probe);
    comp.SetControl(nullptr);
    EXPECT_FALSE(comp.Active());
    EXPECT_FALSE(Hooked(&probe));

    comp.SetControl(&probe);
    EXPECT_FALSE(Hooked(&probe));
    comp.SetActive(true);
    EXPECT_TRUE(Hooked(&probe));
}

// Moving to a second control unhooks the first control and hooks the second; the active state is
// kept.
TEST(HookComponent, MovingToAnotherControlKeepsItActive) {
    TProbe one;
    TProbe two;
    TKXRHookComponent comp;
    comp.SetControl(&one);
    comp.SetControl(&two);
    EXPECT_TRUE(comp.Active());
    EXPECT_FALSE(Hooked(&one));
    EXPECT_TRUE(Hooked(&two));
}

TEST(HookComponent, ADestroyedControlLeavesItsComponentsInactiveWithoutControl) {
    auto* owner = new QWidget;
    auto* probe = new TProbe;
    probe->setParent(owner);
    TKXRHookComponent first;
    TKXRHookComponent second;
    first.SetControl(probe);
    second.SetControl(probe);
    delete owner; // the probe goes with it; its address stays a key to look up
    // Both components that shared the hook are reset, not only the first one notified.
    for (const TKXRHookComponent* comp : {&first, &second}) {
        EXPECT_EQ(comp->Control(), nullptr);
        EXPECT_FALSE(comp->Active());
    }
    EXPECT_EQ(THookList::Find(probe), nullptr);
}

// The destructor unhooks the control, so the next probe goes straight to the widget and Received
// becomes 1.
TEST(HookComponent, ADestroyedComponentLetsGoOfItsControl) {
    TProbe probe;
    auto* comp = new TKXRHookComponent;
    comp->SetControl(&probe);
    delete comp;
    EXPECT_FALSE(Hooked(&probe));
    EXPECT_TRUE(WindowProc(&probe) == OwnWindowProc(&probe));
    SendProbe(&probe);
    EXPECT_EQ(probe.Received, 1);
}

// Deactivating inside OnMessage takes effect only for later messages: the first probe is shown and
// still reaches the widget; the second one reaches the widget unseen, giving shown 1 and Received
// 2.
TEST(HookComponent, DeactivationFromInsideItsOwnEventStillLetsTheMessageThrough) {
    TProbe probe;
    TKXRHookComponent comp;
    int shown = 0;
    comp.SetOnMessage([&](QObject*, TMessage& M, bool&) {
        if (M.Msg != ProbeMsg) return;
        ++shown;
        comp.SetActive(false);
    });
    comp.SetControl(&probe);

    SendProbe(&probe);
    SendProbe(&probe);

    EXPECT_EQ(shown, 1);
    EXPECT_EQ(probe.Received, 2);
    EXPECT_FALSE(Hooked(&probe));
    EXPECT_TRUE(WindowProc(&probe) == OwnWindowProc(&probe));
}

// The second component is asked first; its replacement OnMessage deactivates the first, so the
// first is neither asked nor given its after event.
TEST(HookComponent, AComponentDeactivatedByAnotherOnesEventIsNotAskedAnyMore) {
    TProbe probe;
    TEventLog log;
    TKXRHookComponent first;
    TKXRHookComponent second;
    log.Watch(first, "1");
    log.Watch(second, "2");
    first.SetControl(&probe);
    second.SetControl(&probe);
    // Replaces the logging OnMessage that Watch installed, so "2.message" is not in the log.
    second.SetOnMessage([&](QObject*, TMessage& M, bool&) {
        if (M.Msg == ProbeMsg) first.SetActive(false);
    });

    SendProbe(&probe);

    EXPECT_EQ(log.Entries, (std::vector<std::string>{"2.before", "2.after"}));
    EXPECT_EQ(probe.Received, 1);
}

// The exception leaves Perform unchanged, yet the deactivation requested before the throw has
// still unhooked the control when the call returns.
TEST(HookComponent, AnExceptionFromAnEventTravelsOutAndThePendingReleaseStillHappens) {
    TProbe probe;
    TKXRHookComponent comp;
    comp.SetOnMessage([&](QObject*, TMessage& M, bool&) {
        if (M.Msg != 0x0401) return;
        comp.SetActive(false);
        throw std::runtime_error("from the event");
    });
    comp.SetControl(&probe);

    TMessage m{0x0401, 0, 0};
    EXPECT_THROW(Perform(&probe, m), std::runtime_error);
    EXPECT_FALSE(Hooked(&probe));
    EXPECT_TRUE(WindowProc(&probe) == OwnWindowProc(&probe));
}

// ---------------------------------------------------------------------------------------------
// A memo watched while it receives real input.

TEST(HookComponentMemo, RealInputReachesTheComponentAndTheMemo) {
    QWidget window;
    auto* other = new QLineEdit(&window); // holds the focus until the memo is clicked
    other->setGeometry(10, 10, 300, 20);
    auto* memo = new QPlainTextEdit(&window);
    memo->setGeometry(10, 40, 300, 120);
    window.resize(320, 170);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    other->setFocus();
    // The memo has no focus before the click, so the click must produce the focus message checked
    // below.
    ASSERT_FALSE(memo->hasFocus());

    // The component is owned by the window; OnMessage receives the component itself as Sender.
    TKXRHookComponent comp(&window);
    std::vector<TMessage> shown;
    comp.SetOnMessage([&](QObject* Sender, TMessage& M, bool& Handled) {
        EXPECT_EQ(Sender, &comp);
        // Nothing runs before this handler, so Handled always arrives false here.
        EXPECT_FALSE(Handled);
        shown.push_back(M);
    });
    comp.SetControl(memo);

    // The click goes to the viewport, the widget that actually receives the mouse events, yet the
    // component hooked on the memo must still see it.
    QTest::mouseClick(memo->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    QTest::keyClick(memo, Qt::Key_A);

    // has matches both the message number and the wParam; hasMsg matches the number only.
    const auto has = [&](std::uint32_t AMsg, std::uint32_t AWParam) {
        return std::ranges::any_of(
            shown, [&](const TMessage& m) { return m.Msg == AMsg && m.WParam == AWParam; });
    };
    const auto hasMsg = [&](std::uint32_t AMsg) {
        return std::ranges::any_of(shown, [&](const TMessage& m) { return m.Msg == AMsg; });
    };
    EXPECT_TRUE(has(0x0201, 0x0001)) << "WM_LBUTTONDOWN";
    EXPECT_TRUE(hasMsg(0x0202)) << "WM_LBUTTONUP";
    EXPECT_TRUE(hasMsg(0x0007)) << "WM_SETFOCUS";
    // 0x41 is the code of the letter A; WM_CHAR carries the typed character 'a' instead.
    EXPECT_TRUE(has(0x0100, 0x41)) << "WM_KEYDOWN";
    EXPECT_TRUE(has(0x0102, 'a')) << "WM_CHAR";
    EXPECT_TRUE(has(0x0101, 0x41)) << "WM_KEYUP";
    EXPECT_TRUE(memo->hasFocus());
    EXPECT_EQ(memo->toPlainText(), "a");

    // Once deactivated, the component is no longer told of anything: B still reaches the memo, but
    // shown does not grow.
    comp.SetActive(false);
    const auto count = shown.size();
    QTest::keyClick(memo, Qt::Key_B);
    EXPECT_EQ(shown.size(), count);
    EXPECT_EQ(memo->toPlainText(), "ab");
}

} // namespace
