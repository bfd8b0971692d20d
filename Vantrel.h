#pragma once
// Everything an application needs to log: the manager, the root session KXRLog and the levels.
#include "log/KXRLog.h"
