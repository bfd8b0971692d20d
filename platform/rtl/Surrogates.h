#pragma once
// UTF-16 surrogates: what the text conversions of every platform share.
#include <string>
#include <string_view>

namespace vantrel {

inline bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

/// AText with each unpaired surrogate, which stands for no character, replaced by "?".
inline std::u16string WithoutUnpairedSurrogates(std::u16string_view AText) {
    std::u16string clean(AText);
    for (std::size_t i = 0; i < clean.size(); ++i) {
        if (IsHighSurrogate(clean[i]) && i + 1 < clean.size() && IsLowSurrogate(clean[i + 1]))
            ++i;
        else if (IsHighSurrogate(clean[i]) || IsLowSurrogate(clean[i]))
            clean[i] = u'?';
    }
    return clean;
}

} // namespace vantrel
