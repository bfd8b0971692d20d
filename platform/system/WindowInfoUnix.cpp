/*
 * Answers the Win32-shaped questions of TWindowQuery from an X11 display. Each public method
 * checks for a connection and a non-zero handle, keeps an x11::TErrorTrap on the display for the
 * length of the call, and hands the work to TImpl, which owns the connection opened when the query
 * is made. TImpl builds the info record from geometry, window attributes, ICCCM hints and EWMH
 * state properties, the title from _NET_WM_NAME or WM_NAME, the class from WM_CLASS and the
 * children from XQueryTree. Built without X11, a stub with the same interface makes every query
 * fail with zero or empty results.
 */
#include "platform/system/WindowInfo.h"

#if VANTREL_HAVE_X11

#include <algorithm>
#include <string>

#include "platform/x11/X11.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace vantrel {
namespace {

// The Win32 values of these style bits, so callers can test dwStyle as on Windows.
constexpr std::uint32_t WS_POPUP = 0x80000000, WS_CHILD = 0x40000000, WS_MINIMIZE = 0x20000000,
                        WS_VISIBLE = 0x10000000, WS_DISABLED = 0x08000000,
                        WS_CLIPSIBLINGS = 0x04000000, WS_CLIPCHILDREN = 0x02000000,
                        WS_MAXIMIZE = 0x01000000, WS_BORDER = 0x00800000;
constexpr std::uint32_t WS_EX_TOPMOST = 0x00000008, WS_EX_TRANSPARENT = 0x00000020,
                        WS_EX_TOOLWINDOW = 0x00000080;

// Each byte becomes the UTF-16 unit of the same value, which is how ISO 8859-1 maps to Unicode;
// the length comes from ALength, not from a terminator.
UnicodeString Latin1(const char* AText, std::size_t ALength) {
    std::u16string s;
    for (std::size_t i = 0; i < ALength; ++i)
        s += static_cast<char16_t>(static_cast<unsigned char>(AText[i]));
    return s;
}

// Room for AMaxCount characters, the terminator included.
UnicodeString Cut(const UnicodeString& AText, int AMaxCount) {
    // A zero or negative count gives an empty text without calling SubString.
    return AMaxCount <= 0 ? UnicodeString() : AText.SubString(0, AMaxCount - 1);
}

} // namespace

struct TWindowQuery::TImpl {
    // FConnection is declared before FDisplay, so it is opened first; FDisplay is null when no
    // display could be opened, which each public method checks.
    x11::TDisplayPtr FConnection = x11::OpenDisplay();
    Display* const FDisplay = FConnection.get();

    Atom AtomOf(const char* AName) const { return x11::ExistingAtom(FDisplay, AName); }

    std::vector<long> Longs(Window AWindow, const char* AName) const {
        return x11::LongProperty(FDisplay, AWindow, AName);
    }

    // An atom the server does not know counts as absent.
    bool Has(const std::vector<long>& AItems, const char* AAtom) const {
        const Atom atom = AtomOf(AAtom);
        // Property items arrive as longs, so the atom is compared in that type.
        return atom != None &&
               std::find(AItems.begin(), AItems.end(), static_cast<long>(atom)) != AItems.end();
    }

    // ICCCM's "no input" model: the window asks never to be given the keyboard focus.
    bool TakesNoInput(Window AWindow) const {
        // Without WM_HINTS the window counts as taking input.
        XWMHints* hints = XGetWMHints(FDisplay, AWindow);
        if (!hints) return false;
        // Both the flag and a False input field are needed.
        const bool noInput = (hints->flags & InputHint) && !hints->input;
        XFree(hints);
        if (!noInput) return false;
        Atom* protocols = nullptr;
        int count = 0;
        bool takeFocus = false;
        // A window with WM_TAKE_FOCUS is still given the focus by a window manager, so it counts
        // as enabled; a failed protocols read leaves takeFocus false.
        const Atom wmTakeFocus = AtomOf("WM_TAKE_FOCUS");
        if (XGetWMProtocols(FDisplay, AWindow, &protocols, &count)) {
            takeFocus = wmTakeFocus != None &&
                        std::find(protocols, protocols + count, wmTakeFocus) != protocols + count;
            XFree(protocols);
        }
        return !takeFocus;
    }

    bool Info(Window AWindow, TWindowInfo& AInfo) const {
        XWindowAttributes attributes;
        if (!x11::RootArea(FDisplay, AWindow, false, AInfo.rcClient, attributes)) return false;
        const Window frame = x11::FrameOf(FDisplay, AWindow);
        XWindowAttributes frameAttributes;
        if (!x11::RootArea(FDisplay, frame, true, AInfo.rcWindow, frameAttributes)) return false;
        // A frame at left 100 around a client at left 104 gives 4; the vertical width is the
        // distance between the bottoms, e.g. 630 and 626 give 4.
        AInfo.cxWindowBorders =
            static_cast<std::uint32_t>(AInfo.rcClient.Left - AInfo.rcWindow.Left);
        AInfo.cyWindowBorders =
            static_cast<std::uint32_t>(AInfo.rcWindow.Bottom - AInfo.rcClient.Bottom);

        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        // Read only for root and parent; the child list is freed at once.
        if (!XQueryTree(FDisplay, AWindow, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        // A managed window counts as top-level even after a window manager has reparented it into
        // a frame.
        const bool topLevel = parent == root || x11::IsManaged(FDisplay, AWindow);
        std::uint32_t style = 0, exStyle = 0;
        // Override-redirect is looked at only for top-level windows, so a child never gets
        // WS_POPUP.
        if (!topLevel)
            style |= WS_CHILD;
        else if (attributes.override_redirect)
            style |= WS_POPUP;
        // IsUnviewable (mapped under an unmapped ancestor) still counts as visible.
        if (attributes.map_state != IsUnmapped) style |= WS_VISIBLE;
        if (TakesNoInput(AWindow)) style |= WS_DISABLED;
        // An InputOnly window gets WS_EX_TRANSPARENT instead of the clip bits.
        if (attributes.c_class == InputOutput)
            style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
        else
            exStyle |= WS_EX_TRANSPARENT;
        if (attributes.border_width > 0) style |= WS_BORDER;
        const std::vector<long> wmState = Longs(AWindow, "WM_STATE");
        // The first long of WM_STATE is the window's state.
        if (!wmState.empty() && wmState[0] == IconicState) style |= WS_MINIMIZE;
        const std::vector<long> netState = Longs(AWindow, "_NET_WM_STATE");
        // Maximized in one direction only does not count.
        if (Has(netState, "_NET_WM_STATE_MAXIMIZED_VERT") &&
            Has(netState, "_NET_WM_STATE_MAXIMIZED_HORZ"))
            style |= WS_MAXIMIZE;
        if (Has(netState, "_NET_WM_STATE_ABOVE")) exStyle |= WS_EX_TOPMOST;
        if (Has(netState, "_NET_WM_STATE_SKIP_TASKBAR")) exStyle |= WS_EX_TOOLWINDOW;
        AInfo.dwStyle = style;
        AInfo.dwExStyle = exStyle;

        // The active window is read from the root that XQueryTree reported.
        const std::vector<long> active = Longs(root, "_NET_ACTIVE_WINDOW");
        Window focus = None;
        int revert = 0;
        XGetInputFocus(FDisplay, &focus, &revert);
        const bool isActive =
            (!active.empty() && static_cast<Window>(active[0]) == AWindow) || focus == AWindow;
        AInfo.dwWindowStatus = isActive ? 1 : 0;
        // Protocol 11, revision 0 gives 0x0B00.
        AInfo.wCreatorVersion = static_cast<std::uint16_t>((ProtocolVersion(FDisplay) << 8) |
                                                           (ProtocolRevision(FDisplay) & 0xFF));
        return true;
    }

    UnicodeString Title(Window AWindow) const {
        const Atom netName = AtomOf("_NET_WM_NAME"), utf8 = AtomOf("UTF8_STRING");
        if (netName != None && utf8 != None) {
            Atom type = None;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            // Asks for at most 65536 32-bit units of UTF8_STRING, i.e. 256 KiB of 8-bit text.
            if (XGetWindowProperty(FDisplay, AWindow, netName, 0, 65536, False, utf8, &type,
                                   &format, &count, &after, &data) == Success &&
                data) {
                // A UTF8_STRING value of any format other than 8 gives an empty text.
                const UnicodeString title = type == utf8 && format == 8
                                                ? UnicodeString(std::string_view(
                                                      reinterpret_cast<const char*>(data), count))
                                                : UnicodeString();
                XFree(data);
                // Only a value of the requested type is final; any other type falls through to
                // WM_NAME.
                if (type == utf8) return title;
            }
        }
        XTextProperty property{};
        // No WM_NAME gives an empty title.
        if (!XGetWMName(FDisplay, AWindow, &property) || !property.value) return {};
        UnicodeString title;
        // STRING text is Latin-1, converted byte by byte.
        if (property.encoding == XA_STRING) {
            title = Latin1(reinterpret_cast<const char*>(property.value), property.nitems);
        } else {
            char** list = nullptr;
            int n = 0;
            // Other encodings are converted to UTF-8; a result at or above Success also accepts a
            // conversion that left some characters unconverted. The pieces are joined with no
            // separator.
            if (Xutf8TextPropertyToTextList(FDisplay, &property, &list, &n) >= Success && list) {
                std::string joined;
                for (int i = 0; i < n; ++i) joined += list[i];
                title = UnicodeString(joined);
                XFreeStringList(list);
            }
        }
        // Freed on both the STRING path and the converted one.
        XFree(property.value);
        return title;
    }

    UnicodeString ClassName(Window AWindow) const {
        XClassHint hint{};
        if (!XGetClassHint(FDisplay, AWindow, &hint)) return {};
        // WM_CLASS is STRING text, hence Latin-1; res_name is read but only freed.
        const UnicodeString name =
            hint.res_class ? Latin1(hint.res_class, std::char_traits<char>::length(hint.res_class))
                           : UnicodeString();
        if (hint.res_name) XFree(hint.res_name);
        if (hint.res_class) XFree(hint.res_class);
        return name;
    }

    std::vector<HWND> Children(Window AWindow) const {
        std::vector<HWND> result;
        Window root = None, parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(FDisplay, AWindow, &root, &parent, &children, &count)) return result;
        // X11 lists them bottom first.
        for (unsigned int i = count; i > 0; --i)
            result.push_back(static_cast<HWND>(children[i - 1]));
        if (children) XFree(children);
        return result;
    }
};

// Each query object opens its own connection here.
TWindowQuery::TWindowQuery() : FImpl(std::make_unique<TImpl>()) {}

TWindowQuery::~TWindowQuery() = default;

bool TWindowQuery::GetWindowInfo(HWND AWindow, TWindowInfo& AInfo) {
    // Cleared first so every false return leaves an all-zero record.
    AInfo = TWindowInfo{};
    if (!FImpl->FDisplay || AWindow == 0) return false;
    // The trap lives until the method returns and catches X errors from a window that vanishes
    // mid-read; Failed() is checked only after Info has finished.
    x11::TErrorTrap trap(FImpl->FDisplay);
    // A window that goes away while it is read gives no record rather than half of one.
    if (FImpl->Info(AWindow, AInfo) && !trap.Failed()) return true;
    // Info may have filled some fields before it failed.
    AInfo = TWindowInfo{};
    return false;
}

UnicodeString TWindowQuery::GetWindowText(HWND AWindow, int AMaxCount) {
    if (!FImpl->FDisplay || AWindow == 0) return {};
    x11::TErrorTrap trap(FImpl->FDisplay);
    // Any X error is caught by the trap and not examined here; Title's own checks give an empty
    // text when its reads fail.
    return Cut(FImpl->Title(AWindow), AMaxCount);
}

UnicodeString TWindowQuery::RealGetWindowClass(HWND AWindow, int AMaxCount) {
    if (!FImpl->FDisplay || AWindow == 0) return {};
    x11::TErrorTrap trap(FImpl->FDisplay);
    return Cut(FImpl->ClassName(AWindow), AMaxCount);
}

std::vector<HWND> TWindowQuery::GetChildWindows(HWND AWindow) {
    if (!FImpl->FDisplay || AWindow == 0) return {};
    x11::TErrorTrap trap(FImpl->FDisplay);
    return FImpl->Children(AWindow);
}

} // namespace vantrel

#else // without X11 there is no display: every query fails

namespace vantrel {

// Nothing to hold; the default constructor leaves FImpl null, and no method uses it.
struct TWindowQuery::TImpl {};

TWindowQuery::TWindowQuery() = default;
TWindowQuery::~TWindowQuery() = default;

bool TWindowQuery::GetWindowInfo(HWND, TWindowInfo& AInfo) {
    // The same zero record a failed X11 read leaves.
    AInfo = TWindowInfo{};
    return false;
}

UnicodeString TWindowQuery::GetWindowText(HWND, int) { return {}; }

UnicodeString TWindowQuery::RealGetWindowClass(HWND, int) { return {}; }

std::vector<HWND> TWindowQuery::GetChildWindows(HWND) { return {}; }

} // namespace vantrel

#endif
