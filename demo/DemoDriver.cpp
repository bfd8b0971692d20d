// vantrel-demo-driver: opens the demo window, walks through its pages pressing every button
// the way a user would, and saves a PNG picture of each page.
//
//     vantrel-demo-driver DIR
//
// It waits up to ten seconds for the console's window first. Errors that the demo would show in
// a message box are written to stderr instead. Each picture is named <page number>-<page>.png
// in DIR. What it does goes to stdout as it goes.
#include <algorithm>
#include <cstdio>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>

#include "demo/DemoApplication.h"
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

void Click(QWidget* AForm, const char* AButton) {
    auto* button = Part<QAbstractButton>(AForm, AButton);
    std::printf("  press \"%s\" (%s)\n", qPrintable(button->text()), AButton);
    std::fflush(stdout);
    QTest::mouseClick(button, Qt::LeftButton);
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
    const QString path = ADir.absoluteFilePath(QStringLiteral("%1-%2.png").arg(AIndex + 1).arg(QLatin1String(Names[AIndex])));
    if (!AForm->grab().save(path)) {
        std::fprintf(stderr, "vantrel-demo-driver: cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
    std::printf("  saved %s\n", qPrintable(path));
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "Usage: vantrel-demo-driver DIR\n");
        return 2;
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
    TCopyDataSender console("TKXRLogHelperWindow", "KXRLogHelper");
    for (int i = 0; i < 100 && !console.WindowExists(); ++i) QTest::qWait(100);
    if (!console.WindowExists()) std::fprintf(stderr, "vantrel-demo-driver: no console is listening; the messages are dropped\n");

    {
        TForm9 Form9;
        Form9.show();
        if (!QTest::qWaitForWindowExposed(&Form9)) {
            std::fprintf(stderr, "vantrel-demo-driver: the window did not appear\n");
            return 1;
        }

        OpenPage(&Form9, 0);
        for (const char* button : {"QyPopupButton1", "QyPopupButton2", "QyPopupButton3", "QyPopupButton4",
                                   "QyPopupButton5", "QyPopupButton6", "QyPopupButton7", "QyPopupButton8",
                                   "QyPopupButton9", "QyPopupButton10", "QyPopupButton11", "QyPopupButton12"})
            Click(&Form9, button);
        SavePicture(&Form9, dir, 0);

        OpenPage(&Form9, 1);
        for (const char* button : {"QyPopupButton13", "QyPopupButton14", "QyPopupButton15", "QyPopupButton16",
                                   "QyPopupButton20"})
            Click(&Form9, button);
        SavePicture(&Form9, dir, 1);

        OpenPage(&Form9, 2);
        Click(&Form9, "Button1");
        auto* memo = Part<QPlainTextEdit>(&Form9, "Memo1");
        std::printf("  click into the memo and type \"a\"\n");
        QTest::mouseClick(memo->viewport(), Qt::LeftButton);
        QTest::keyClick(memo, Qt::Key_A);
        QTest::qWait(StepMs);
        Click(&Form9, "Button2");
        SavePicture(&Form9, dir, 2);

        OpenPage(&Form9, 3);
        auto* samples = Part<QComboBox>(&Form9, "edtSourceList");
        // The C++ sample when there is one, else the first.
        const int sample = std::max(0, samples->findText(QStringLiteral("CPP."), Qt::MatchContains));
        if (sample < samples->count()) {
            std::printf("  choose \"%s\"\n", qPrintable(samples->itemText(sample)));
            samples->setCurrentIndex(sample);
            emit samples->activated(sample);
            QTest::qWait(StepMs);
        }
        for (const char* button : {"Button3", "Button7", "QyPopupButton18", "Button5", "Button4", "Button6"})
            Click(&Form9, button);
        SavePicture(&Form9, dir, 3);

        OpenPage(&Form9, 4);
        for (const char* button : {"QyPopupButton17", "QyPopupButton19"}) Click(&Form9, button);
        SavePicture(&Form9, dir, 4);
    }
    return 0;
}
