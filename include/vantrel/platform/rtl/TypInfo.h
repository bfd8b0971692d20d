#pragma once
// Run-time type information of ordinal types: what the enumeration and set texts need.
//
// An application describes its own enumeration once, next to its declaration (any namespace):
//     enum class TColorMode { cmRed, cmGreen, cmBlue };
//     VANTREL_ENUM_TYPEINFO(TColorMode, cmRed, cmGreen, cmBlue)
// and then passes TypeInfo<TColorMode>() where a PTypeInfo is wanted.
#include <array>
#include <climits>
#include <cstdint>
#include <span>
#include <string_view>

#include <vantrel/platform/rtl/UnicodeString.h>

namespace vantrel {

/// The kinds of types the run-time type information describes.
enum TTypeKind : std::uint8_t {
    tkUnknown,
    tkInteger,
    tkChar,
    tkEnumeration,
    tkFloat,
    tkString,
    tkSet,
    tkClass,
    tkMethod,
    tkWChar,
    tkLString,
    tkWString,
    tkVariant,
    tkArray,
    tkRecord,
    tkInterface,
    tkInt64,
    tkDynArray,
    tkUString,
    tkClassRef,
    tkPointer,
    tkProcedure,
};

/// Type information of an ordinal type.
struct TTypeInfo {
    TTypeKind Kind = tkUnknown;
    std::string_view Name; ///< the type's name, e.g. "Boolean"
    std::int32_t MinValue = 0;
    std::int32_t MaxValue = 0;
    /// Enumerations: the value names in ordinal order, the first one for MinValue.
    std::span<const std::string_view> NameList;
};
using PTypeInfo = const TTypeInfo*;

namespace detail {
inline constexpr std::string_view BooleanNames[] = {"False", "True"};
inline constexpr TTypeInfo BooleanTypeInfo{tkEnumeration, "Boolean", 0, 1, BooleanNames};
inline constexpr TTypeInfo IntegerTypeInfo{tkInteger, "Integer", INT32_MIN, INT32_MAX, {}};
} // namespace detail

/// The built-in descriptions; further ones come from VANTREL_ENUM_TYPEINFO.
inline PTypeInfo TypeInfoOf(bool*) { return &detail::BooleanTypeInfo; }
inline PTypeInfo TypeInfoOf(std::int32_t*) { return &detail::IntegerTypeInfo; }

/// The type information of T (bool, int or an enumeration described with VANTREL_ENUM_TYPEINFO).
template <class T> PTypeInfo TypeInfo() { return TypeInfoOf(static_cast<T*>(nullptr)); }

/// The text of ordinal AValue: an integer type's decimal text; "False"/"True" for the boolean
/// type and for enumerations whose lowest value is negative; otherwise the value's name, or its
/// decimal text when the enumeration has no name for it.
UnicodeString GetEnumName(PTypeInfo ATypeInfo, std::int32_t AValue);
/// "[" + the names (GetEnumName) of the ordinals whose bits are set in AValue, ", " between
/// them + "]"; ATypeInfo describes the set's element type.
UnicodeString SetToString(PTypeInfo ATypeInfo, std::int32_t AValue);

namespace detail {
// Splits the stringified enumerator list "a, b, c" into its names.
template <std::size_t N>
constexpr std::array<std::string_view, N> SplitNames(std::string_view list) {
    std::array<std::string_view, N> names{};
    for (std::size_t i = 0; i < N; ++i) {
        const std::size_t comma = list.find(',');
        std::string_view item = list.substr(0, comma);
        while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
        while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
        names[i] = item;
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return names;
}

template <class T, std::size_t N> constexpr bool AreConsecutive(const std::array<T, N>& values) {
    for (std::size_t i = 1; i < N; ++i)
        if (static_cast<long long>(values[i]) !=
            static_cast<long long>(values[0]) + static_cast<long long>(i))
            return false;
    return true;
}
} // namespace detail

} // namespace vantrel

/// Describes enumeration T with all its enumerators, in ordinal order without gaps. Use it at
/// namespace scope in T's own namespace (TypeInfo<T>() finds the description through T).
#define VANTREL_ENUM_TYPEINFO(T, ...)                                                              \
    inline ::vantrel::PTypeInfo TypeInfoOf(T*) {                                                   \
        static constexpr auto values = [] {                                                        \
            using enum T;                                                                          \
            return std::array{__VA_ARGS__};                                                        \
        }();                                                                                       \
        static_assert(::vantrel::detail::AreConsecutive(values),                                   \
                      #T ": list every enumerator, in order");                                     \
        static constexpr auto names = ::vantrel::detail::SplitNames<values.size()>(#__VA_ARGS__);  \
        static constexpr ::vantrel::TTypeInfo info{                                                \
            ::vantrel::tkEnumeration, #T, static_cast<std::int32_t>(values.front()),               \
            static_cast<std::int32_t>(values.back()), names};                                      \
        return &info;                                                                              \
    }
