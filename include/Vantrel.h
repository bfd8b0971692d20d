#pragma once
// The short spelling of <vantrel/Vantrel.h>.
#include <vantrel/Vantrel.h>
