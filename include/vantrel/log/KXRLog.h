#pragma once
// The library's globals: the manager and the root session, ready before any static
// constructor of a translation unit that includes this header, shut down after its last user.
#include <vantrel/log/KXRLogManager.h>
#include <vantrel/log/session/KXRLogSession.h>

namespace vantrel {

/// The global manager; null outside the library's lifetime.
extern TKXRLogManager* KXRLogManager;
/// The root session that applications log through: set at start-up and by LoadConfig, and
/// moved on to the new root when DeleteSession removes the session it refers to.
extern TKXRLogSession* KXRLog;

namespace detail {
/// Starts the library with the first instance and shuts it down with the last.
struct TKXRLogLibraryInit {
    TKXRLogLibraryInit();
    ~TKXRLogLibraryInit();
};
static const TKXRLogLibraryInit KXRLogLibraryInitInstance;
} // namespace detail

} // namespace vantrel
