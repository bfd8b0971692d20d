/*
 * Tests of the enumeration type descriptions. VANTREL_ENUM_TYPEINFO registers the names of an enum
 * declared in another namespace or globally, TypeInfo<T>() hands out one description per type, and
 * GetEnumName and SetToString turn an ordinal or a bit set into text through that description.
 */
#include <vantrel/platform/rtl/TypInfo.h>

#include <gtest/gtest.h>

namespace app {
enum class TColorMode { cmRed, cmGreen, cmBlue, cmAlpha };
VANTREL_ENUM_TYPEINFO(TColorMode, cmRed, cmGreen, cmBlue, cmAlpha)
} // namespace app

// Starting at 1 makes MinValue 1 and leaves ordinal 0 without a name.
enum TRank { rkFirst = 1, rkSecond, rkThird };
VANTREL_ENUM_TYPEINFO(TRank, rkFirst, rkSecond, rkThird)

namespace vantrel {
namespace {

// A boolean-like type: an enumeration whose lowest value is negative.
constexpr std::string_view LongBoolNames[] = {"False", "True"};
// As with bool, any nonzero ordinal is named "True", so -1 gives "True" although it is the lowest
// value.
constexpr TTypeInfo LongBoolTypeInfo{tkEnumeration, "LongBool", -1, 0, LongBoolNames};

TEST(TypInfoTest, DescribesAnApplicationsEnumeration) {
    const PTypeInfo info = TypeInfo<app::TColorMode>();
    EXPECT_EQ(info->Kind, tkEnumeration);
    EXPECT_EQ(info->Name, "TColorMode");
    EXPECT_EQ(info->MinValue, 0);
    EXPECT_EQ(info->MaxValue, 3);
    ASSERT_EQ(info->NameList.size(), 4u);
    EXPECT_EQ(info->NameList[0], "cmRed");
    EXPECT_EQ(info->NameList[3], "cmAlpha");
    EXPECT_EQ(info, TypeInfo<app::TColorMode>()) << "one description per type";
}

TEST(TypInfoTest, DescribesTheBuiltInTypes) {
    EXPECT_EQ(TypeInfo<bool>()->Kind, tkEnumeration);
    EXPECT_EQ(TypeInfo<bool>()->Name, "Boolean");
    EXPECT_EQ(TypeInfo<int>()->Kind, tkInteger);
    EXPECT_EQ(TypeInfo<TRank>()->MinValue, 1);
}

struct EnumNameCase {
    PTypeInfo Info;
    std::int32_t Value;
    const char* Name;
};

TEST(TypInfoTest, NamesOrdinals) {
    // For int and for ordinals outside MinValue to MaxValue of an ordinary enum, the number itself
    // is printed.
    const EnumNameCase cases[] = {
        {TypeInfo<int>(), -42, "-42"},
        {TypeInfo<bool>(), 0, "False"},
        {TypeInfo<bool>(), 1, "True"},
        {TypeInfo<bool>(), 5, "True"},
        {&LongBoolTypeInfo, -1, "True"},
        {&LongBoolTypeInfo, 0, "False"},
        {TypeInfo<app::TColorMode>(), 0, "cmRed"},
        {TypeInfo<app::TColorMode>(), 2, "cmBlue"},
        {TypeInfo<app::TColorMode>(), 4, "4"},   // beyond the names
        {TypeInfo<app::TColorMode>(), -1, "-1"}, // before the names
        {TypeInfo<TRank>(), 1, "rkFirst"},
        {TypeInfo<TRank>(), 3, "rkThird"},
        {TypeInfo<TRank>(), 0, "0"},
    };
    for (const EnumNameCase& c : cases)
        EXPECT_EQ(GetEnumName(c.Info, c.Value), c.Name) << c.Info->Name << c.Value;
}

TEST(TypInfoTest, NamesSets) {
    // Bit n stands for ordinal n. Bits past the names print as numbers, INT32_MIN sets only bit
    // 31, and for bool bit 0 is False.
    const EnumNameCase cases[] = {
        {TypeInfo<app::TColorMode>(), 0, "[]"},
        {TypeInfo<app::TColorMode>(), 0b101, "[cmRed, cmBlue]"},
        {TypeInfo<app::TColorMode>(), 0b1111, "[cmRed, cmGreen, cmBlue, cmAlpha]"},
        {TypeInfo<app::TColorMode>(), 0b100010, "[cmGreen, 5]"},
        {TypeInfo<app::TColorMode>(), INT32_MIN, "[31]"},
        {TypeInfo<bool>(), 0b11, "[False, True]"},
    };
    for (const EnumNameCase& c : cases) EXPECT_EQ(SetToString(c.Info, c.Value), c.Name) << c.Value;
}

} // namespace
} // namespace vantrel
