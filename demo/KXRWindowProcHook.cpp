#include "demo/KXRWindowProcHook.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QResizeEvent>
#include <QTimerEvent>
#include <QVarLengthArray>
#include <QWheelEvent>
#include <algorithm>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vantrel {

namespace {

// ---------------------------------------------------------------------------------------------
// How an event becomes window messages: the messages a window would receive for it, Win32
// numbers, each once. An event that has no window-message counterpart (the toolkit's own
// notifications: polishing, layout, shortcut and input-method queries, ...) gives none.
//
// A scroll area such as a memo is one window made of two widgets: the frame (the widget itself,
// its border being the window's non-client area) and the client area (its viewport). Each row
// says which of them reports the event, so that an event that both receive is reported once.
// Mouse positions are in client coordinates, as in a window's mouse messages.

enum TPart : std::uint8_t {
    ptWhole = 1,  // a widget without a viewport
    ptFrame = 2,  // a scroll area's own widget
    ptClient = 4, // a scroll area's viewport
};
constexpr std::uint8_t AnyPart = ptWhole | ptFrame | ptClient;

enum class TParams {
    None,           // WParam 0, LParam 0
    Mouse,          // WParam MK_ flags, LParam MAKELPARAM(x, y) in client coordinates
    Wheel,          // WParam MAKEWPARAM(MK_ flags, delta), LParam screen MAKELPARAM(x, y)
    Key,            // WParam virtual-key code, LParam key data (repeat 1, scan code, bits 30/31)
    Position,       // WParam 0, LParam MAKELPARAM(x, y) of the new position
    Size,           // WParam 0 (SIZE_RESTORED), LParam MAKELPARAM(width, height)
    One,            // WParam 1
    TimerId,        // WParam the timer's id
    ScreenPosition, // WParam 0, LParam screen MAKELPARAM(x, y)
    Enabled,        // WParam 1 when the widget is now enabled, else 0
    Paint,          // none when only the blinking caret is redrawn: the system draws it
    Activation,     // WParam WA_ACTIVE (1) or WA_INACTIVE (0); top-level windows only
};

struct TEventRow {
    QEvent::Type Event;
    std::uint8_t Parts;
    std::uint32_t Msg;
    TParams Params;
};

constexpr TEventRow EventMessages[] = {
    {QEvent::MouseMove, AnyPart, 0x0200, TParams::Mouse}, // WM_MOUSEMOVE
    {QEvent::MouseButtonPress, AnyPart, 0x0201,
     TParams::Mouse}, // WM_LBUTTONDOWN; right +3, middle +6
    {QEvent::MouseButtonRelease, AnyPart, 0x0202,
     TParams::Mouse}, // WM_LBUTTONUP; right +3, middle +6
    {QEvent::MouseButtonDblClick, AnyPart, 0x0203,
     TParams::Mouse},                                 // WM_LBUTTONDBLCLK; right +3, middle +6
    {QEvent::Wheel, AnyPart, 0x020A, TParams::Wheel}, // WM_MOUSEWHEEL
    {QEvent::KeyPress, ptWhole | ptFrame, 0x0100,
     TParams::Key}, // WM_KEYDOWN, then one WM_CHAR (0x0102,
                    // WParam the code unit) per UTF-16
                    // unit of the event's text
    {QEvent::KeyRelease, ptWhole | ptFrame, 0x0101, TParams::Key}, // WM_KEYUP
    {QEvent::FocusIn, ptWhole | ptFrame, 0x0007, TParams::None},   // WM_SETFOCUS
    {QEvent::FocusOut, ptWhole | ptFrame, 0x0008, TParams::None},  // WM_KILLFOCUS
    {QEvent::Enter, ptWhole | ptFrame, 0xB013, TParams::None},     // CM_MOUSEENTER
    {QEvent::Leave, ptWhole | ptFrame, 0xB014, TParams::None},     // CM_MOUSELEAVE
    {QEvent::Paint, ptWhole | ptClient, 0x000F, TParams::Paint},   // WM_PAINT
    {QEvent::Paint, ptFrame, 0x0085, TParams::None},               // WM_NCPAINT: the border
    {QEvent::Move, ptWhole | ptFrame, 0x0003, TParams::Position},  // WM_MOVE
    {QEvent::Resize, ptWhole | ptClient, 0x0005, TParams::Size}, // WM_SIZE: the client area's size
    {QEvent::Show, ptWhole | ptFrame, 0x0018, TParams::One},     // WM_SHOWWINDOW, shown
    {QEvent::Hide, ptWhole | ptFrame, 0x0018, TParams::None},    // WM_SHOWWINDOW, hidden
    {QEvent::EnabledChange, ptWhole | ptFrame, 0x000A, TParams::Enabled},       // WM_ENABLE
    {QEvent::Close, ptWhole | ptFrame, 0x0010, TParams::None},                  // WM_CLOSE
    {QEvent::Timer, AnyPart, 0x0113, TParams::TimerId},                         // WM_TIMER
    {QEvent::ContextMenu, AnyPart, 0x007B, TParams::ScreenPosition},            // WM_CONTEXTMENU
    {QEvent::WindowActivate, ptWhole | ptFrame, 0x0006, TParams::Activation},   // WM_ACTIVATE
    {QEvent::WindowDeactivate, ptWhole | ptFrame, 0x0006, TParams::Activation}, // WM_ACTIVATE
};

constexpr std::uint32_t MsgChar = 0x0102; // WM_CHAR

std::int32_t MakeLParam(int ALow, int AHigh) {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(AHigh) << 16) |
                                     (static_cast<std::uint32_t>(ALow) & 0xFFFFu));
}

std::uint32_t MouseKeys(Qt::MouseButtons AButtons, Qt::KeyboardModifiers AModifiers) {
    std::uint32_t keys = 0;
    if (AButtons & Qt::LeftButton) keys |= 0x0001;        // MK_LBUTTON
    if (AButtons & Qt::RightButton) keys |= 0x0002;       // MK_RBUTTON
    if (AModifiers & Qt::ShiftModifier) keys |= 0x0004;   // MK_SHIFT
    if (AModifiers & Qt::ControlModifier) keys |= 0x0008; // MK_CONTROL
    if (AButtons & Qt::MiddleButton) keys |= 0x0010;      // MK_MBUTTON
    return keys;
}

// Win32 virtual-key code of a Qt key; 0 for keys whose code depends on the keyboard layout.
std::uint32_t VirtualKey(int AKey) {
    if ((AKey >= Qt::Key_A && AKey <= Qt::Key_Z) || (AKey >= Qt::Key_0 && AKey <= Qt::Key_9))
        return static_cast<std::uint32_t>(AKey); // same codes in both
    if (AKey >= Qt::Key_F1 && AKey <= Qt::Key_F24)
        return 0x70u + static_cast<std::uint32_t>(AKey - Qt::Key_F1);
    switch (AKey) {
    case Qt::Key_Backspace: return 0x08;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return 0x09;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 0x0D;
    case Qt::Key_Shift: return 0x10;
    case Qt::Key_Control: return 0x11;
    case Qt::Key_Alt: return 0x12;
    case Qt::Key_Pause: return 0x13;
    case Qt::Key_CapsLock: return 0x14;
    case Qt::Key_Escape: return 0x1B;
    case Qt::Key_Space: return 0x20;
    case Qt::Key_PageUp: return 0x21;
    case Qt::Key_PageDown: return 0x22;
    case Qt::Key_End: return 0x23;
    case Qt::Key_Home: return 0x24;
    case Qt::Key_Left: return 0x25;
    case Qt::Key_Up: return 0x26;
    case Qt::Key_Right: return 0x27;
    case Qt::Key_Down: return 0x28;
    case Qt::Key_Print: return 0x2C;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Meta: return 0x5B;
    case Qt::Key_Menu: return 0x5D;
    case Qt::Key_NumLock: return 0x90;
    case Qt::Key_ScrollLock: return 0x91;
    default: return 0;
    }
}

// Repeat count 1; the scan code (XKB key codes are Linux key codes + 8, which are the PC scan
// codes that Windows reports); bit 30 the previous key state; bit 31 set on release.
std::int32_t KeyData(const QKeyEvent& AEvent) {
    std::uint32_t data = 1;
    const std::uint32_t native = AEvent.nativeScanCode();
    if (native > 8) data |= ((native - 8) & 0xFFu) << 16;
    if (AEvent.type() == QEvent::KeyRelease)
        data |= 0xC0000000u;
    else if (AEvent.isAutoRepeat())
        data |= 0x40000000u;
    return static_cast<std::int32_t>(data);
}

TMessage MessageOf(std::uint32_t AMsg, std::uint32_t AWParam, std::int32_t ALParam) {
    return TMessage{AMsg, AWParam, ALParam, 0};
}

using TMessages = QVarLengthArray<TMessage, 4>;

// The messages of an event by its row; AClientOrigin is where the client area begins in the
// coordinates of ATarget.
TMessages MessagesOf(const TEventRow& ARow, QWidget* ATarget, QEvent* AEvent,
                     QPoint AClientOrigin) {
    TMessages out;
    switch (ARow.Params) {
    case TParams::None:
    case TParams::Paint: out.append(MessageOf(ARow.Msg, 0, 0)); break;
    case TParams::One: out.append(MessageOf(ARow.Msg, 1, 0)); break;
    case TParams::Mouse: {
        const auto& e = static_cast<const QMouseEvent&>(*AEvent);
        std::uint32_t msg = ARow.Msg;
        if (AEvent->type() != QEvent::MouseMove) {
            if (e.button() == Qt::RightButton)
                msg += 3;
            else if (e.button() == Qt::MiddleButton)
                msg += 6;
            else if (e.button() != Qt::LeftButton)
                break; // no message for the other buttons
        }
        const QPoint p = e.position().toPoint() - AClientOrigin;
        out.append(MessageOf(msg, MouseKeys(e.buttons(), e.modifiers()), MakeLParam(p.x(), p.y())));
        break;
    }
    case TParams::Wheel: {
        const auto& e = static_cast<const QWheelEvent&>(*AEvent);
        const QPoint p = e.globalPosition().toPoint();
        const std::uint32_t delta = static_cast<std::uint16_t>(e.angleDelta().y());
        out.append(MessageOf(ARow.Msg, (delta << 16) | MouseKeys(e.buttons(), e.modifiers()),
                             MakeLParam(p.x(), p.y())));
        break;
    }
    case TParams::Key: {
        const auto& e = static_cast<const QKeyEvent&>(*AEvent);
        const std::int32_t data = KeyData(e);
        out.append(MessageOf(ARow.Msg, VirtualKey(e.key()), data));
        if (AEvent->type() == QEvent::KeyPress)
            for (const QChar c : e.text()) out.append(MessageOf(MsgChar, c.unicode(), data));
        break;
    }
    case TParams::Position: {
        const QPoint p = static_cast<const QMoveEvent&>(*AEvent).pos();
        out.append(MessageOf(ARow.Msg, 0, MakeLParam(p.x(), p.y())));
        break;
    }
    case TParams::Size: {
        const QSize s = static_cast<const QResizeEvent&>(*AEvent).size();
        out.append(MessageOf(ARow.Msg, 0, MakeLParam(s.width(), s.height())));
        break;
    }
    case TParams::TimerId:
        out.append(MessageOf(
            ARow.Msg, static_cast<std::uint32_t>(static_cast<QTimerEvent*>(AEvent)->timerId()), 0));
        break;
    case TParams::ScreenPosition: {
        const QPoint p = static_cast<const QContextMenuEvent&>(*AEvent).globalPos();
        out.append(MessageOf(ARow.Msg, 0, MakeLParam(p.x(), p.y())));
        break;
    }
    case TParams::Enabled: out.append(MessageOf(ARow.Msg, ATarget->isEnabled() ? 1 : 0, 0)); break;
    case TParams::Activation:
        if (ATarget->isWindow())
            out.append(MessageOf(ARow.Msg, AEvent->type() == QEvent::WindowActivate ? 1 : 0, 0));
        break;
    }
    return out;
}

// What tells an input event and its copies apart from other input events. An input event that
// the client area leaves unhandled travels on to the frame as a copy with the same stamp.
struct TInputStamp {
    QEvent::Type Type;
    quint64 Timestamp;
    QPoint Global;
    friend bool operator==(const TInputStamp&, const TInputStamp&) = default;
};

std::optional<TInputStamp> InputStampOf(const QEvent* AEvent) {
    switch (AEvent->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel: {
        const auto& e = static_cast<const QSinglePointEvent&>(*AEvent);
        return TInputStamp{e.type(), e.timestamp(), e.globalPosition().toPoint()};
    }
    case QEvent::ContextMenu: {
        const auto& e = static_cast<const QContextMenuEvent&>(*AEvent);
        return TInputStamp{e.type(), e.timestamp(), e.globalPos()};
    }
    default: return std::nullopt;
    }
}

// How far the blinking caret's repaint reaches beyond the text cursor's rectangle.
constexpr int CaretMarginX = 8;
constexpr int CaretMarginY = 2;

// The scroll area's own handling of its viewport's events, which it otherwise gets through an
// event filter of its own that a hooked viewport passes over.
struct TScrollAreaAccess : QAbstractScrollArea {
    static bool ViewportEvent(QAbstractScrollArea* AArea, QEvent* AEvent) {
        return (AArea->*&TScrollAreaAccess::viewportEvent)(AEvent);
    }
};

// ---------------------------------------------------------------------------------------------
// The window-procedure slot of one widget: a child object, so that it lives exactly as long as
// the widget, and the event filter that feeds the procedure while it is replaced.

class TWndProcSlot;
std::unordered_map<const QWidget*, TWndProcSlot*> GSlots;

class TWndProcSlot final : public QObject {
public:
    explicit TWndProcSlot(QWidget* AWidget) : QObject(AWidget), FWidget(AWidget) {
        FProc = OwnProc();
        GSlots[AWidget] = this;
        connect(AWidget, &QObject::destroyed, this, [this] {
            FDestroying = true;
            DeliverNotices();
        });
    }

    // Goes with the widget's children or, when created after the widget's destruction began, at
    // the very end of it; notices requested after the destruction signal are delivered here.
    ~TWndProcSlot() override {
        FDestroying = true;
        GSlots.erase(FWidget);
        DeliverNotices();
    }

    TWndMethod OwnProc() { return MethodOf<&TWndProcSlot::Own>(this); }
    TWndMethod Proc() const { return FProc; }
    bool Destroying() const { return FDestroying; }

    void SetProc(TWndMethod AProc) {
        FProc = AProc;
        const bool intercept = !(AProc == OwnProc());
        if (intercept == FIntercepting) return;
        FIntercepting = intercept;
        // A window sees the mouse move over it whether a button is held or not; a widget only
        // with mouse tracking, which is switched on for as long as the procedure is replaced.
        if (intercept) {
            FWidget->installEventFilter(this);
            FWidgetTracked = FWidget->hasMouseTracking();
            FWidget->setMouseTracking(true);
            if (auto* area = qobject_cast<QAbstractScrollArea*>(FWidget)) {
                FViewport = area->viewport();
                FViewport->installEventFilter(this);
                FViewportTracked = FViewport->hasMouseTracking();
                FViewport->setMouseTracking(true);
            }
        } else {
            FWidget->removeEventFilter(this);
            FWidget->setMouseTracking(FWidgetTracked);
            if (FViewport) {
                FViewport->removeEventFilter(this);
                FViewport->setMouseTracking(FViewportTracked);
            }
            FViewport = nullptr;
            FLastClientInput.reset();
        }
    }

    void Perform(TMessage& AMessage) {
        TFrame frame{nullptr, nullptr, false, false, nullptr};
        Call(frame, AMessage);
    }

    void AddNotice(const void* AReceiver, std::function<void(QWidget*)> ANotify) {
        RemoveNotice(AReceiver);
        FNotices.emplace_back(AReceiver, std::move(ANotify));
    }

    void RemoveNotice(const void* AReceiver) {
        std::erase_if(FNotices, [&](const auto& n) { return n.first == AReceiver; });
    }

protected:
    bool eventFilter(QObject* AWatched, QEvent* AEvent) override {
        if (AWatched != FWidget && AWatched != FViewport) return false;
        const TMessages messages = Translate(static_cast<QWidget*>(AWatched), AEvent);
        if (messages.isEmpty()) return false; // no window message: the event goes its usual way
        // The event reaches the widget with its last message, and only when every message of the
        // event got through the procedure: a procedure that swallows any of them keeps it back.
        bool passed = true;
        const QPointer<TWndProcSlot> alive(this);
        for (qsizetype i = 0; i < messages.size() && alive; ++i) {
            TFrame frame{AWatched, AEvent, passed && i == messages.size() - 1, false, nullptr};
            TMessage message = messages[i];
            Call(frame, message);
            passed = passed && frame.Reached;
        }
        return true;
    }

private:
    TPart PartOf(const QWidget* ATarget) const {
        if (!FViewport) return ptWhole;
        return ATarget == FViewport ? ptClient : ptFrame;
    }

    TMessages Translate(QWidget* ATarget, QEvent* AEvent) {
        const TPart part = PartOf(ATarget);
        const auto row = std::find_if(
            std::begin(EventMessages), std::end(EventMessages),
            [&](const TEventRow& r) { return r.Event == AEvent->type() && (r.Parts & part) != 0; });
        if (row == std::end(EventMessages)) return {};
        if (const std::optional<TInputStamp> stamp = InputStampOf(AEvent)) {
            if (part == ptClient) {
                FLastClientInput = stamp;
            } else if (part == ptFrame && FLastClientInput == stamp) {
                FLastClientInput.reset();
                return {}; // reported when the client area received it
            }
        }
        if (row->Params == TParams::Paint &&
            IsCaretRepaint(ATarget, static_cast<const QPaintEvent&>(*AEvent)))
            return {};
        return MessagesOf(*row, ATarget, AEvent, part == ptFrame ? FViewport->pos() : QPoint());
    }

    // A repaint within the text cursor's neighbourhood: the caret blinking. Only a widget that
    // takes text input has a text cursor.
    bool IsCaretRepaint(const QWidget* ATarget, const QPaintEvent& AEvent) const {
        if (!FWidget->testAttribute(Qt::WA_InputMethodEnabled)) return false;
        const QRect caret = FWidget->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        if (caret.height() <= 0) return false; // no text cursor
        const QRect near = caret.translated(ATarget->mapFrom(FWidget, QPoint(0, 0)))
                               .adjusted(-CaretMarginX, -CaretMarginY, CaretMarginX, CaretMarginY);
        return near.contains(AEvent.region().boundingRect());
    }

    // One dispatch in progress; the innermost tells the own procedure which event to hand over.
    struct TFrame {
        QObject* Target;
        QEvent* Event;
        bool Deliver;
        bool Reached;
        TFrame* Outer;
    };

    void Call(TFrame& AFrame, TMessage& AMessage) {
        AFrame.Outer = FTop;
        FTop = &AFrame;
        struct TPop {
            QPointer<TWndProcSlot> Slot;
            TFrame* Outer;
            ~TPop() {
                if (Slot) Slot->FTop = Outer;
            }
        } pop{this, AFrame.Outer};
        const TWndMethod proc = FProc;
        proc(AMessage);
    }

    void Own(TMessage& AMessage) {
        TFrame* frame = FTop;
        AMessage.Result = 0;
        if (frame == nullptr) return;
        frame->Reached = true;
        if (!frame->Deliver) return;
        frame->Deliver = false; // an event is handed over once, however often it is passed on
        bool recognised;
        if (frame->Target == FWidget) {
            recognised = static_cast<QObject*>(FWidget)->event(frame->Event);
        } else {
            auto* area = qobject_cast<QAbstractScrollArea*>(FWidget);
            const QPointer<QObject> viewport = frame->Target;
            recognised = (area && TScrollAreaAccess::ViewportEvent(area, frame->Event)) ||
                         (viewport && viewport->event(frame->Event));
        }
        AMessage.Result = recognised ? 1 : 0; // the widget may be gone now: no member access
    }

    void DeliverNotices() {
        while (!FNotices.empty()) {
            auto notice = std::move(FNotices.front());
            FNotices.erase(FNotices.begin());
            notice.second(FWidget);
        }
    }

    QWidget* FWidget;
    TWndMethod FProc;
    bool FIntercepting = false;
    bool FDestroying = false;
    bool FWidgetTracked = false;
    bool FViewportTracked = false;
    QPointer<QWidget> FViewport;
    std::optional<TInputStamp> FLastClientInput;
    TFrame* FTop = nullptr;
    std::vector<std::pair<const void*, std::function<void(QWidget*)>>> FNotices;
};

TWndProcSlot* FindSlot(const QWidget* AWidget) {
    const auto it = GSlots.find(AWidget);
    return it == GSlots.end() ? nullptr : it->second;
}

TWndProcSlot& SlotOf(QWidget* AWidget) {
    if (TWndProcSlot* slot = FindSlot(AWidget)) return *slot;
    return *new TWndProcSlot(AWidget); // owned by the widget
}

} // namespace

TWndMethod WindowProc(QWidget* AControl) { return SlotOf(AControl).Proc(); }
void SetWindowProc(QWidget* AControl, TWndMethod AProc) { SlotOf(AControl).SetProc(AProc); }
TWndMethod OwnWindowProc(QWidget* AControl) { return SlotOf(AControl).OwnProc(); }
void Perform(QWidget* AControl, TMessage& AMessage) { SlotOf(AControl).Perform(AMessage); }

bool IsDestroying(QWidget* AControl) {
    const TWndProcSlot* slot = FindSlot(AControl);
    return slot != nullptr && slot->Destroying();
}

void FreeNotification(QWidget* AControl, const void* AReceiver,
                      std::function<void(QWidget*)> ANotify) {
    SlotOf(AControl).AddNotice(AReceiver, std::move(ANotify));
}

void RemoveFreeNotification(QWidget* AControl, const void* AReceiver) {
    if (TWndProcSlot* slot = FindSlot(AControl)) slot->RemoveNotice(AReceiver);
}

// ---------------------------------------------------------------------------------------------
// The registry.

class TKXRWindowProc::TItem {
public:
    explicit TItem(QWidget* AControl);
    ~TItem();
    TItem(const TItem&) = delete;
    TItem& operator=(const TItem&) = delete;

    void Add(const TKXRHookProc& P);
    void Remove(const TKXRHookProc& P);
    bool Contains(const TKXRHookProc& P) const {
        return std::ranges::find(FProcs, P) != FProcs.end();
    }
    void CallOldProc(TMessage& M);

    QWidget* FControl;
    TWndMethod FOldProc;
    std::vector<TKXRHookProc> FProcs;

private:
    void Install();
    void Uninstall();
    void WndProc(TMessage& M);
    TWndMethod Dispatch() { return MethodOf<&TItem::WndProc>(this); }
};

namespace {

// Receives the destruction notices of hooked controls.
class TNotifier {
public:
    void Notification(QWidget* AControl);
};

// Created together by the first Hook and freed together by the finalization.
struct TRegistry {
    std::unordered_map<const QWidget*, std::unique_ptr<TKXRWindowProc::TItem>> Items;
    std::unordered_set<const TKXRWindowProc::TItem*> LiveItems;
    TNotifier Notifier;
};

std::unique_ptr<TRegistry> GRegistry;
TKXRWindowProc::TFinalizationState GFinalizationState = TKXRWindowProc::fsRunning;

bool IsLive(const TKXRWindowProc::TItem* AItem) {
    return GRegistry && GRegistry->LiveItems.contains(AItem);
}

TKXRWindowProc::TItem* FindItem(const QWidget* C) {
    if (!GRegistry) return nullptr;
    const auto it = GRegistry->Items.find(C);
    return it == GRegistry->Items.end() ? nullptr : it->second.get();
}

// Retries the finalization when the application object destroys it.
class TFinalizer final : public QObject {
public:
    explicit TFinalizer(QObject* AOwner) : QObject(AOwner) {
        setObjectName("TKXRWindowProc.TFinalizer");
    }
    ~TFinalizer() override { TKXRWindowProc::Finalize(); }
};

void DeferredFinalizationCheck() {
    if (GFinalizationState == TKXRWindowProc::fsDeferred && QCoreApplication::instance() != nullptr)
        new TFinalizer(QCoreApplication::instance()); // owned by the application object
}

void TNotifier::Notification(QWidget* AControl) {
    if (const auto it = GRegistry->Items.find(AControl); it != GRegistry->Items.end()) {
        std::unique_ptr<TKXRWindowProc::TItem> item = std::move(it->second);
        GRegistry->Items.erase(it);
        GRegistry->LiveItems.erase(item.get());
    }
    DeferredFinalizationCheck();
}

// Runs the finalization at program end. Controls still hooked then outlive the program's end,
// so their items are left alone rather than freed under them.
struct TProgramEnd {
    ~TProgramEnd() {
        TKXRWindowProc::Finalize();
        if (GFinalizationState == TKXRWindowProc::fsDeferred) (void)GRegistry.release();
    }
} GProgramEnd;

} // namespace

TKXRWindowProc::TItem::TItem(QWidget* AControl) : FControl(AControl) {
    FreeNotification(AControl, &GRegistry->Notifier,
                     [](QWidget* c) { GRegistry->Notifier.Notification(c); });
}

TKXRWindowProc::TItem::~TItem() {
    Uninstall();
    RemoveFreeNotification(FControl, &GRegistry->Notifier);
}

void TKXRWindowProc::TItem::Add(const TKXRHookProc& P) {
    if (!Contains(P)) FProcs.push_back(P);
    Install();
}

void TKXRWindowProc::TItem::Remove(const TKXRHookProc& P) {
    const auto it = std::ranges::find(FProcs, P);
    if (it == FProcs.end()) return;
    FProcs.erase(it);
    if (FProcs.empty()) Uninstall();
}

void TKXRWindowProc::TItem::Install() {
    if (FOldProc) return;
    FOldProc = WindowProc(FControl);
    SetWindowProc(FControl, Dispatch());
}

void TKXRWindowProc::TItem::Uninstall() {
    if (!FOldProc) return;
    if (WindowProc(FControl) == Dispatch()) SetWindowProc(FControl, FOldProc);
    FOldProc = {};
}

void TKXRWindowProc::TItem::WndProc(TMessage& M) {
    if (!IsLive(this)) return; // a dispatch that outlived its item
    TKXRHookContext context{this, static_cast<std::int32_t>(FProcs.size()) - 1};
    context.CallPrev(M);
}

// A message that comes through after the chain was uninstalled no longer has a saved procedure:
// it was put back on the control or must not be called any more. The widget's own procedure is
// the one target that is always valid, so the message goes there.
void TKXRWindowProc::TItem::CallOldProc(TMessage& M) {
    const TWndMethod proc = FOldProc ? FOldProc : OwnWindowProc(FControl);
    proc(M);
}

void TKXRHookContext::CallPrev(TMessage& M) {
    if (!IsLive(FItem)) return;
    const std::int32_t i = std::min(FIndex, static_cast<std::int32_t>(FItem->FProcs.size()) - 1);
    if (i < 0) {
        FItem->CallOldProc(M);
        return;
    }
    const TKXRHookProc proc = FItem->FProcs[static_cast<std::size_t>(i)];
    TKXRHookContext next{FItem, i - 1};
    proc(M, &next);
}

void TKXRWindowProc::Hook(QWidget* C, const TKXRHookProc& AProc) {
    if (C == nullptr || IsDestroying(C)) return;
    if (!GRegistry) {
        GRegistry = std::make_unique<TRegistry>();
        GFinalizationState = fsRunning;
    }
    TItem* item = FindItem(C);
    if (item == nullptr) {
        auto created = std::make_unique<TItem>(C);
        item = created.get();
        GRegistry->Items.emplace(C, std::move(created));
        GRegistry->LiveItems.insert(item);
    }
    item->Add(AProc);
}

void TKXRWindowProc::Unhook(QWidget* C, const TKXRHookProc& AProc) {
    if (C == nullptr) return;
    if (TItem* item = FindItem(C)) item->Remove(AProc);
}

bool TKXRWindowProc::IsHooked(QWidget* C, const TKXRHookProc& AProc) {
    const TItem* item = FindItem(C);
    return item != nullptr && item->Contains(AProc);
}

void TKXRWindowProc::Finalize() {
    if (GFinalizationState == fsFinalized) return;
    if (GRegistry && !GRegistry->Items.empty()) {
        GFinalizationState = fsDeferred;
        return;
    }
    GRegistry.reset();
    GFinalizationState = fsFinalized;
}

TKXRWindowProc::TFinalizationState TKXRWindowProc::FinalizationState() {
    return GFinalizationState;
}

} // namespace vantrel
