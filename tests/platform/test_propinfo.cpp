/*
 * Tests the run-time property information built by VANTREL_CLASS and each class's static Publish
 * function. The test classes publish properties of many C++ types. The tests then read the
 * resulting TClassInfo for names, order, kinds, defaults and stored conditions, look properties up
 * by name, and pass values through getters and setters as TPropValue. TDerived builds on TBase and
 * redeclares its Count, and TNoOwnProperties publishes nothing, so the tests also cover how a
 * class's list combines with its ancestors'.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include <vantrel/platform/rtl/Components.h>
#include <vantrel/platform/rtl/PropInfo.h>

namespace vantrel {
namespace {

// A three-value enumeration whose registration makes its properties report TypeInfo<TShade>() and
// lets a set of it be published.
enum class TShade { shLight, shMedium, shDark };
VANTREL_ENUM_TYPEINFO(TShade, shLight, shMedium, shDark)

class TPart : public TPersistent {
    // Has no published properties and serves as the object type of the Part property.
    VANTREL_CLASS(TPart, TPersistent)
};

// Publishes a field read and written directly, a getter and setter pair, and Size with a getter
// only, which makes Size read-only.
class TBase : public TPersistent {
    VANTREL_CLASS(TBase, TPersistent)
    static void Publish(TPublished<TBase>& P) {
        P.Property("Count", &TBase::FCount, &TBase::FCount);
        P.Property("Caption", &TBase::Caption, &TBase::SetCaption);
        P.Property("Size", &TBase::Size);
    }
    const UnicodeString& Caption() const { return FCaption; }
    void SetCaption(const UnicodeString& AValue) { FCaption = AValue; }
    int Size() const { return 4; }

    int FCount = 0;
    UnicodeString FCaption;
};

// Publishes one property per supported type. "COUNT" reuses the inherited FCount under a different
// spelling, and by case-insensitive matching it redeclares Count with a default of 5.
class TDerived : public TBase {
    VANTREL_CLASS(TDerived, TBase)
    static void Publish(TPublished<TDerived>& P) {
        P.Property("Shade", &TDerived::FShade, &TDerived::FShade).Default(TShade::shMedium);
        P.Property("COUNT", &TDerived::FCount, &TDerived::FCount).Default(5);
        // Stored takes a bool field here, a const member function for Letter and a constant for
        // Wide. Each is evaluated by IsStored on the object at hand.
        P.Property("Flag", &TDerived::FFlag, &TDerived::FFlag).Stored(&TDerived::FFlagStored);
        P.Property("Letter", &TDerived::FLetter, &TDerived::FLetter)
            .Stored(&TDerived::IsLetterStored);
        P.Property("Wide", &TDerived::FWide, &TDerived::FWide).Stored(false);
        P.Property("Small", &TDerived::FSmall, &TDerived::FSmall);
        P.Property("Big", &TDerived::FBig, &TDerived::FBig);
        P.Property("Single", &TDerived::FSingle, &TDerived::FSingle);
        P.Property("Double", &TDerived::FDouble, &TDerived::FDouble);
        P.Property("Ext", &TDerived::FExt, &TDerived::FExt);
        P.Property("Price", &TDerived::FPrice, &TDerived::FPrice);
        // Published through DateTimeProperty, which gives it ftDateTime as its float type.
        P.DateTimeProperty("Created", &TDerived::FCreated, &TDerived::FCreated);
        P.Property("Utf8", &TDerived::FUtf8, &TDerived::FUtf8);
        P.Property("Part", &TDerived::FPart, &TDerived::FPart);
        // Publishes an int as a set of TShade, which reports tkSet with TShade's type info.
        P.SetProperty<TShade>("Shades", &TDerived::FShades, &TDerived::FShades).Default(0);
        // Takes only a field and gives no setter, so OnChange is not writable.
        P.EventProperty("OnChange", &TDerived::FOnChange);
    }
    // Letter is stored unless it holds 'x'.
    bool IsLetterStored() const { return FLetter != 'x'; }

    TShade FShade = TShade::shMedium;
    bool FFlag = false;
    bool FFlagStored = true;
    char FLetter = 'a';
    char16_t FWide = u'w';
    std::uint16_t FSmall = 0;
    std::int64_t FBig = 0;
    float FSingle = 0;
    double FDouble = 0;
    Extended FExt = 0;
    Currency FPrice;
    TDateTime FCreated = 0;
    std::string FUtf8;
    TPart* FPart = nullptr;
    int FShades = 0;
    UnicodeString FOnChange;
};

class TNoOwnProperties : public TDerived {
    VANTREL_CLASS(TNoOwnProperties, TDerived)
};

// Returns a class's property names in the order its class info lists them, converted to UTF-8 for
// comparison.
std::vector<std::string> NamesOf(const TClassInfo* AInfo) {
    std::vector<std::string> names;
    for (const TPropInfo& p : AInfo->Properties()) names.push_back(p.Name.ToUtf8());
    return names;
}

// A class lists its ancestors' properties first. A redeclaration under a case-variant name
// replaces the inherited entry at its original place: COUNT takes Count's slot, with default 5. A
// class without its own Publish inherits the list unchanged.
TEST(PropInfo, AncestorsFirstAndRedeclaredKeepTheirPlace) {
    EXPECT_EQ(NamesOf(TBase::StaticClassInfo()),
              (std::vector<std::string>{"Count", "Caption", "Size"}));
    EXPECT_EQ(NamesOf(TDerived::StaticClassInfo()),
              (std::vector<std::string>{"COUNT", "Caption", "Size", "Shade", "Flag", "Letter",
                                        "Wide", "Small", "Big", "Single", "Double", "Ext", "Price",
                                        "Created", "Utf8", "Part", "Shades", "OnChange"}));
    EXPECT_EQ(TDerived::StaticClassInfo()->Properties()[0].Default, 5);
    EXPECT_EQ(TBase::StaticClassInfo()->Properties()[0].Default, NoDefault);
    EXPECT_EQ(NamesOf(TNoOwnProperties::StaticClassInfo()), NamesOf(TDerived::StaticClassInfo()));
}

// ClassName and ClassInfo follow the object's dynamic class even through a TObject reference.
// TObject is the root, with no parent and no properties.
TEST(PropInfo, ClassNamesAndParents) {
    TNoOwnProperties object;
    const TObject& asObject = object;
    EXPECT_EQ(asObject.ClassName(), "TNoOwnProperties");
    EXPECT_EQ(asObject.ClassInfo()->ClassParent(), TDerived::StaticClassInfo());
    EXPECT_EQ(TObject::StaticClassInfo()->ClassName(), "TObject");
    EXPECT_EQ(TObject::StaticClassInfo()->ClassParent(), nullptr);
    EXPECT_TRUE(TObject::StaticClassInfo()->Properties().empty());
}

// Kinds follow the C++ type. bool reports tkEnumeration with TypeInfo<bool>(), char and char16_t
// give tkChar and tkWChar, uint16_t counts as tkInteger while int64_t is tkInt64. Floating,
// Currency and TDateTime properties are all tkFloat, told apart by FloatType. std::string is
// tkLString and a pointer is tkClass. FloatType is compared only for tkFloat rows, so the other
// rows hold a placeholder.
TEST(PropInfo, KindsFollowTheDeclaration) {
    struct Row {
        const char* Name;
        TTypeKind Kind;
        PTypeInfo TypeInfo;
        TFloatType FloatType;
    };
    const Row rows[] = {
        {"Count", tkInteger, nullptr, ftDouble},
        {"Caption", tkUString, nullptr, ftDouble},
        {"Shade", tkEnumeration, TypeInfo<TShade>(), ftDouble},
        {"Flag", tkEnumeration, TypeInfo<bool>(), ftDouble},
        {"Letter", tkChar, nullptr, ftDouble},
        {"Wide", tkWChar, nullptr, ftDouble},
        {"Small", tkInteger, nullptr, ftDouble},
        {"Big", tkInt64, nullptr, ftDouble},
        {"Single", tkFloat, nullptr, ftSingle},
        {"Double", tkFloat, nullptr, ftDouble},
        {"Ext", tkFloat, nullptr, ftExtended},
        {"Price", tkFloat, nullptr, ftCurr},
        {"Created", tkFloat, nullptr, ftDateTime},
        {"Utf8", tkLString, nullptr, ftDouble},
        {"Part", tkClass, nullptr, ftDouble},
        {"Shades", tkSet, TypeInfo<TShade>(), ftDouble},
        {"OnChange", tkMethod, nullptr, ftDouble},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        PPropInfo info = TDerived::StaticClassInfo()->FindProperty(row.Name);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->Kind, row.Kind);
        EXPECT_EQ(info->TypeInfo, row.TypeInfo);
        if (row.Kind == tkFloat) { EXPECT_EQ(info->FloatType, row.FloatType); }
    }
}

// Lookup ignores case and returns the same entry for every spelling. The empty name and unknown
// names give nullptr. "count" finds the redeclared COUNT entry, hence default 5.
TEST(PropInfo, LookupIgnoresLetterCase) {
    const TClassInfo* info = TDerived::StaticClassInfo();
    EXPECT_EQ(info->FindProperty("caption"), info->FindProperty("Caption"));
    EXPECT_NE(info->FindProperty("CAPTION"), nullptr);
    EXPECT_EQ(info->FindProperty("count")->Default, 5);
    EXPECT_EQ(info->FindProperty("Missing"), nullptr);
    EXPECT_EQ(info->FindProperty(""), nullptr);
}

// Values pass as TPropValue variants. Integer-like properties take and return int32_t, including
// enumerations (2 is shDark, the third value), bool, char and char16_t. Price takes an Extended
// stored as scaled Currency, so 12.5 becomes 125000. A UnicodeString set on a std::string property
// is stored as UTF-8 bytes and converted back when read.
TEST(PropInfo, ValuesRoundTripThroughGetterAndSetter) {
    TDerived object;
    TPart part;
    const TClassInfo* info = object.ClassInfo();
    info->FindProperty("Count")->SetValue(object, std::int32_t{7});
    info->FindProperty("Caption")->SetValue(object, UnicodeString(u"Grüße"));
    info->FindProperty("Shade")->SetValue(object, std::int32_t{2});
    info->FindProperty("Flag")->SetValue(object, std::int32_t{1});
    info->FindProperty("Letter")->SetValue(object, std::int32_t{'q'});
    info->FindProperty("Big")->SetValue(object, std::int64_t{1} << 40);
    info->FindProperty("Single")->SetValue(object, Extended{0.5});
    info->FindProperty("Price")->SetValue(object, Extended{12.5});
    info->FindProperty("Utf8")->SetValue(object, UnicodeString(u"é"));
    info->FindProperty("Part")->SetValue(object, static_cast<TObject*>(&part));

    EXPECT_EQ(object.FCount, 7);
    EXPECT_EQ(object.FCaption, UnicodeString(u"Grüße"));
    EXPECT_EQ(object.FShade, TShade::shDark);
    EXPECT_TRUE(object.FFlag);
    EXPECT_EQ(object.FLetter, 'q');
    EXPECT_EQ(object.FBig, std::int64_t{1} << 40);
    EXPECT_EQ(object.FSingle, 0.5f);
    EXPECT_EQ(object.FPrice.Scaled, 125000);
    EXPECT_EQ(object.FUtf8, "\xC3\xA9");
    EXPECT_EQ(object.FPart, &part);

    EXPECT_EQ(std::get<std::int32_t>(info->FindProperty("Count")->GetValue(object)), 7);
    EXPECT_EQ(std::get<std::int32_t>(info->FindProperty("Shade")->GetValue(object)), 2);
    EXPECT_EQ(std::get<std::int32_t>(info->FindProperty("Letter")->GetValue(object)), 'q');
    EXPECT_EQ(std::get<std::int32_t>(info->FindProperty("Wide")->GetValue(object)), u'w');
    EXPECT_EQ(std::get<Extended>(info->FindProperty("Price")->GetValue(object)), 12.5);
    EXPECT_EQ(std::get<UnicodeString>(info->FindProperty("Utf8")->GetValue(object)),
              UnicodeString(u"é"));
    EXPECT_EQ(std::get<TObject*>(info->FindProperty("Part")->GetValue(object)), &part);
    // Size has no field, so reading it calls the getter, which returns 4.
    EXPECT_EQ(std::get<std::int32_t>(info->FindProperty("Size")->GetValue(object)), 4);
}

// SetValue raises EPropertyError for a property with no setter, for a value of the wrong variant
// type, and for an object of an unrelated class (a TBase given to the TPart property).
TEST(PropInfo, MisuseRaisesPropertyErrors) {
    TDerived object;
    TBase notAPart;
    const TClassInfo* info = object.ClassInfo();
    EXPECT_FALSE(info->FindProperty("Size")->IsWritable());
    EXPECT_FALSE(info->FindProperty("OnChange")->IsWritable());
    EXPECT_TRUE(info->FindProperty("Count")->IsWritable());
    struct Row {
        const char* Name;
        TPropValue Value;
        const char* Message;
    };
    const Row rows[] = {
        {"Size", std::int32_t{1}, "Property is read-only"},
        {"Count", UnicodeString("7"), "Invalid property value"},
        {"Part", static_cast<TObject*>(&notAPart), "Invalid property value"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.Name);
        try {
            info->FindProperty(row.Name)->SetValue(object, row.Value);
            FAIL() << "no error";
        } catch (const EPropertyError& e) { EXPECT_EQ(e.Message(), row.Message); }
    }
}

// IsStored evaluates each condition on the object passed in, so changing FFlagStored or FLetter
// changes the answer. Count has no condition and is stored, while Stored(false) makes Wide
// unstored.
TEST(PropInfo, StoredConditionsAreEvaluatedOnTheObject) {
    TDerived object;
    const TClassInfo* info = object.ClassInfo();
    EXPECT_TRUE(info->FindProperty("Count")->IsStored(object));
    EXPECT_FALSE(info->FindProperty("Wide")->IsStored(object));
    EXPECT_TRUE(info->FindProperty("Flag")->IsStored(object));
    object.FFlagStored = false;
    EXPECT_FALSE(info->FindProperty("Flag")->IsStored(object));
    EXPECT_TRUE(info->FindProperty("Letter")->IsStored(object));
    object.FLetter = 'x';
    EXPECT_FALSE(info->FindProperty("Letter")->IsStored(object));
}

// An exception thrown by a getter reaches the caller of GetValue as the getter's
// std::runtime_error, not as EPropertyError.
TEST(PropInfo, GetterErrorsPropagate) {
    struct TFailing : TPersistent {
        VANTREL_CLASS(TFailing, TPersistent)
        static void Publish(TPublished<TFailing>& P) { P.Property("Broken", &TFailing::Broken); }
        int Broken() const { throw std::runtime_error("getter failed"); }
    };
    TFailing object;
    EXPECT_THROW(object.ClassInfo()->FindProperty("Broken")->GetValue(object), std::runtime_error);
}

} // namespace
} // namespace vantrel
