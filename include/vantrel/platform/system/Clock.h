#pragma once
// The local clock as a date-time.
#include <vantrel/platform/rtl/Types.h>

namespace vantrel {

/// Current local date-time with millisecond resolution.
TDateTime Now();

} // namespace vantrel
