#include "platform/win32/Win32.h"

#include "platform/system/SysColors.h"

namespace vantrel {

// The colours of the user's scheme, as the system has them now.
std::uint32_t GetSysColor(int index) {
    return index >= 0 && index <= 30 ? static_cast<std::uint32_t>(::GetSysColor(index)) : 0;
}

} // namespace vantrel
