#pragma once
// Stamps: the moment of a call, taken in a few nanoseconds on the caller's thread and turned
// into local time later, on whichever thread has time for it.
#include <cstdint>

#include <vantrel/platform/rtl/Types.h>

namespace vantrel {

/// The current moment as a count of the processor's time-stamp counter (a monotonic clock in
/// nanoseconds where there is none); never 0.
std::uint64_t TakeStamp();
/// The local date-time of a stamp taken in this process, to the millisecond.
TDateTime StampTime(std::uint64_t AStamp);

} // namespace vantrel
