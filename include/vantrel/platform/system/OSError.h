#pragma once
// The operating system's error codes and their texts.
#include <cstdint>

#include <vantrel/platform/rtl/UnicodeString.h>

namespace vantrel {

/// A COM result code; on Linux it has no system texts of its own.
using HRESULT = std::int32_t;

/// The calling thread's last error code (errno on Linux, GetLastError on Windows).
int GetLastOSError();

/// The system's text for an error code without trailing blanks, control characters and full
/// stops; empty for a code the system has no text for.
UnicodeString SysErrorMessage(std::int32_t ACode);

} // namespace vantrel
