/*
 * RunEventHandler catches what a handler throws and hands its message to ShowException, which
 * calls the event stored by SetOnException or, while that is empty, shows a critical message box
 * over the active window.
 */
#include "demo/DemoApplication.h"

#include <exception>

#include <QApplication>
#include <QMessageBox>

#include <vantrel/platform/rtl/Exception.h>

namespace vantrel {

namespace {

// A function-local static, so the stored event exists from its first use.
TExceptionEvent& OnException() {
    static TExceptionEvent event;
    return event;
}

void ShowException(const UnicodeString& AMessage) {
    if (OnException()) {
        OnException()(AMessage);
        return;
    }
    QMessageBox::critical(QApplication::activeWindow(), QApplication::applicationDisplayName(),
                          QString::fromStdU16String(AMessage.u16()));
}

} // namespace

void SetOnException(TExceptionEvent AEvent) { OnException() = std::move(AEvent); }

void RunEventHandler(const std::function<void()>& AHandler) {
    try {
        AHandler();
    } catch (const Exception& e) { ShowException(e.Message()); } catch (const std::exception& e) {
        ShowException(UnicodeString(e.what()));
    }
}

} // namespace vantrel
