#pragma once
// The local clock as a date-time: days since 1899-12-30, the fraction the time of day.

namespace vantrel {

using TDateTime = double;

/// Days between 1899-12-30 and 1970-01-01.
inline constexpr double UnixDateDelta = 25569.0;

/// Current local date-time with millisecond resolution.
TDateTime Now();

} // namespace vantrel
