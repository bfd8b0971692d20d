// Logs through KXRLog from a static constructor, from main (as many messages as its argument
// says) and from a static destructor, then exits: the library must be up before the first
// and still up after the last.
#include <cstdlib>

#include <vantrel/Vantrel.h>

namespace {

struct TStaticLogger {
    TStaticLogger() { vantrel::KXRLog->SendString("Static", "constructor"); }
    ~TStaticLogger() { vantrel::KXRLog->SendString("Static", "destructor"); }
};

const TStaticLogger StaticLogger;

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 0;
    for (int i = 0; i < count; ++i) vantrel::KXRLog->SendString("Main", vantrel::IntToStr(i));
    return 0;
}
