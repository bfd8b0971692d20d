#include "platform/win32/Win32.h"

#include <vantrel/platform/system/Clock.h>

namespace vantrel {

TDateTime Now() {
    SYSTEMTIME local{};
    ::GetLocalTime(&local);
    FILETIME stamp{};
    ::SystemTimeToFileTime(&local, &stamp);
    // 100-nanosecond steps since 1601-01-01, in local time; 109205 days lie between 1601-01-01
    // and 1899-12-30.
    const unsigned long long ticks =
        (static_cast<unsigned long long>(stamp.dwHighDateTime) << 32) | stamp.dwLowDateTime;
    const long long ms = static_cast<long long>(ticks / 10000) - 109205LL * 86400000LL;
    return static_cast<double>(ms) / 86400000.0;
}

} // namespace vantrel
