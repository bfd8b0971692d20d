#pragma once
// Window procedures for Qt widgets, and the registry that chains hook procedures in front of
// them.
//
// A control's window procedure is a replaceable slot that sees, as TMessage records, the window
// messages a window would receive for the events of the widget (for a scroll area such as a
// memo: of the widget and its viewport together, as one window, each event once). While the slot
// holds anything but the widget's own procedure, an event filter turns each event into its
// messages and calls the slot, and the widget tracks the mouse as a window does; the widget's own
// procedure hands the event to the widget. Events without a window-message counterpart pass by
// the slot. Everything here belongs to the GUI thread.
#include <cstdint>
#include <functional>

#include "platform/winmsg/Messages.h"

class QWidget;

namespace vantrel {

/// A method pointer: an object and a function that takes it first. Equal when both are equal.
template <typename... TArgs> struct TMethod {
    void* Data = nullptr;
    void (*Code)(void*, TArgs...) = nullptr;

    explicit operator bool() const { return Code != nullptr; }
    void operator()(TArgs... AArgs) const { Code(Data, AArgs...); }
    friend bool operator==(const TMethod&, const TMethod&) = default;
};

namespace detail {
template <auto AMember> struct TMethodThunk;
template <typename TClass, typename... TArgs, void (TClass::*AMember)(TArgs...)>
struct TMethodThunk<AMember> {
    using Class = TClass;
    using Method = TMethod<TArgs...>;
    static void Call(void* AData, TArgs... AArgs) {
        (static_cast<TClass*>(AData)->*AMember)(AArgs...);
    }
};
} // namespace detail

/// The method AMember of AObject, for example MethodOf<&TRecorder::HookProc>(&recorder).
template <auto AMember, typename TObject> auto MethodOf(TObject* AObject) {
    using Thunk = detail::TMethodThunk<AMember>;
    return typename Thunk::Method{static_cast<typename Thunk::Class*>(AObject), &Thunk::Call};
}

/// A control's window procedure.
using TWndMethod = TMethod<TMessage&>;

/// The current window procedure of AControl; its own procedure until replaced.
TWndMethod WindowProc(QWidget* AControl);
/// Replaces the window procedure of AControl; setting its own procedure ends the interception.
void SetWindowProc(QWidget* AControl, TWndMethod AProc);
/// The own procedure of AControl: hands the event that the message stands for to the widget and
/// sets Result to 1 when the widget recognised it. A message that stands for no event (see
/// Perform) gets Result 0 and nothing else.
TWndMethod OwnWindowProc(QWidget* AControl);
/// Calls the window procedure of AControl with AMessage, outside any event.
void Perform(QWidget* AControl, TMessage& AMessage);

/// True from the moment the destruction notices of AControl are sent until it is gone.
bool IsDestroying(QWidget* AControl);
/// Asks for ANotify to be called once when AControl is destroyed; one request per AReceiver,
/// a later request of the same receiver replaces the earlier one.
void FreeNotification(QWidget* AControl, const void* AReceiver,
                      std::function<void(QWidget*)> ANotify);
/// Cancels the request of AReceiver; nothing happens when there is none.
void RemoveFreeNotification(QWidget* AControl, const void* AReceiver);

struct TKXRHookContext;
/// Points to the context a hook procedure receives.
using PKXRHookContext = TKXRHookContext*;
/// A hook procedure: sees a message before the hook procedures added before it and the control;
/// it passes the message on with CallPrev on its context, or swallows it by not doing so.
using TKXRHookProc = TMethod<TMessage&, PKXRHookContext>;

/// The registry of hook procedures per control. Class-level only; its state is global.
class TKXRWindowProc {
public:
    /// The chain of one control that was hooked and is still alive.
    class TItem;

    /// Where the registry is in its life at program end.
    enum TFinalizationState { fsRunning = 0, fsDeferred = 1, fsFinalized = 2 };

    /// Adds AProc to the chain of C (once) and makes the chain C's window procedure. Does nothing
    /// for an absent control or one that is being destroyed.
    static void Hook(QWidget* C, const TKXRHookProc& AProc);
    /// Removes AProc from the chain of C; the last removal gives C its window procedure back,
    /// unless another party replaced it after the chain.
    static void Unhook(QWidget* C, const TKXRHookProc& AProc);
    /// True when AProc is in the chain of C.
    static bool IsHooked(QWidget* C, const TKXRHookProc& AProc);

    /// Frees the registry when no control is hooked any more; otherwise defers that until the
    /// application object, ending, destroys a finalizer created after the next destruction notice.
    /// Runs by itself at program end.
    static void Finalize();
    /// The current finalization state.
    static TFinalizationState FinalizationState();
};

/// A message on its way down one control's chain.
struct TKXRHookContext {
    /// The chain being served.
    TKXRWindowProc::TItem* FItem = nullptr;
    /// Position of the next hook procedure to call; below 0 the control's window procedure is next.
    std::int32_t FIndex = -1;

    /// Passes M to the next hook procedure down the chain, or to the control's window procedure
    /// when none is left. Does nothing once the control has been destroyed.
    void CallPrev(TMessage& M);
};

} // namespace vantrel
