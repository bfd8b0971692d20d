// The libFuzzer entry of one fuzz target, chosen by VANTREL_FUZZ_ENTRY.
#include "fuzz/FuzzTargets.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* AData, std::size_t ASize) {
    return vantrel::fuzz::VANTREL_FUZZ_ENTRY(AData, ASize);
}
