// "Vantrel demo": the program entry.
#include <QApplication>

#include "demo/frmMainForm.h"
#include <vantrel/log/KXRLog.h>

int main(int argc, char* argv[]) {
    // The library has started already: including its header starts it before main.
    QApplication application(argc, argv);
    // A top-level window without a parent owns its taskbar button: nothing more to do for it.
    int result = 0;
    {
        vantrel::TForm9 Form9;
        Form9.show();
        result = QApplication::exec();
    }
    // The window and its parts are gone here; the library shuts down after main returns.
    return result;
}
