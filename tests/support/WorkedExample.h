#pragma once
// The message of the worked example as it travels: SendString("Count", "42") at Debug in session
// Root, from process 0x1234, thread 0x5678, sent 2025-01-01 12:00 on PC1 by user1 from demo.exe.
#include <cstdint>
#include <vector>

#include "support/Bytes.h"

namespace vantrel::test {

/// The worked example's bytes, as a console receives them.
inline std::vector<std::uint8_t> WorkedExample() {
    return HexBytes(
        "4b58524c01018a5ef8d33428cf45b42c15db0efe6027341200007856000000000000504be64000000000504be6"
        "40"
        "00000000c800000004000000526f6f74030000005043310500000075736572310800000064656d6f2e657865"
        "08000000436f756e743d343200000000");
}

} // namespace vantrel::test
