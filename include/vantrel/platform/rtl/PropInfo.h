#pragma once
// Published properties: the root class TObject and, per class, the ordered list of the
// properties it publishes, with type-erased access to their values.
//
// A class publishes its properties with VANTREL_CLASS and a static Publish function:
//     class TSample : public TPersistent {
//         VANTREL_CLASS(TSample, TPersistent)
//         static void Publish(TPublished<TSample>& P) {
//             P.Property("Count", &TSample::Count, &TSample::SetCount);
//             P.Property("Active", &TSample::Active, &TSample::SetActive).Default(true);
//             P.Property("Tag", &TSample::FTag, &TSample::FTag).Stored(&TSample::IsTagStored);
//         }
//         ...
//     };
// Getters are const member functions or fields; setters are member functions or fields.
// The kind follows from the getter's type: bool and enumerations described with
// VANTREL_ENUM_TYPEINFO are enumerations, char a character, char16_t a wide character, other
// integers up to 32 bits integers, 64-bit integers tkInt64, float/double/Extended/Currency
// floats, UnicodeString a UTF-16 string, std::string (UTF-8) an ANSI string, a pointer to a
// TObject descendant a class. Sets, date-times and events have their own declarations.
#include <climits>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include <vantrel/platform/rtl/Exception.h>
#include <vantrel/platform/rtl/SysUtils.h>
#include <vantrel/platform/rtl/TypInfo.h>

namespace vantrel {

class TObject;

/// Misuse of a property: writing a read-only one, or a value of the wrong kind.
VANTREL_DECLARE_EXCEPTION(EPropertyError, Exception);

/// The declared default of an ordinal property that declares none.
inline constexpr std::int32_t NoDefault = INT32_MIN;

/// How a float property's value is held.
enum TFloatType : std::uint8_t { ftSingle, ftDouble, ftExtended, ftCurr, ftDateTime };

/// A property's value: an ordinal (integer, character, enumeration, set as bit mask), a 64-bit
/// integer, a float, a string (strings, and an event's handler name) or an object reference.
using TPropValue = std::variant<std::int32_t, std::int64_t, Extended, UnicodeString, TObject*>;

/// One published property.
struct TPropInfo {
    UnicodeString Name;
    TTypeKind Kind = tkUnknown;
    /// Enumerations: the type; sets: the element type; otherwise null.
    PTypeInfo TypeInfo = nullptr;
    /// Floats only.
    TFloatType FloatType = ftDouble;
    /// Ordinal kinds: the declared default, NoDefault when none is declared.
    std::int32_t Default = NoDefault;
    std::function<TPropValue(const TObject&)> Getter;
    /// Empty for a read-only property.
    std::function<void(TObject&, const TPropValue&)> Setter;
    /// Empty when the property is always stored.
    std::function<bool(const TObject&)> StoredCondition;

    /// Reads the value through the getter; AInstance must be of the declaring class.
    TPropValue GetValue(const TObject& AInstance) const { return Getter(AInstance); }
    /// Writes through the setter; raises EPropertyError "Property is read-only" without one,
    /// "Invalid property value" for a value of another kind.
    void SetValue(TObject& AInstance, const TPropValue& AValue) const;
    bool IsWritable() const { return static_cast<bool>(Setter); }
    /// Evaluates the stored condition on AInstance.
    bool IsStored(const TObject& AInstance) const {
        return !StoredCondition || StoredCondition(AInstance);
    }
};
using PPropInfo = const TPropInfo*;

template <class C> class TPublished;

/// A class's name and its published properties.
class TClassInfo {
public:
    /// Merges AOwn into the parent's list: a name already there is replaced in its place.
    TClassInfo(UnicodeString AClassName, const TClassInfo* AParent,
               const std::vector<TPropInfo>& AOwn);

    /// The class info of C, whose Publish (when it declares one) names C's own properties.
    template <class C> static TClassInfo Of(UnicodeString AClassName, const TClassInfo* AParent);

    const UnicodeString& ClassName() const { return FClassName; }
    const TClassInfo* ClassParent() const { return FParent; }
    /// Every published property: the root ancestor's first, each class's in declaration order.
    const std::vector<TPropInfo>& Properties() const { return FProperties; }
    /// The property named AName regardless of letter case, or null.
    PPropInfo FindProperty(const UnicodeString& AName) const;

private:
    UnicodeString FClassName;
    const TClassInfo* FParent;
    std::vector<TPropInfo> FProperties;
};

/// The root of the classes with published properties.
class TObject {
public:
    virtual ~TObject() = default;
    static const TClassInfo* StaticClassInfo();
    /// The class info of the object's own class.
    virtual const TClassInfo* ClassInfo() const { return StaticClassInfo(); }
    UnicodeString ClassName() const { return ClassInfo()->ClassName(); }
};

} // namespace vantrel

/// Gives class AClass, derived from AParent, its class info. Write it first in the class body;
/// the declarations after it are public.
#define VANTREL_CLASS(AClass, AParent)                                                             \
public:                                                                                            \
    static const ::vantrel::TClassInfo* StaticClassInfo() {                                        \
        static_assert(std::is_base_of_v<AParent, AClass>, #AClass " must derive from " #AParent);  \
        static const ::vantrel::TClassInfo info =                                                  \
            ::vantrel::TClassInfo::Of<AClass>(#AClass, AParent::StaticClassInfo());                \
        return &info;                                                                              \
    }                                                                                              \
    const ::vantrel::TClassInfo* ClassInfo() const override { return StaticClassInfo(); }

namespace vantrel {

namespace detail {

template <class T>
concept OrdinalValue = std::same_as<T, bool> || std::same_as<T, char> ||
    std::same_as<T, char16_t> || std::is_enum_v<T> ||(std::is_integral_v<T> && sizeof(T) <= 4);

template <class T>
concept PropertyValue =
    OrdinalValue<T> ||(std::is_integral_v<T> && sizeof(T) == 8) || std::is_floating_point_v<T> ||
    std::same_as<T, Currency> || std::same_as<T, UnicodeString> || std::same_as<T, std::string> ||
    (std::is_pointer_v<T> && std::is_base_of_v<TObject, std::remove_pointer_t<T>>);

template <OrdinalValue T> constexpr std::int32_t OrdinalOf(T AValue) {
    if constexpr (std::is_enum_v<T>)
        return static_cast<std::int32_t>(static_cast<std::underlying_type_t<T>>(AValue));
    else if constexpr (std::same_as<T, char>)
        return static_cast<unsigned char>(AValue);
    else
        return static_cast<std::int32_t>(AValue);
}

template <PropertyValue T> TPropValue ToPropValue(const T& AValue) {
    if constexpr (OrdinalValue<T>)
        return OrdinalOf(AValue);
    else if constexpr (std::is_integral_v<T>)
        return static_cast<std::int64_t>(AValue);
    else if constexpr (std::is_floating_point_v<T>)
        return static_cast<Extended>(AValue);
    else if constexpr (std::same_as<T, Currency>)
        return static_cast<Extended>(AValue.Scaled) / 10000;
    else if constexpr (std::is_pointer_v<T>)
        return static_cast<TObject*>(AValue);
    else
        return UnicodeString(AValue);
}

/// The value as T; throws std::bad_variant_access (or std::bad_cast) for another kind.
template <PropertyValue T> T FromPropValue(const TPropValue& AValue) {
    if constexpr (OrdinalValue<T>) {
        if constexpr (std::same_as<T, bool>)
            return std::get<std::int32_t>(AValue) != 0;
        else
            return static_cast<T>(std::get<std::int32_t>(AValue));
    } else if constexpr (std::is_integral_v<T>) {
        return static_cast<T>(std::get<std::int64_t>(AValue));
    } else if constexpr (std::is_floating_point_v<T>) {
        return static_cast<T>(std::get<Extended>(AValue));
    } else if constexpr (std::same_as<T, Currency>) {
        return Currency{
            static_cast<std::int64_t>(std::llroundl(std::get<Extended>(AValue) * 10000))};
    } else if constexpr (std::is_pointer_v<T>) {
        TObject* object = std::get<TObject*>(AValue);
        if (object == nullptr) return nullptr;
        return &dynamic_cast<std::remove_pointer_t<T>&>(*object);
    } else if constexpr (std::same_as<T, std::string>) {
        return std::get<UnicodeString>(AValue).ToUtf8();
    } else {
        return std::get<UnicodeString>(AValue);
    }
}

template <PropertyValue T> constexpr TTypeKind KindOf() {
    if constexpr (std::same_as<T, bool> || std::is_enum_v<T>)
        return tkEnumeration;
    else if constexpr (std::same_as<T, char>)
        return tkChar;
    else if constexpr (std::same_as<T, char16_t>)
        return tkWChar;
    else if constexpr (std::is_integral_v<T>)
        return sizeof(T) <= 4 ? tkInteger : tkInt64;
    else if constexpr (std::is_floating_point_v<T> || std::same_as<T, Currency>)
        return tkFloat;
    else if constexpr (std::same_as<T, UnicodeString>)
        return tkUString;
    else if constexpr (std::same_as<T, std::string>)
        return tkLString;
    else
        return tkClass;
}

template <class T> constexpr TFloatType FloatTypeOf() {
    if constexpr (std::same_as<T, float>)
        return ftSingle;
    else if constexpr (std::same_as<T, long double>)
        return ftExtended;
    else if constexpr (std::same_as<T, Currency>)
        return ftCurr;
    else
        return ftDouble;
}

/// The value type a getter (const member function or field of C) yields.
template <class C, class G> using GetterValue =
    std::remove_cvref_t<std::invoke_result_t<G, const C&>>;

template <class C, class T, class G> auto MakeGetter(G AGetter) {
    return [AGetter](const TObject& AInstance) {
        return ToPropValue<T>(std::invoke(AGetter, static_cast<const C&>(AInstance)));
    };
}

template <class C, class T, class S> auto MakeSetter(S ASetter) {
    return [ASetter](TObject& AInstance, const TPropValue& AValue) {
        C& instance = static_cast<C&>(AInstance);
        if constexpr (std::is_member_object_pointer_v<S>)
            std::invoke(ASetter, instance) = FromPropValue<T>(AValue);
        else
            std::invoke(ASetter, instance, FromPropValue<T>(AValue));
    };
}

} // namespace detail

/// Refines the property just declared: its default and its stored condition.
template <class C, class T> class TPropDecl {
public:
    TPropDecl(std::vector<TPropInfo>& AList, std::size_t AIndex) : FList(AList), FIndex(AIndex) {}

    /// The declared default of an ordinal property (a set's default is its bit mask).
    TPropDecl& Default(T AValue) requires detail::OrdinalValue<T> {
        FList[FIndex].Default = detail::OrdinalOf(AValue);
        return *this;
    }
    /// A constant stored condition.
    TPropDecl& Stored(bool AStored) {
        FList[FIndex].StoredCondition = [AStored](const TObject&) { return AStored; };
        return *this;
    }
    /// A stored condition read from a bool field or a const member function of C.
    template <class S> TPropDecl& Stored(S ACondition) requires std::is_member_pointer_v<S> {
        FList[FIndex].StoredCondition = [ACondition](const TObject& AInstance) {
            return static_cast<bool>(std::invoke(ACondition, static_cast<const C&>(AInstance)));
        };
        return *this;
    }

private:
    std::vector<TPropInfo>& FList;
    std::size_t FIndex;
};

/// Collects the properties class C publishes, in declaration order.
template <class C> class TPublished {
public:
    explicit TPublished(std::vector<TPropInfo>& AList) : FList(AList) {}

    /// A property whose kind follows from the getter's type; read-only without a setter.
    template <class G> auto Property(const UnicodeString& AName, G AGetter) {
        using T = detail::GetterValue<C, G>;
        return Add<T>(Make<T>(AName, detail::KindOf<T>(), AGetter));
    }
    template <class G, class S> auto Property(const UnicodeString& AName, G AGetter, S ASetter) {
        using T = detail::GetterValue<C, G>;
        return Add<T>(WithSetter<T>(Make<T>(AName, detail::KindOf<T>(), AGetter), ASetter));
    }

    /// A set of enumeration E held as a bit mask (bit k for the element of ordinal k).
    template <class E, class G> auto SetProperty(const UnicodeString& AName, G AGetter) {
        using T = detail::GetterValue<C, G>;
        return Add<T>(AsSet<E>(Make<T>(AName, tkSet, AGetter)));
    }
    template <class E, class G, class S>
    auto SetProperty(const UnicodeString& AName, G AGetter, S ASetter) {
        using T = detail::GetterValue<C, G>;
        return Add<T>(WithSetter<T>(AsSet<E>(Make<T>(AName, tkSet, AGetter)), ASetter));
    }

    /// A date-time (TDateTime) float property.
    template <class G> auto DateTimeProperty(const UnicodeString& AName, G AGetter) {
        return Add<TDateTime>(AsDateTime(Make<TDateTime>(AName, tkFloat, AGetter)));
    }
    template <class G, class S>
    auto DateTimeProperty(const UnicodeString& AName, G AGetter, S ASetter) {
        return Add<TDateTime>(
            WithSetter<TDateTime>(AsDateTime(Make<TDateTime>(AName, tkFloat, AGetter)), ASetter));
    }

    /// An event: the getter yields the handler's name (UnicodeString), empty when none is set.
    template <class G> auto EventProperty(const UnicodeString& AName, G AGetter) {
        return Add<UnicodeString>(Make<UnicodeString>(AName, tkMethod, AGetter));
    }
    template <class G, class S>
    auto EventProperty(const UnicodeString& AName, G AGetter, S ASetter) {
        return Add<UnicodeString>(
            WithSetter<UnicodeString>(Make<UnicodeString>(AName, tkMethod, AGetter), ASetter));
    }

private:
    template <class T, class G>
    static TPropInfo Make(const UnicodeString& AName, TTypeKind AKind, G AGetter) {
        static_assert(detail::PropertyValue<T>,
                      "a published property needs a getter of a supported type");
        TPropInfo info;
        info.Name = AName;
        info.Kind = AKind;
        if constexpr (std::same_as<T, bool> || std::is_enum_v<T>)
            info.TypeInfo = vantrel::TypeInfo<T>();
        info.FloatType = detail::FloatTypeOf<T>();
        info.Getter = detail::MakeGetter<C, T>(AGetter);
        return info;
    }
    template <class T, class S> static TPropInfo WithSetter(TPropInfo AInfo, S ASetter) {
        AInfo.Setter = detail::MakeSetter<C, T>(ASetter);
        return AInfo;
    }
    template <class E> static TPropInfo AsSet(TPropInfo AInfo) {
        static_assert(std::is_enum_v<E>, "a set's elements are an enumeration");
        AInfo.TypeInfo = vantrel::TypeInfo<E>();
        return AInfo;
    }
    static TPropInfo AsDateTime(TPropInfo AInfo) {
        AInfo.FloatType = ftDateTime;
        return AInfo;
    }
    template <class T> TPropDecl<C, T> Add(TPropInfo AInfo) {
        FList.push_back(std::move(AInfo));
        return TPropDecl<C, T>(FList, FList.size() - 1);
    }

    std::vector<TPropInfo>& FList;
};

template <class C> TClassInfo TClassInfo::Of(UnicodeString AClassName, const TClassInfo* AParent) {
    std::vector<TPropInfo> own;
    if constexpr (requires(TPublished<C> & p) { C::Publish(p); }) {
        TPublished<C> published(own);
        C::Publish(published);
    }
    return TClassInfo(std::move(AClassName), AParent, own);
}

} // namespace vantrel
