#include <vantrel/platform/system/OSError.h>

#include <cerrno>
#include <cstring>

namespace vantrel {

int GetLastOSError() { return errno; }

UnicodeString SysErrorMessage(std::int32_t ACode) {
    // strerror_r makes up "Unknown error N" for codes it has no text for.
    if (::strerrorname_np(ACode) == nullptr) return {};
    char buf[256];
    const char* text = ::strerror_r(ACode, buf, sizeof buf);
    std::size_t length = std::strlen(text);
    while (length > 0 &&
           (static_cast<unsigned char>(text[length - 1]) <= ' ' || text[length - 1] == '.'))
        --length;
    return UnicodeString(std::string_view(text, length));
}

} // namespace vantrel
