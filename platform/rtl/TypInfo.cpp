/*
 * Turns ordinal values into names from type info. An enumeration value indexes NameList counting
 * from MinValue, and a set is a bit mask written as "[a, b]".
 */
#include <vantrel/platform/rtl/TypInfo.h>

namespace vantrel {

UnicodeString GetEnumName(PTypeInfo ATypeInfo, std::int32_t AValue) {
    if (ATypeInfo->Kind == tkEnumeration) {
        // Boolean, and any enumeration whose MinValue is negative, prints as True or False, with
        // any nonzero value counting as True.
        if (ATypeInfo == &detail::BooleanTypeInfo || ATypeInfo->MinValue < 0)
            return AValue != 0 ? "True" : "False";
        const long long position = static_cast<long long>(AValue) - ATypeInfo->MinValue;
        if (position >= 0 && position < static_cast<long long>(ATypeInfo->NameList.size()))
            return ATypeInfo->NameList[position];
    }
    // Types that are not enumerations, and values outside NameList, print as the number.
    return IntToStr(AValue);
}

UnicodeString SetToString(PTypeInfo ATypeInfo, std::int32_t AValue) {
    UnicodeString text = "[";
    auto bits = static_cast<std::uint32_t>(AValue);
    // Bit k is named as value k, so the mask 5 (bits 0 and 2) lists the names of 0 and 2, and 0
    // gives "[]".
    for (std::int32_t k = 0; bits != 0; ++k, bits >>= 1) {
        if ((bits & 1) == 0) continue;
        if (text.Length() > 1) text += ", ";
        text += GetEnumName(ATypeInfo, k);
    }
    text += u']';
    return text;
}

} // namespace vantrel
