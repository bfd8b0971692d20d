#pragma once
// Small value types of the platform's interfaces.
#include <cstdint>

namespace vantrel {

/// A point.
struct TPoint {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    friend bool operator==(const TPoint&, const TPoint&) = default;
};

} // namespace vantrel
