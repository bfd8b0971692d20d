// What every consumer project builds: the one include, calls spelled out without
// `using namespace`, a checked format, and the root session's names.
#include <vantrel/Vantrel.h>

#include <iostream>

int main() {
    vantrel::KXRLog->SendString("consumer", "hello");
    vantrel::KXRLog->Send(vantrel::KXRLogLevelWarning, "{} of {} built", 1, "consumer");
    std::cout << vantrel::KXRLog->Name().ToUtf8() << ' ' << vantrel::KXRLog->GetName().ToUtf8()
              << '\n';
}
