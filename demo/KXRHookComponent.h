#pragma once
// Hook components: non-visual components that, while active, are shown every message of one
// control before and after the control handles it. Several components may watch one control;
// they share one hook procedure in the window-procedure registry.
#include <QObject>
#include <cstdint>
#include <functional>
#include <vector>

#include "demo/KXRWindowProcHook.h"

class QWidget;

namespace vantrel {

/// A hook component's message event. Sender is the component; setting Handled to true stops the
/// other components of the same phase and, before processing, keeps the message from the control.
using TKXRHookEvent = std::function<void(QObject* Sender, TMessage& Message, bool& Handled)>;

/// Base of the hook components: active after construction, hooking as soon as it has a control.
class TKXRCustomHookComponent : public QObject {
public:
    /// An active component without control, owned by aOwner.
    explicit TKXRCustomHookComponent(QObject* aOwner = nullptr);
    /// Detaches the component from its control.
    ~TKXRCustomHookComponent() override;

    /// Whether the component hooks its control (or will, once it has one).
    bool Active() const { return FActive; }
    /// Starts or stops hooking; without a control only the value is recorded.
    void SetActive(bool V);
    /// The watched control, not owned.
    QWidget* Control() const { return FControl; }
    /// Moves the component to V, keeping it active if it was; clearing the control leaves it
    /// inactive. The component lets go of a control that is destroyed.
    void SetControl(QWidget* V);

    /// Called for each message before the control handles it.
    const TKXRHookEvent& OnBeforeProcess() const { return FOnBeforeProcess; }
    void SetOnBeforeProcess(TKXRHookEvent V) { FOnBeforeProcess = std::move(V); }
    /// Called for each message after the control handled it (or after a component handled it).
    const TKXRHookEvent& OnAfterProcess() const { return FOnAfterProcess; }
    void SetOnAfterProcess(TKXRHookEvent V) { FOnAfterProcess = std::move(V); }

    /// Shows Message before processing: calls OnBeforeProcess when assigned.
    virtual void DoBeforeProcess(TMessage& Message, bool& Handled);
    /// Shows Message after processing: calls OnAfterProcess when assigned.
    virtual void DoAfterProcess(TMessage& Message, bool& Handled);

protected:
    /// Called after the component started hooking its control.
    virtual void DoActivate() {}
    /// Called after the component stopped hooking.
    virtual void DoDeactivate() {}

private:
    bool FActive = true;
    TKXRHookEvent FOnBeforeProcess;
    TKXRHookEvent FOnAfterProcess;
    QWidget* FControl = nullptr;
};

/// The hook component with one more event, OnMessage, shown every message before processing.
class TKXRHookComponent : public TKXRCustomHookComponent {
public:
    using TKXRCustomHookComponent::TKXRCustomHookComponent;

    /// Called for each message before processing, after OnBeforeProcess, whatever that decided.
    const TKXRHookEvent& OnMessage() const { return FOnMessage; }
    void SetOnMessage(TKXRHookEvent V) { FOnMessage = std::move(V); }

    void DoBeforeProcess(TMessage& Message, bool& Handled) override;

private:
    TKXRHookEvent FOnMessage;
};

/// The active hook components of one control, behind one hook procedure in the registry.
class TCtlHook {
public:
    explicit TCtlHook(QWidget* AControl) : FControl(AControl) {}
    /// Takes the hook procedure out of the registry (if still there).
    ~TCtlHook();
    TCtlHook(const TCtlHook&) = delete;
    TCtlHook& operator=(const TCtlHook&) = delete;

    /// The watched control.
    QWidget* Control() const { return FControl; }
    /// The hook procedure this object has in the registry.
    TKXRHookProc Proc() { return MethodOf<&TCtlHook::HookProc>(this); }

    /// Appends C; the first component puts the hook procedure into the registry.
    void AddComp(TKXRCustomHookComponent* C);
    /// Removes the first occurrence of C; the last one takes the hook procedure out again.
    void RemoveComp(TKXRCustomHookComponent* C);
    /// Whether any component is left.
    bool HasComps() const { return !FComps.empty(); }
    /// Marks the object as no longer needed and destroys it now, or when the last call of its
    /// hook procedure in progress returns.
    void Release();

    /// Shows M to the components, the one activated last first, around passing it on.
    void HookProc(TMessage& M, PKXRHookContext C);

private:
    void CheckRelease();

    QWidget* FControl;
    std::vector<TKXRCustomHookComponent*> FComps;
    std::int32_t FInProc = 0;
    bool FReleased = false;
};

/// The global list of TCtlHook objects, one per control with active components.
class THookList {
public:
    /// The TCtlHook of control C, or null.
    static TCtlHook* Find(QWidget* C);
    /// Attaches component C to the TCtlHook of its control, creating that when needed.
    static void Hook(TKXRCustomHookComponent* C);
    /// Detaches component C; a TCtlHook left without components is released.
    static void Unhook(TKXRCustomHookComponent* C);
};

} // namespace vantrel
