// Format strings with a brace list of arguments; a format that does not fit its arguments
// raises EConvertError before anything is sent.
#include <vantrel/Vantrel.h>

#include <cstdio>

int main() {
    using namespace vantrel;
    KXRLog->SendFormatString("IP", "%d.%d.%d.%d", {192, 168, 0, 1});
    KXRLog->SendFormatString("Ratio", "%s is %.2f%%", {"done", 87.5});
    try {
        KXRLog->SendFormatString("Broken", "%d", {"not a number"});
    } catch (const EConvertError& e) { std::printf("refused: %s\n", e.Message().ToUtf8().c_str()); }
}
