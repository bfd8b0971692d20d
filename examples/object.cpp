// An application class that publishes its properties, sent as an object.
#include <vantrel/Vantrel.h>

using namespace vantrel;

class TPrinterSettings : public TPersistent {
    VANTREL_CLASS(TPrinterSettings, TPersistent)
    static void Publish(TPublished<TPrinterSettings>& P) {
        // Each property reads and writes its field directly; Copies also records 1 as its default,
        // while the field starts at 2.
        P.Property("Copies", &TPrinterSettings::FCopies, &TPrinterSettings::FCopies).Default(1);
        P.Property("Duplex", &TPrinterSettings::FDuplex, &TPrinterSettings::FDuplex);
        P.Property("Printer", &TPrinterSettings::FPrinter, &TPrinterSettings::FPrinter);
    }

public:
    int FCopies = 2;
    bool FDuplex = true;
    UnicodeString FPrinter = "Office";
};

// Sends the settings through the root session KXRLog.
int main() {
    TPrinterSettings settings;
    KXRLog->SendObject("Printer settings", &settings);
}
