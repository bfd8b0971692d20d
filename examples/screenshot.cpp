// A picture of the desktop (needs DISPLAY; without one the picture is white).
#include <vantrel/Vantrel.h>

int main() { vantrel::KXRLog->SendDesktopScreenshot(); }
