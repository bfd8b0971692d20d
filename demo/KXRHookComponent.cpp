#include "demo/KXRHookComponent.h"

#include <QVarLengthArray>
#include <algorithm>
#include <memory>

namespace vantrel {

namespace {

constexpr std::uint32_t MsgQuit = 18; // WM_QUIT

// Exists only while it is not empty. A TCtlHook taken out of it owns itself until released.
std::unique_ptr<std::vector<TCtlHook*>> GHookList;

} // namespace

// ---------------------------------------------------------------------------------------------
// TCtlHook

TCtlHook::~TCtlHook() { TKXRWindowProc::Unhook(FControl, Proc()); }

void TCtlHook::AddComp(TKXRCustomHookComponent* C) {
    FComps.push_back(C);
    if (FComps.size() == 1) TKXRWindowProc::Hook(FControl, Proc());
}

void TCtlHook::RemoveComp(TKXRCustomHookComponent* C) {
    const auto it = std::ranges::find(FComps, C);
    if (it == FComps.end()) return;
    FComps.erase(it);
    if (FComps.empty()) TKXRWindowProc::Unhook(FControl, Proc());
}

void TCtlHook::Release() {
    FReleased = true;
    CheckRelease();
}

void TCtlHook::CheckRelease() {
    if (FReleased && FInProc == 0) delete this;
}

void TCtlHook::HookProc(TMessage& M, PKXRHookContext C) {
    if (M.Msg == MsgQuit) return;
    ++FInProc;
    // Restores the count and performs a pending release also when an event handler throws;
    // nothing may touch this object after that.
    struct TLeave {
        TCtlHook* Self;
        ~TLeave() {
            --Self->FInProc;
            Self->CheckRelease();
        }
    } leave{this};

    // The components present when a phase starts are asked, the last activated first; one that
    // left meanwhile (deactivated, possibly destroyed, by another one's event) is passed over.
    const auto ask = [this, &M](void (TKXRCustomHookComponent::*AStep)(TMessage&, bool&)) {
        const QVarLengthArray<TKXRCustomHookComponent*, 4> comps(FComps.begin(), FComps.end());
        bool handled = false;
        for (auto it = comps.rbegin(); it != comps.rend() && !handled; ++it)
            if (std::ranges::find(FComps, *it) != FComps.end()) ((*it)->*AStep)(M, handled);
        return handled;
    };
    if (!ask(&TKXRCustomHookComponent::DoBeforeProcess)) C->CallPrev(M);
    ask(&TKXRCustomHookComponent::DoAfterProcess);
}

// ---------------------------------------------------------------------------------------------
// THookList

TCtlHook* THookList::Find(QWidget* C) {
    if (!GHookList) return nullptr;
    const auto it = std::ranges::find(*GHookList, C, &TCtlHook::Control);
    return it == GHookList->end() ? nullptr : *it;
}

void THookList::Hook(TKXRCustomHookComponent* C) {
    if (C->Control() == nullptr) return;
    if (!GHookList) GHookList = std::make_unique<std::vector<TCtlHook*>>();
    TCtlHook* hook = Find(C->Control());
    if (hook == nullptr) {
        hook = new TCtlHook(C->Control()); // owned by the list until released
        GHookList->push_back(hook);
    }
    hook->AddComp(C);
}

void THookList::Unhook(TKXRCustomHookComponent* C) {
    if (!GHookList) return;
    if (TCtlHook* hook = Find(C->Control())) {
        hook->RemoveComp(C);
        if (!hook->HasComps()) {
            std::erase(*GHookList, hook);
            hook->Release();
        }
    }
    if (GHookList->empty()) GHookList.reset();
}

// ---------------------------------------------------------------------------------------------
// Components

TKXRCustomHookComponent::TKXRCustomHookComponent(QObject* aOwner) : QObject(aOwner) {}

TKXRCustomHookComponent::~TKXRCustomHookComponent() { SetControl(nullptr); }

void TKXRCustomHookComponent::SetActive(bool V) {
    if (V == FActive) return;
    if (!V) {
        THookList::Unhook(this);
        DoDeactivate();
    } else if (FControl != nullptr) {
        THookList::Hook(this);
        DoActivate();
    }
    FActive = V;
}

void TKXRCustomHookComponent::SetControl(QWidget* V) {
    if (V == FControl) return;
    const bool wasActive = FActive;
    SetActive(false);
    if (FControl != nullptr) RemoveFreeNotification(FControl, this);
    FControl = V;
    if (V != nullptr) {
        SetActive(wasActive);
        // The removal notice: a destroyed control leaves the component inactive without control.
        FreeNotification(V, this, [this](QWidget*) { SetControl(nullptr); });
    }
}

void TKXRCustomHookComponent::DoBeforeProcess(TMessage& Message, bool& Handled) {
    if (FOnBeforeProcess) FOnBeforeProcess(this, Message, Handled);
}

void TKXRCustomHookComponent::DoAfterProcess(TMessage& Message, bool& Handled) {
    if (FOnAfterProcess) FOnAfterProcess(this, Message, Handled);
}

void TKXRHookComponent::DoBeforeProcess(TMessage& Message, bool& Handled) {
    TKXRCustomHookComponent::DoBeforeProcess(Message, Handled);
    if (FOnMessage) FOnMessage(this, Message, Handled);
}

} // namespace vantrel
