#pragma once
// The window-message record that window procedures receive.
#include <cstdint>

namespace vantrel {

/// One window message: its number, its two parameters and the procedure's result.
struct TMessage {
    std::uint32_t Msg = 0;
    std::uint32_t WParam = 0;
    std::int32_t LParam = 0;
    std::int32_t Result = 0;
};

} // namespace vantrel
