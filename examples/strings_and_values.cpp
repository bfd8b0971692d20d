// Strings, numbers, dates and watches through the root session. Start vantrel-console first
// to see them.
#include <vantrel/Vantrel.h>

int main() {
    using namespace vantrel;
    KXRLog->SendString("Greeting", "Hello from Vantrel");
    KXRLog->SendInteger("Answer", 42);
    KXRLog->SendFloat("Pi", 3.14159265358979);
    KXRLog->SendBoolean("Ready", true);
    KXRLog->SendDateTime("Started", Now());
    for (int i = 0; i < 3; ++i) KXRLog->WatchInteger("Loop", i);
    KXRLog->EnterMethod("main");
    KXRLog->SendComment("inside main");
    KXRLog->LeaveMethod("main");
}
