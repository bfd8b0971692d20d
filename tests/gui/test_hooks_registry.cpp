// The window-procedure registry and the Qt window procedure under it, on real widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QResizeEvent>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "demo/KXRWindowProcHook.h"

using namespace vantrel;

namespace {

// The probe: a timer event of a timer that does not exist, WM_TIMER to the hook procedures.
constexpr QEvent::Type ProbeEvent = QEvent::Timer;
// Id of the probe timer; the timer mapping case expects it back as wParam.
constexpr int ProbeTimerId = 4711;

// A widget that records the events its own event handling receives.
class TProbe : public QWidget {
public:
    // Records every event type that reaches the widget's own handling, including those the hooks
    // let through.
    std::vector<QEvent::Type> Events;
    int Count(QEvent::Type AType) const {
        return static_cast<int>(std::ranges::count(Events, AType));
    }

protected:
    bool event(QEvent* AEvent) override {
        Events.push_back(AEvent->type());
        return QWidget::event(AEvent);
    }
};

// Two hook procedures that log what they see and pass it on or not.
struct TChain {
    std::vector<std::string> Log;
    std::vector<TMessage> Seen;
    bool APasses = true;
    bool BPasses = true;

    // Logs, then passes the message on only while APasses is true.
    void A(TMessage& M, PKXRHookContext C) {
        Log.push_back("A");
        if (APasses) C->CallPrev(M);
    }
    // Also keeps a copy of the message, so the tests can check its fields.
    void B(TMessage& M, PKXRHookContext C) {
        Log.push_back("B");
        Seen.push_back(M);
        if (BPasses) C->CallPrev(M);
    }
    // The same object and member give equal procedures, which lets Unhook and IsHooked find the
    // entry that Hook added.
    TKXRHookProc ProcA() { return MethodOf<&TChain::A>(this); }
    TKXRHookProc ProcB() { return MethodOf<&TChain::B>(this); }
};

void SendProbe(QWidget* AWidget) {
    QTimerEvent e(ProbeTimerId);
    QCoreApplication::sendEvent(AWidget, &e);
}

struct TOrderCase {
    bool BPasses;
    bool APasses;
    std::vector<std::string> Log;
    bool ControlGetsIt;
};

class HookOrder : public ::testing::TestWithParam<TOrderCase> {};

// B is hooked after A, so B sees the message first; whenever a procedure does not call CallPrev,
// neither the older procedures nor the widget get the message.
TEST_P(HookOrder, LastAddedSeesFirstAndEachDecidesWhetherItGoesOn) {
    const TOrderCase& c = GetParam();
    TProbe probe;
    TChain chain;
    chain.APasses = c.APasses;
    chain.BPasses = c.BPasses;
    TKXRWindowProc::Hook(&probe, chain.ProcA());
    TKXRWindowProc::Hook(&probe, chain.ProcB());

    SendProbe(&probe);

    EXPECT_EQ(chain.Log, c.Log);
    EXPECT_EQ(probe.Count(ProbeEvent), c.ControlGetsIt ? 1 : 0);
    TKXRWindowProc::Unhook(&probe, chain.ProcA());
    TKXRWindowProc::Unhook(&probe, chain.ProcB());
}

// Rows give BPasses first and APasses second: if both pass, the log is B, A and the widget gets
// the message; if A drops it, the log is B, A and the widget does not; if B drops it, the log is B
// alone.
INSTANTIATE_TEST_SUITE_P(
    Registry, HookOrder,
    ::testing::Values(TOrderCase{true, true, {"B", "A"}, true},   // passed on by both
                      TOrderCase{true, false, {"B", "A"}, false}, // A swallows
                      TOrderCase{false, true, {"B"}, false}));    // B swallows: A never sees it

TEST(Registry, HookingTwiceAddsOnceAndOneUnhookRemoves) {
    TProbe probe;
    TChain chain;
    TKXRWindowProc::Hook(&probe, chain.ProcA());
    // A second Hook with an equal procedure adds nothing, so the probe is logged once.
    TKXRWindowProc::Hook(&probe, chain.ProcA());
    SendProbe(&probe);
    EXPECT_EQ(chain.Log, std::vector<std::string>{"A"});

    TKXRWindowProc::Unhook(&probe, chain.ProcA());
    EXPECT_FALSE(TKXRWindowProc::IsHooked(&probe, chain.ProcA()));
    SendProbe(&probe);
    EXPECT_EQ(chain.Log.size(), 1u);
    // Both probes reached the widget: the first through A, the second directly after the unhook.
    EXPECT_EQ(probe.Count(ProbeEvent), 2);
}

// A null control is ignored by Hook, Unhook and IsHooked alike.
TEST(Registry, AbsentControlsAreIgnored) {
    TChain chain;
    TKXRWindowProc::Hook(nullptr, chain.ProcA());
    TKXRWindowProc::Unhook(nullptr, chain.ProcA());
    EXPECT_FALSE(TKXRWindowProc::IsHooked(nullptr, chain.ProcA()));
}

TEST(Registry, UnhookingTheLastProcedurePutsTheOwnProcedureBack) {
    TProbe probe;
    TChain chain;
    TKXRWindowProc::Hook(&probe, chain.ProcA());
    // Hooking replaces the control's window procedure with the registry's dispatch, and removing
    // the last procedure puts the own one back.
    EXPECT_FALSE(WindowProc(&probe) == OwnWindowProc(&probe));
    TKXRWindowProc::Unhook(&probe, chain.ProcA());
    EXPECT_TRUE(WindowProc(&probe) == OwnWindowProc(&probe));
}

// Another party that replaces the window procedure after the chain and keeps passing messages to
// what it replaced.
struct TOtherParty {
    QWidget* Control = nullptr;
    TWndMethod Saved;
    int Seen = 0;
    void Proc(TMessage& M) {
        ++Seen;
        Saved(M);
    }
    // Saves what is installed at that moment, the registry's dispatch, and puts its own procedure
    // in its place.
    void Install(QWidget* AControl) {
        Control = AControl;
        Saved = WindowProc(AControl);
        SetWindowProc(AControl, MethodOf<&TOtherParty::Proc>(this));
    }
};

TEST(Registry, UnhookLeavesALaterReplacementInPlaceAndMessagesStillArrive) {
    TProbe probe;
    TChain chain;
    TKXRWindowProc::Hook(&probe, chain.ProcA());
    TOtherParty other;
    other.Install(&probe);

    // The installed procedure is no longer the registry's, so Unhook leaves the other party's
    // replacement where it is.
    TKXRWindowProc::Unhook(&probe, chain.ProcA());
    EXPECT_TRUE(WindowProc(&probe) == MethodOf<&TOtherParty::Proc>(&other));

    // The other party still chains to the uninstalled dispatch, which has nothing saved any more.
    SendProbe(&probe);
    EXPECT_EQ(other.Seen, 1);
    EXPECT_TRUE(chain.Log.empty());
    // Forwarded through the emptied dispatch, the probe still reaches the widget exactly once,
    // with no chain procedure called.
    EXPECT_EQ(probe.Count(ProbeEvent), 1);
    // Puts back the procedure the other party replaced before the probe is destroyed.
    SetWindowProc(&probe, other.Saved);
}

TEST(Registry, ADestroyedControlLeavesNoItemBehind) {
    TChain chain;
    auto* owner = new QWidget;
    auto* probe = new TProbe;
    probe->setParent(owner);
    TKXRWindowProc::Hook(probe, chain.ProcA());
    delete owner; // the probe goes with it; its address stays a key to look up
    // Destroying the control removed its item, so the dangling address finds nothing and Unhook
    // has nothing to do.
    EXPECT_FALSE(TKXRWindowProc::IsHooked(probe, chain.ProcA()));
    TKXRWindowProc::Unhook(probe, chain.ProcA()); // nothing left to touch
}

TEST(Registry, AControlBeingDestroyedIsNotHooked) {
    TChain chain;
    auto* probe = new TProbe;
    int notices = 0;
    bool hookedWhileDestroying = true;
    // The callback runs while the probe is being destroyed; Hook called from there must refuse to
    // add an item.
    FreeNotification(probe, &chain, [&](QWidget* c) {
        ++notices;
        TKXRWindowProc::Hook(c, chain.ProcA());
        hookedWhileDestroying = TKXRWindowProc::IsHooked(c, chain.ProcA());
    });
    delete probe;
    EXPECT_EQ(notices, 1);
    EXPECT_FALSE(hookedWhileDestroying);
}

TEST(Registry, CancelledNoticeIsNotDelivered) {
    auto* probe = new TProbe;
    int notices = 0;
    FreeNotification(probe, &notices, [&](QWidget*) { ++notices; });
    // Cancelling with the same key as the registration means the callback is never run.
    RemoveFreeNotification(probe, &notices);
    delete probe;
    EXPECT_EQ(notices, 0);
}

TEST(Registry, AControlDestroyedByAHookEndsTheMessageThere) {
    TChain chain;
    QPointer<TProbe> probe = new TProbe;
    struct TDestroyer {
        QPointer<TProbe>* Probe;
        void Proc(TMessage& M, PKXRHookContext C) {
            delete Probe->data();
            C->CallPrev(M); // the chain is gone: nothing more happens
        }
    } destroyer{&probe};
    TKXRWindowProc::Hook(probe, chain.ProcA());
    // Added last, the destroyer runs first and deletes the probe in the middle of dispatch; A
    // never runs, and the QPointer turns null.
    TKXRWindowProc::Hook(probe, MethodOf<&TDestroyer::Proc>(&destroyer));

    SendProbe(probe);

    EXPECT_TRUE(probe.isNull());
    EXPECT_TRUE(chain.Log.empty());
}

// A procedure that removes itself, or the whole chain, while the message is on its way.
struct TSelfRemover {
    QWidget* Control;
    TChain* Chain;
    bool RemoveAll;
    // Removes itself, and in the second round A as well, while its own call is still in progress,
    // and only then passes the message on.
    void Proc(TMessage& M, PKXRHookContext C) {
        TKXRWindowProc::Unhook(Control, MethodOf<&TSelfRemover::Proc>(this));
        if (RemoveAll) TKXRWindowProc::Unhook(Control, Chain->ProcA());
        C->CallPrev(M);
    }
};

TEST(Registry, RemovalWhileAMessageIsOnItsWayKeepsPositionsInBounds) {
    for (const bool removeAll : {false, true}) {
        SCOPED_TRACE(removeAll ? "whole chain removed" : "only itself removed");
        TProbe probe;
        TChain chain;
        TSelfRemover remover{&probe, &chain, removeAll};
        TKXRWindowProc::Hook(&probe, chain.ProcA());
        TKXRWindowProc::Hook(&probe, MethodOf<&TSelfRemover::Proc>(&remover));

        SendProbe(&probe);

        // Removing only itself still lets the message reach A; removing the whole chain leaves
        // nothing to call, yet the widget still gets the probe and its own procedure is back.
        EXPECT_EQ(chain.Log,
                  removeAll ? std::vector<std::string>{} : std::vector<std::string>{"A"});
        EXPECT_EQ(probe.Count(ProbeEvent), 1);
        EXPECT_EQ(WindowProc(&probe) == OwnWindowProc(&probe), removeAll);
        TKXRWindowProc::Unhook(&probe, chain.ProcA());
    }
}

TEST(Registry, PerformReachesTheChainButNoEvent) {
    TProbe probe;
    TChain chain;
    TKXRWindowProc::Hook(&probe, chain.ProcB());
    const auto before = probe.Events.size();
    // Perform feeds the message straight into the chain without building any QEvent, so the
    // widget's event list does not grow and Result stays 0.
    TMessage m{0x0401, 7, -3};
    Perform(&probe, m);
    ASSERT_EQ(chain.Seen.size(), 1u);
    EXPECT_EQ(chain.Seen[0].Msg, 0x0401u);
    EXPECT_EQ(chain.Seen[0].WParam, 7u);
    EXPECT_EQ(chain.Seen[0].LParam, -3);
    EXPECT_EQ(m.Result, 0);
    EXPECT_EQ(probe.Events.size(), before);
    TKXRWindowProc::Unhook(&probe, chain.ProcB());
}

// ---------------------------------------------------------------------------------------------
// The events turned into messages.

struct TMappingCase {
    const char* Name;
    // A factory, so that each case builds a fresh event when it is sent.
    std::function<std::unique_ptr<QEvent>()> Make;
    std::vector<TMessage> Expected;
};

std::unique_ptr<QEvent> Mouse(QEvent::Type AType, Qt::MouseButton AButton,
                              Qt::MouseButtons AButtons, Qt::KeyboardModifiers AModifiers = {}) {
    // Only the local position 12, 34 enters the message: (34 << 16) | 12; the global position is
    // ignored.
    return std::make_unique<QMouseEvent>(AType, QPointF(12, 34), QPointF(112, 134), AButton,
                                         AButtons, AModifiers);
}

std::unique_ptr<QEvent> Key(QEvent::Type AType, int AKey, const QString& AText,
                            bool ARepeat = false) {
    // Every key event carries native scan code 38; that is why every key case expects the same
    // 0x1E in the scan-code field, whatever the key.
    return std::make_unique<QKeyEvent>(AType, AKey, Qt::NoModifier, 38, 0, 0, AText, ARepeat);
}

const std::vector<TMappingCase>& MappingCases() {
    static const std::vector<TMappingCase> cases = {
        {"mouse move",
         [] { return Mouse(QEvent::MouseMove, Qt::NoButton, Qt::NoButton); },
         {{0x0200, 0, (34 << 16) | 12}}},
        {"left down",
         [] { return Mouse(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton); },
         {{0x0201, 0x0001, (34 << 16) | 12}}},
        {"right up with shift",
         [] {
             return Mouse(QEvent::MouseButtonRelease, Qt::RightButton, Qt::NoButton,
                          Qt::ShiftModifier);
         },
         {{0x0205, 0x0004, (34 << 16) | 12}}},
        {"middle double click",
         [] {
             return Mouse(QEvent::MouseButtonDblClick, Qt::MiddleButton, Qt::MiddleButton,
                          Qt::ControlModifier);
         },
         {{0x0209, 0x0018, (34 << 16) | 12}}},
        {"key down with text",
         [] { return Key(QEvent::KeyPress, Qt::Key_A, "a"); },
         {{0x0100, 0x41, 0x1E0001}, {0x0102, 'a', 0x1E0001}}},
        {"repeated key down without text",
         [] { return Key(QEvent::KeyPress, Qt::Key_Left, "", true); },
         {{0x0100, 0x25, 0x401E0001}}},
        {"key up",
         [] { return Key(QEvent::KeyRelease, Qt::Key_A, "a"); },
         {{0x0101, 0x41, static_cast<std::int32_t>(0xC01E0001u)}}},
        {"focus in",
         [] { return std::make_unique<QFocusEvent>(QEvent::FocusIn); },
         {{0x0007, 0, 0}}},
        {"focus out",
         [] { return std::make_unique<QFocusEvent>(QEvent::FocusOut); },
         {{0x0008, 0, 0}}},
        {"enter",
         [] { return std::make_unique<QEnterEvent>(QPointF(1, 2), QPointF(1, 2), QPointF(1, 2)); },
         {{0xB013, 0, 0}}},
        {"leave", [] { return std::make_unique<QEvent>(QEvent::Leave); }, {{0xB014, 0, 0}}},
        {"resize",
         [] { return std::make_unique<QResizeEvent>(QSize(640, 480), QSize(1, 1)); },
         {{0x0005, 0, (480 << 16) | 640}}},
        {"timer",
         [] { return std::make_unique<QTimerEvent>(ProbeTimerId); },
         {{0x0113, ProbeTimerId, 0}}},
        // Events of the toolkit's own, without a window-message counterpart.
        {"shortcut override", [] { return Key(QEvent::ShortcutOverride, Qt::Key_A, "a"); }, {}},
        {"polish", [] { return std::make_unique<QEvent>(QEvent::Polish); }, {}},
        {"user event",
         [] { return std::make_unique<QEvent>(static_cast<QEvent::Type>(QEvent::User + 7)); },
         {}},
        // A window is activated, not the widgets inside it.
        {"activation of a child",
         [] { return std::make_unique<QEvent>(QEvent::WindowActivate); },
         {}},
    };
    return cases;
}

TEST(EventMessages, EachEventBecomesItsMessages) {
    // The probe is a child, so the WindowActivate case checks that only windows get activation
    // messages.
    QWidget window; // the probe is a child widget
    auto* probe = new TProbe;
    probe->setParent(&window);
    TChain chain;
    TKXRWindowProc::Hook(probe, chain.ProcB());
    for (const TMappingCase& c : MappingCases()) {
        SCOPED_TRACE(c.Name);
        chain.Seen.clear();
        const std::unique_ptr<QEvent> e = c.Make();
        // sendEvent is synchronous, so Seen holds every message the event produced.
        QCoreApplication::sendEvent(probe, e.get());
        ASSERT_EQ(chain.Seen.size(), c.Expected.size());
        for (std::size_t i = 0; i < c.Expected.size(); ++i) {
            EXPECT_EQ(chain.Seen[i].Msg, c.Expected[i].Msg) << i;
            EXPECT_EQ(chain.Seen[i].WParam, c.Expected[i].WParam) << i;
            EXPECT_EQ(chain.Seen[i].LParam, c.Expected[i].LParam) << i;
        }
    }
    TKXRWindowProc::Unhook(probe, chain.ProcB());
}

// A procedure that swallows one message number.
struct TSwallow {
    std::uint32_t Msg;
    void Proc(TMessage& M, PKXRHookContext C) {
        // Passes on everything except its one number; 0 matches no message from a key press, so
        // nothing is swallowed then.
        if (M.Msg != Msg) C->CallPrev(M);
    }
};

TEST(EventMessages, AnEventReachesTheWidgetOnlyWhenNoneOfItsMessagesIsSwallowed) {
    // A key press with text becomes a key-down and a character message; swallowing either one
    // keeps the whole event from the memo, leaving its text empty.
    for (const std::uint32_t swallowed : {0x0100u, 0x0102u, 0u}) {
        SCOPED_TRACE(swallowed);
        QPlainTextEdit memo;
        TSwallow swallow{swallowed};
        TKXRWindowProc::Hook(&memo, MethodOf<&TSwallow::Proc>(&swallow));
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
        QCoreApplication::sendEvent(&memo, &press);
        EXPECT_EQ(memo.toPlainText(), swallowed == 0 ? "x" : "");
        TKXRWindowProc::Unhook(&memo, MethodOf<&TSwallow::Proc>(&swallow));
    }
}

TEST(EventMessages, TheViewportOfAMemoIsCoveredAndStillWorks) {
    QPlainTextEdit memo;
    memo.setPlainText("hello");
    memo.moveCursor(QTextCursor::End);
    memo.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&memo));
    TChain chain;
    TKXRWindowProc::Hook(&memo, chain.ProcB());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::LeftButton,
                      Qt::LeftButton, Qt::ShiftModifier);
    // The press goes to the viewport, yet the chain hooked on the memo sees it as a left button
    // down, and the memo's own handling still runs afterwards.
    QCoreApplication::sendEvent(memo.viewport(), &press);
    ASSERT_FALSE(chain.Seen.empty());
    EXPECT_EQ(chain.Seen.back().Msg, 0x0201u);
    // The scroll area's own handling ran: shift-click from the end selected back to the start.
    EXPECT_EQ(memo.textCursor().selectedText(), "hello");
    TKXRWindowProc::Unhook(&memo, chain.ProcB());
}

// ---------------------------------------------------------------------------------------------
// Finalization: it frees the registry, which the next Hook creates again.

TEST(RegistryFinalization, WaitsForTheLastHookedControlAndTheApplicationsFinalizer) {
    TChain chain;
    auto* probe = new TProbe;
    TKXRWindowProc::Hook(probe, chain.ProcA());

    // With a control still hooked, Finalize only defers and the chain keeps working.
    TKXRWindowProc::Finalize();
    EXPECT_EQ(TKXRWindowProc::FinalizationState(), TKXRWindowProc::fsDeferred);
    SendProbe(probe);
    EXPECT_EQ(chain.Log.size(), 1u); // still working

    delete probe;
    QObject* finalizer =
        qApp->findChild<QObject*>("TKXRWindowProc.TFinalizer", Qt::FindDirectChildrenOnly);
    ASSERT_NE(finalizer, nullptr);
    EXPECT_EQ(TKXRWindowProc::FinalizationState(), TKXRWindowProc::fsDeferred);
    // Destroying the last hooked control is not enough on its own; finalizing completes only once
    // the application's finalizer child object is also gone.
    delete finalizer;
    EXPECT_EQ(TKXRWindowProc::FinalizationState(), TKXRWindowProc::fsFinalized);

    TProbe again;
    // The next Hook creates the registry again and returns it to the running state.
    TKXRWindowProc::Hook(&again, chain.ProcA());
    EXPECT_EQ(TKXRWindowProc::FinalizationState(), TKXRWindowProc::fsRunning);
    EXPECT_TRUE(TKXRWindowProc::IsHooked(&again, chain.ProcA()));
    TKXRWindowProc::Unhook(&again, chain.ProcA());
}

} // namespace
