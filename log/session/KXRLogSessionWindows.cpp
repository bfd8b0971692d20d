/*
 * Sends window details and window messages. SendWindowInfo queries a window through TWindowQuery.
 * It writes the window's text, rectangles, decoded styles, borders, creator version, and each
 * child's class and text into an in-memory ini file, then sends it titled "Window Details".
 * SendWindowMessage sends a message code with its parameters, turned into text by
 * WindowMessageText.
 */
#include "log/session/KXRIniCtrl.h"
#include <vantrel/log/session/KXRLogSession.h>
#include "log/session/KXRWindowMessageNames.h"
#include "platform/system/WindowInfo.h"

namespace vantrel {

void TKXRLogSession::SendWindowInfo(const TKXRLogLevel* ALogLevel, const UnicodeString& AName,
                                    HWND AHandle) {
    TWindowQuery query;
    TWindowInfo info;
    query.GetWindowInfo(AHandle, info); // a failed query leaves the record all zero
    // The window's text is read up to 256 characters, while the child class and text below use
    // 255.
    const UnicodeString text = query.GetWindowText(AHandle, 256);
    TKXRIniCtrl ctrl;
    ctrl.SetTarget(itMemIniFile);
    TKXRMemIniFile& ini = *ctrl.MemIniFile();
    ini.WriteString("Window text", "Text", text);
    const auto writeRect = [&ini](const char* ASection, const TRect& ARect) {
        ini.WriteInteger(ASection, "Top", ARect.Top);
        ini.WriteInteger(ASection, "Left", ARect.Left);
        ini.WriteInteger(ASection, "Bottom", ARect.Bottom);
        ini.WriteInteger(ASection, "Right", ARect.Right);
    };
    writeRect("Window Rect", info.rcWindow);
    writeRect("Window Client Rect", info.rcClient);
    // Style bits are written as their names, not as numbers.
    ini.WriteString("Style", "Style", WindowStyleNames(info.dwStyle));
    ini.WriteString("Style", "Extended Style", WindowExStyleNames(info.dwExStyle));
    ini.WriteInteger("Style", "Other Stuff", info.dwWindowStatus);
    ini.WriteInteger("Borders", "x", info.cxWindowBorders);
    ini.WriteInteger("Borders", "y", info.cyWindowBorders);
    ini.WriteInteger("Creator", "Creator Version", info.wCreatorVersion);
    int n = 0;
    for (const HWND child : query.GetChildWindows(AHandle)) {
        // Children are numbered from 1 in the order GetChildWindows returns them, as in "Child
        // Window 1" and "Child Window 2".
        const UnicodeString section = UnicodeString("Child Window ") + IntToStr(++n);
        // Class and text are trimmed of surrounding spaces before they are written.
        ini.WriteString(section, "Class", query.RealGetWindowClass(child, 255).Trim());
        ini.WriteString(section, "Content", query.GetWindowText(child, 255).Trim());
    }
    TMemoryStream stream;
    WriteIniPayload(ini, stream);
    SendCustomStream(ALogLevel, "Window Details", AName, &stream, mtDataMessage, stIniProperties);
}

void TKXRLogSession::SendWindowInfo(const UnicodeString& AName, HWND AHandle) {
    SendWindowInfo(DefaultLogLevel(), AName, AHandle);
}

namespace {

struct TWindowMessage {
    std::uint32_t Message;
    std::uint32_t WParam;
    std::int32_t LParam;
};

UnicodeString WindowMessageText(TWindowMessage AValue) {
    // WParam is shown as signed, so 0xFFFFFFFF appears as -1. The message code is shown through
    // WindowMessageName.
    return UnicodeString("Message: ") + WindowMessageName(AValue.Message) + u", WPARAM: " +
           IntToStr(static_cast<std::int32_t>(AValue.WParam)) + u", LPARAM: " +
           IntToStr(AValue.LParam);
}

} // namespace

void TKXRLogSession::SendWindowMessage(const TKXRLogLevel* ALogLevel, std::uint32_t AMessage,
                                       std::uint32_t AWParam, std::int32_t ALParam) {
    // A monitoring hook sends one per window message: its text is made on the delivery thread.
    static const UnicodeString name = u"Message";
    // The parameters travel as one TWindowMessage value, with WindowMessageText as the formatter.
    SendCustomValue(ALogLevel, name, TWindowMessage{AMessage, AWParam, ALParam}, WindowMessageText,
                    mtDataMessage, stWindowMessage);
}

void TKXRLogSession::SendWindowMessage(const TKXRLogLevel* ALogLevel, std::uint32_t AMessage) {
    // Without parameters, both WParam and LParam are sent as 0.
    SendWindowMessage(ALogLevel, AMessage, 0, 0);
}

} // namespace vantrel
