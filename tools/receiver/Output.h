#pragma once
// Writing to file descriptors, as every receiving tool does (one file per platform).
#include <cstddef>

namespace vantrel::receiver {

/// Writes all of [p, p+n) to fd, waiting while a non-blocking one is full; errno of the
/// failure, or 0.
int WriteFully(int fd, const char* p, std::size_t n);

} // namespace vantrel::receiver
