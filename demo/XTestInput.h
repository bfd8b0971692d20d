#pragma once
// Input made through the X server's XTest extension: a program receives it exactly as it receives
// a user's, with the keyboard's own key codes, pointer crossings and focus changes. For the
// demo's walking driver and the GUI tests.

struct _XDisplay;

namespace vantrel {

/// A connection of its own to the X server of DISPLAY that makes pointer and key input.
class TXTestInput {
public:
    /// Connects to the display named by DISPLAY.
    TXTestInput();
    ~TXTestInput();
    TXTestInput(const TXTestInput&) = delete;
    TXTestInput& operator=(const TXTestInput&) = delete;

    /// True when the display is open and offers XTest; otherwise every call does nothing.
    bool Available() const { return FDisplay != nullptr; }
    /// Moves the pointer to (AX, AY) on the screen.
    void MoveTo(int AX, int AY);
    /// Presses and releases a mouse button (1 left, 2 middle, 3 right) where the pointer is.
    void Click(unsigned AButton = 1);
    /// Presses and releases the key that gives AKeySym (an X keysym such as XK_a).
    void Type(unsigned long AKeySym);

private:
    _XDisplay* FDisplay = nullptr;
};

} // namespace vantrel
