/*
 * Property metadata per class. Each TClassInfo copies its parent's property list and then lays its
 * own entries over it, matching names without regard to ASCII case, so a lookup only walks one
 * flat list. SetValue writes through the stored setter and turns a value of the wrong kind into
 * EPropertyError.
 */
#include <vantrel/platform/rtl/PropInfo.h>

#include <algorithm>
#include <typeinfo>

namespace vantrel {

void TPropInfo::SetValue(TObject& AInstance, const TPropValue& AValue) const {
    // A property without a setter cannot be written at all.
    if (!Setter) throw EPropertyError("Property is read-only");
    try {
        Setter(AInstance, AValue);
    } catch (const std::bad_variant_access&) {
        throw EPropertyError("Invalid property value");
    } catch (const std::bad_cast&) { throw EPropertyError("Invalid property value"); }
}

TClassInfo::TClassInfo(UnicodeString AClassName, const TClassInfo* AParent,
                       const std::vector<TPropInfo>& AOwn)
    : FClassName(std::move(AClassName)), FParent(AParent) {
    if (FParent) FProperties = FParent->FProperties;
    for (const TPropInfo& info : AOwn) {
        auto it = std::find_if(FProperties.begin(), FProperties.end(),
                               [&](const TPropInfo& p) { return SameText(p.Name, info.Name); });
        // An own entry that shares a name with an inherited one replaces it in place, so the
        // inherited order stays. New names go at the end.
        if (it != FProperties.end())
            *it = info;
        else
            FProperties.push_back(info);
    }
}

PPropInfo TClassInfo::FindProperty(const UnicodeString& AName) const {
    for (const TPropInfo& info : FProperties)
        if (SameText(info.Name, AName)) return &info;
    return nullptr;
}

const TClassInfo* TObject::StaticClassInfo() {
    static const TClassInfo info("TObject", nullptr, {});
    return &info;
}

} // namespace vantrel
