#pragma once
// What becomes of an exception that escapes an event handler of the demo: the default error
// report shows its message in a message box and the program goes on.
#include <functional>

#include <vantrel/platform/rtl/UnicodeString.h>

namespace vantrel {

/// Receives the message of an exception that escaped an event handler.
using TExceptionEvent = std::function<void(const UnicodeString& AMessage)>;

/// Replaces the default error report; an empty event restores it.
void SetOnException(TExceptionEvent AEvent);
/// Runs an event handler; an exception that escapes it is reported and swallowed.
void RunEventHandler(const std::function<void()>& AHandler);

} // namespace vantrel
