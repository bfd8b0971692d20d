#pragma once
// The library's globals: the manager and the root session, ready before any static
// constructor of a translation unit that includes this header, shut down after its last user.
#include <vantrel/log/KXRLogManager.h>
#include <vantrel/log/core/KXRLogCrash.h>
#include <vantrel/log/session/KXRLogSession.h>

namespace vantrel {

/// The global manager; null before start-up. Shut-down closes it (see TKXRLogManager::Close)
/// and keeps it, so that threads still logging while the process ends are harmless.
extern TKXRLogManager* KXRLogManager;
/// The root session that applications log through: set at start-up and by LoadConfig, and
/// moved on to the new root when DeleteSession removes the session it refers to. Never
/// cleared: after shut-down it drops what it is given.
extern TKXRLogSession* KXRLog;

namespace detail {
/// Starts the library with the first instance and shuts it down with the last: shut-down
/// delivers what is queued and ends delivery; levels, manager and sessions stay.
struct TKXRLogLibraryInit {
    TKXRLogLibraryInit();
    ~TKXRLogLibraryInit();
};
static const TKXRLogLibraryInit KXRLogLibraryInitInstance;
} // namespace detail

} // namespace vantrel
