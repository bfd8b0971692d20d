// An exception, sent with its class name and text, at the error level.
#include <vantrel/Vantrel.h>

#include <stdexcept>

int main() {
    using namespace vantrel;
    try {
        throw std::runtime_error("the disk is full");
    } catch (const std::exception& e) { KXRLog->SendException(e); }
}
