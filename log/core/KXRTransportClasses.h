#pragma once
// The registered transport types as seen from below the manager: a transport that makes other
// transports (the fan-out) finds their types here; the manager answers once the library started.
#include <vantrel/log/core/KXRLogTransport.h>

namespace vantrel::detail {

/// Finds a registered transport type by name; nullptr when there is none.
using TTransportClassFinder = TKXRLogTransportClass (*)(const UnicodeString& AName);
/// Sets who answers FindTransportClass (the manager, at start-up).
void SetTransportClassFinder(TTransportClassFinder AFinder);
/// The registered transport type of that name; nullptr when there is none or nobody answers yet.
TKXRLogTransportClass FindTransportClass(const UnicodeString& AName);

} // namespace vantrel::detail
