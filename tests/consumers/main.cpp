// What every consumer project builds: the one include, a call, and the root session's names.
#include <vantrel/Vantrel.h>

#include <iostream>

int main() {
    using namespace vantrel;
    KXRLog->SendString("consumer", "hello");
    std::cout << KXRLog->Name().ToUtf8() << ' ' << KXRLog->GetName().ToUtf8() << '\n';
}
