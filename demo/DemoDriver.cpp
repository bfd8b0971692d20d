// vantrel-demo-driver: opens the demo window, walks through its pages pressing every button
// the way a user would, and saves a PNG picture of each page.
//
//     vantrel-demo-driver DIR
//
// It waits up to ten seconds for the console's window first. Errors that the demo would show in
// a message box are written to stderr instead. Each picture is named <page number>-<page>.png
// in DIR. What it does goes to stdout line by line as it goes, so that it stays in order with
// what a console in the same terminal prints. On the monitoring page the pointer and the keyboard
// are worked through the X server (XTest), so the memo receives what it would from a user.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include <X11/keysym.h>

#include "demo/DemoApplication.h"
#include "demo/XTestInput.h"
#include "demo/frmMainForm.h"
#include <vantrel/log/KXRLog.h>
#include "platform/winmsg/WinMsg.h"

using namespace vantrel;

namespace {

// A pause that lets the window paint and the console keep up.
constexpr int StepMs = 150;

template <class T> T* Part(QWidget* AForm, const char* AName) {
    T* part = AForm->findChild<T*>(QLatin1String(AName));
    if (!part) {
        std::fprintf(stderr, "vantrel-demo-driver: the window has no part %s\n", AName);
        std::exit(1);
    }
    return part;
}

// Presses a button and waits APauseMs: longer for what takes the console a while to show.
void Click(QWidget* AForm, const char* AButton, int APauseMs = StepMs) {
    auto* button = Part<QAbstractButton>(AForm, AButton);
    std::printf("  press \"%s\" (%s)\n", qPrintable(button->text()), AButton);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::qWait(APauseMs);
}

// Moves the real pointer to APoint of AWidget in a few steps, each reaching the program on its own.
void MovePointer(TXTestInput& AInput, QWidget* AWidget, QPoint APoint) {
    constexpr int Steps = 4;
    const QPoint from = QCursor::pos();
    const QPoint to = AWidget->mapToGlobal(APoint);
    for (int i = 1; i <= Steps; ++i) {
        const QPoint p = from + (to - from) * i / Steps;
        AInput.MoveTo(p.x(), p.y());
        QTest::qWait(StepMs / Steps);
    }
}

void RealClick(TXTestInput& AInput, QWidget* AForm, const char* AButton) {
    auto* button = Part<QAbstractButton>(AForm, AButton);
    std::printf("  press \"%s\" (%s)\n", qPrintable(button->text()), AButton);
    MovePointer(AInput, button, button->rect().center());
    AInput.Click();
    QTest::qWait(StepMs);
}

void OpenPage(QWidget* AForm, int AIndex) {
    auto* pages = Part<QTabWidget>(AForm, "pgDemos");
    QTabBar* bar = pages->tabBar();
    std::printf("page \"%s\"\n", qPrintable(pages->tabText(AIndex)));
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(AIndex).center());
    QTest::qWait(StepMs);
}

void SavePicture(QWidget* AForm, const QDir& ADir, int AIndex) {
    static const char* const Names[] = {"general-logging", "errors-logging", "sendwindowmessage",
                                        "information-logging", "flow-control"};
    const QString path = ADir.absoluteFilePath(
        QStringLiteral("%1-%2.png").arg(AIndex + 1).arg(QLatin1String(Names[AIndex])));
    if (!AForm->grab().save(path)) {
        std::fprintf(stderr, "vantrel-demo-driver: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    std::printf("  saved %s\n", qPrintable(path));
}

} // namespace

int main(int argc, char* argv[]) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("Usage: vantrel-demo-driver DIR\nOpens the demo window, presses every button "
                    "and saves a "
                    "PNG picture of each page in DIR.\n");
        return 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "Usage: vantrel-demo-driver DIR\n");
        return 2;
    }
    QApplication application(argc, argv);
    TXTestInput input;
    if (!input.Available()) {
        std::fprintf(stderr, "vantrel-demo-driver: the X server offers no XTest extension\n");
        return 1;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    if (!QDir().mkpath(dir.absolutePath())) {
        std::fprintf(stderr, "vantrel-demo-driver: cannot create %s\n", argv[1]);
        return 1;
    }
    SetOnException([](const UnicodeString& AMessage) {
        std::fprintf(stderr, "  the demo reports: %s\n", AMessage.ToUtf8().c_str());
    });

    // What is sent before the console listens would be dropped.
    TCopyDataSender console(KXRDefaultWindowClass, KXRDefaultWindowName);
    for (int i = 0; i < 100 && !console.WindowExists(); ++i) QTest::qWait(100);
    if (!console.WindowExists())
        std::fprintf(stderr,
                     "vantrel-demo-driver: no console is listening; the messages are dropped\n");

    {
        TForm9 Form9;
        Form9.show();
        Form9.activateWindow();
        if (!QTest::qWaitForWindowActive(&Form9)) {
            std::fprintf(stderr, "vantrel-demo-driver: the window did not appear\n");
            return 1;
        }

        OpenPage(&Form9, 0);
        for (const char* button :
             {"QyPopupButton1", "QyPopupButton2", "QyPopupButton3", "QyPopupButton4",
              "QyPopupButton5", "QyPopupButton6", "QyPopupButton7", "QyPopupButton8",
              "QyPopupButton9", "QyPopupButton10", "QyPopupButton11", "QyPopupButton12"})
            Click(&Form9, button);
        SavePicture(&Form9, dir, 0);

        OpenPage(&Form9, 1);
        for (const char* button : {"QyPopupButton13", "QyPopupButton14", "QyPopupButton15",
                                   "QyPopupButton16", "QyPopupButton20"})
            Click(&Form9, button);
        SavePicture(&Form9, dir, 1);

        OpenPage(&Form9, 2);
        RealClick(input, &Form9, "Button1");
        QWidget* memo = Part<QPlainTextEdit>(&Form9, "Memo1")->viewport();
        std::printf("  move the pointer over the memo, click into it and type \"a\"\n");
        MovePointer(input, memo, QPoint(40, 30));
        input.Click();
        QTest::qWait(StepMs);
        input.Type(XK_a);
        QTest::qWait(StepMs);
        RealClick(input, &Form9, "Button2");
        SavePicture(&Form9, dir, 2);

        OpenPage(&Form9, 3);
        auto* samples = Part<QComboBox>(&Form9, "edtSourceList");
        // The C++ sample when there is one, else the first.
        const int sample =
            std::max(0, samples->findText(QStringLiteral("CPP."), Qt::MatchContains));
        if (sample < samples->count()) {
            std::printf("  choose \"%s\"\n", qPrintable(samples->itemText(sample)));
            samples->setCurrentIndex(sample);
            emit samples->activated(sample);
            QTest::qWait(StepMs);
        }
        // The screenshots travel as megabytes.
        constexpr int CaptureMs = 1000;
        for (const auto& [button, pause] : {std::pair{"Button3", StepMs},
                                            {"Button7", StepMs},
                                            {"QyPopupButton18", StepMs},
                                            {"Button5", CaptureMs},
                                            {"Button4", CaptureMs},
                                            {"Button6", StepMs}})
            Click(&Form9, button, pause);
        SavePicture(&Form9, dir, 3);

        OpenPage(&Form9, 4);
        for (const char* button : {"QyPopupButton17", "QyPopupButton19"}) Click(&Form9, button);
        SavePicture(&Form9, dir, 4);
    }
    return 0;
}
