/*
 * Keeps ownership of child components and collection items, and writes a component tree in the
 * binary layout set out in ComponentFormat.h. An owner holds its children through unique_ptr and
 * refuses a second child whose name FindComponent already matches; RemoveComponent hands ownership
 * back to the caller. WriteComponent writes the signature, then WriteComponentData recurses
 * through the tree: header byte, class and name idents, properties, an empty ident, the children,
 * and a zero byte. Properties come from the class's published list and then DefineProperties.
 * FPropPath holds the dotted prefix for nested objects; it is cleared inside collections and
 * restored afterwards.
 */
#include <vantrel/platform/rtl/Components.h>

#include <algorithm>
#include <bit>

#include "platform/rtl/ComponentFormat.h"

namespace vantrel {

using detail::TValueType;

namespace {

// Shared by the index checks of TCollection and TKXRComponent; it always throws.
[[noreturn]] void ListIndexError(int AIndex) {
    throw EListError(FormatMessageText("List index out of bounds (%s)", {IntToStr(AIndex)}));
}

// Underscore, ASCII letters and any code unit at or above 0x80 are allowed, so names with
// non-ASCII letters pass.
bool IsIdentStart(char16_t c) {
    return c == u'_' || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c >= 0x80;
}

// Example: "Button1" passes, "1Button" fails on its first character and "Ok Btn" fails on the
// space.
bool IsValidIdent(const UnicodeString& AName) {
    if (AName.IsEmpty() || !IsIdentStart(AName[0])) return false;
    return std::all_of(AName.u16().begin() + 1, AName.u16().end(),
                       [](char16_t c) { return IsIdentStart(c) || (c >= u'0' && c <= u'9'); });
}

} // namespace

// ---- TPersistent, TCollectionItem, TCollection ----

void TPersistent::DefineProperties(TWriter&) const {}

// Searches the owning collection by pointer identity, so the cost is linear. The result is -1 when
// the item is detached or not found.
int TCollectionItem::Index() const {
    if (!FCollection) return -1;
    for (int i = 0; i < FCollection->Count(); ++i)
        if (FCollection->Items(i) == this) return i;
    return -1;
}

TCollectionItem* TCollection::Items(int AIndex) const {
    if (AIndex < 0 || AIndex >= Count()) ListIndexError(AIndex);
    return FItems[static_cast<std::size_t>(AIndex)].get();
}

void TCollection::Delete(int AIndex) {
    if (AIndex < 0 || AIndex >= Count()) ListIndexError(AIndex);
    // The vector owns each item through unique_ptr, so erasing it destroys the item, and any
    // pointer to it taken from Items becomes dangling.
    FItems.erase(FItems.begin() + AIndex);
}

void TCollection::AddItem(std::unique_ptr<TCollectionItem> AItem) {
    // The back pointer is set before the move so that Index can find the item afterwards. AItem
    // must not be null.
    AItem->FCollection = this;
    FItems.push_back(std::move(AItem));
}

// ---- TKXRComponent ----

void TKXRComponent::Publish(TPublished<TKXRComponent>& P) {
    // Not stored as a property, because WriteComponentData already writes the name in the
    // component header.
    P.Property("Name", &TKXRComponent::Name, &TKXRComponent::SetName).Stored(false);
    // With default 0, WriteProperty skips a Tag that is zero.
    P.Property("Tag", &TKXRComponent::Tag, &TKXRComponent::SetTag).Default(0);
}

// Children are destroyed in reverse order of insertion.
TKXRComponent::~TKXRComponent() {
    while (!FComponents.empty()) FComponents.pop_back();
}

void TKXRComponent::SetName(const UnicodeString& AValue) {
    // An empty name is allowed here and also skips the uniqueness check below.
    if (!AValue.IsEmpty() && !IsValidIdent(AValue))
        throw EComponentError(FormatMessageText("'%s' is not a valid component name", {AValue}));
    if (FOwner && !AValue.IsEmpty()) {
        const TKXRComponent* other = FOwner->FindComponent(AValue);
        // A component that finds itself under the new name, for example when renaming to its
        // current name, is allowed.
        if (other && other != this)
            throw EComponentError(
                FormatMessageText("A component named %s already exists", {AValue}));
    }
    FName = AValue;
}

TKXRComponent* TKXRComponent::Components(int AIndex) const {
    if (AIndex < 0 || AIndex >= ComponentCount()) ListIndexError(AIndex);
    return FComponents[static_cast<std::size_t>(AIndex)].get();
}

TKXRComponent* TKXRComponent::FindComponent(const UnicodeString& AName) const {
    // Unnamed components never match, so AddComponent accepts any number of unnamed children.
    if (AName.IsEmpty()) return nullptr;
    for (const auto& component : FComponents)
        if (SameText(component->FName, AName)) return component.get();
    return nullptr;
}

void TKXRComponent::AddComponent(std::unique_ptr<TKXRComponent> AComponent) {
    // The argument is taken by value, so when this throws the component is destroyed during
    // unwinding.
    if (FindComponent(AComponent->FName))
        throw EComponentError(
            FormatMessageText("A component named %s already exists", {AComponent->FName}));
    AComponent->FOwner = this;
    FComponents.push_back(std::move(AComponent));
}

std::unique_ptr<TKXRComponent> TKXRComponent::RemoveComponent(TKXRComponent* AComponent) {
    auto it = std::find_if(FComponents.begin(), FComponents.end(),
                           [&](const auto& owned) { return owned.get() == AComponent; });
    // Null means the component was not owned here. Otherwise the caller takes ownership, and the
    // owner link is cleared.
    if (it == FComponents.end()) return nullptr;
    std::unique_ptr<TKXRComponent> component = std::move(*it);
    FComponents.erase(it);
    component->FOwner = nullptr;
    return component;
}

// ---- TWriter ----

void TWriter::WriteByte(std::uint8_t AValue) { FStream.WriteBuffer(&AValue, 1); }

// Little-endian: byte i holds bits 8i to 8i+7. ASize is at most 8. Example: 0x01020304 with size 4
// writes 04 03 02 01.
void TWriter::WriteNumber(std::uint64_t ABits, int ASize) {
    std::uint8_t bytes[8];
    for (int i = 0; i < ASize; ++i) bytes[i] = static_cast<std::uint8_t>(ABits >> (8 * i));
    FStream.WriteBuffer(bytes, ASize);
}

void TWriter::WriteIdent(const std::string& AUtf8) {
    // The prefix counts UTF-8 bytes, not characters. An empty ident is four zero bytes and serves
    // as the terminator of lists.
    WriteNumber(AUtf8.size(), 4);
    FStream.WriteBuffer(AUtf8.data(), static_cast<std::int64_t>(AUtf8.size()));
}

void TWriter::WritePropName(const UnicodeString& AName) {
    // Example: FPropPath "Font." and name "Size" write "Font.Size".
    WriteIdent((FPropPath + AName).ToUtf8());
}

void TWriter::WriteInteger(std::int32_t AValue) {
    WriteByte(static_cast<std::uint8_t>(TValueType::vaInt32));
    WriteNumber(static_cast<std::uint32_t>(AValue), 4);
}

void TWriter::WriteString(const UnicodeString& AValue) {
    WriteByte(static_cast<std::uint8_t>(TValueType::vaString));
    // The count is in UTF-16 code units, so a surrogate pair counts as two, and each unit is
    // written as two bytes.
    WriteNumber(static_cast<std::uint32_t>(AValue.Length()), 4);
    for (char16_t c : AValue.u16()) WriteNumber(c, 2);
}

void TWriter::WriteListBegin() { WriteByte(static_cast<std::uint8_t>(TValueType::vaList)); }

void TWriter::WriteListEnd() { WriteByte(static_cast<std::uint8_t>(TValueType::vaNull)); }

void TWriter::DefineProperty(const UnicodeString& APropName,
                             const std::function<void(TWriter&)>& AWriteData, bool AHasData) {
    // Without data nothing is written, not even the name. Otherwise the callback writes the tagged
    // value right after the name.
    if (!AHasData) return;
    WritePropName(APropName);
    AWriteData(*this);
}

void TWriter::DefineBinaryProperty(const UnicodeString& APropName,
                                   const std::function<void(TStream&)>& AWriteData, bool AHasData) {
    if (!AHasData) return;
    // The data is buffered first so its size is known before the header, and an oversized blob
    // throws before any byte of this property is written.
    TMemoryStream data;
    AWriteData(data);
    if (data.Size() > UINT32_MAX) throw EWriteError("Stream write error");
    WritePropName(APropName);
    WriteByte(static_cast<std::uint8_t>(TValueType::vaBinary));
    WriteNumber(static_cast<std::uint64_t>(data.Size()), 4);
    FStream.WriteBuffer(data.Memory(), data.Size());
}

void TWriter::WriteComponentData(const TKXRComponent& AComponent) {
    // The flags are always zero here, so no position field follows.
    WriteByte(0xF0);
    WriteIdent(AComponent.ClassName().ToUtf8());
    WriteIdent(AComponent.Name().ToUtf8());
    WriteProperties(AComponent);
    WriteIdent({});
    for (int i = 0; i < AComponent.ComponentCount(); ++i)
        WriteComponentData(*AComponent.Components(i));
    WriteByte(0);
}

void TWriter::WriteProperties(const TPersistent& AInstance) {
    for (const TPropInfo& prop : AInstance.ClassInfo()->Properties())
        WriteProperty(AInstance, prop);
    // Published properties are written first, then the custom ones, which may call DefineProperty
    // or DefineBinaryProperty on this writer.
    AInstance.DefineProperties(*this);
}

void TWriter::WriteProperty(const TPersistent& AInstance, const TPropInfo& AProp) {
    if (!AProp.IsStored(AInstance)) return;
    // Nested objects are filled through their own properties, so they need no setter.
    if (AProp.Kind != tkClass && !AProp.IsWritable()) return;
    const TPropValue value = AProp.GetValue(AInstance);
    // Writes the name and the tag for the cases whose raw value follows.
    auto writeTag = [&](TValueType AType) {
        WritePropName(AProp.Name);
        WriteByte(static_cast<std::uint8_t>(AType));
    };
    switch (AProp.Kind) {
    case tkInteger:
    case tkChar:
    case tkWChar:
    case tkEnumeration:
    case tkSet: {
        const std::int32_t ordinal = std::get<std::int32_t>(value);
        // Values equal to the default are skipped, unless the default is NoDefault.
        if (AProp.Default != NoDefault && ordinal == AProp.Default) return;
        if (AProp.Kind == tkChar || AProp.Kind == tkWChar) {
            WritePropName(AProp.Name);
            // A character is written as a one-unit string.
            WriteString(std::u16string(1, static_cast<char16_t>(ordinal)));
        } else if (AProp.Kind == tkSet) {
            writeTag(TValueType::vaSet);
            // Each set bit is written as the enum name of its index. Example: ordinal 5 writes the
            // names of elements 0 and 2, then the empty ident.
            for (int bit = 0; bit < 32; ++bit)
                if (static_cast<std::uint32_t>(ordinal) & (1u << bit))
                    WriteIdent(GetEnumName(AProp.TypeInfo, bit).ToUtf8());
            WriteIdent({});
        } else if (AProp.TypeInfo == TypeInfo<bool>()) {
            writeTag(ordinal ? TValueType::vaTrue : TValueType::vaFalse);
        } else if (AProp.Kind == tkEnumeration && ordinal >= AProp.TypeInfo->MinValue &&
                   ordinal <= AProp.TypeInfo->MaxValue) {
            writeTag(TValueType::vaIdent);
            WriteIdent(GetEnumName(AProp.TypeInfo, ordinal).ToUtf8());
        } else {
            WritePropName(AProp.Name);
            WriteInteger(ordinal);
        }
        break;
    }
    case tkFloat: {
        const Extended number = std::get<Extended>(value);
        // A zero float is always skipped, whatever the default.
        if (number == 0) return;
        switch (AProp.FloatType) {
        case ftSingle:
            writeTag(TValueType::vaSingle);
            WriteNumber(std::bit_cast<std::uint32_t>(static_cast<float>(number)), 4);
            break;
        case ftCurr:
            writeTag(TValueType::vaCurrency);
            // Example: 1.23456 becomes 12345.6 and is rounded to 12346, so the amount keeps four
            // decimals.
            WriteNumber(static_cast<std::uint64_t>(std::llroundl(number * 10000)), 8);
            break;
        default:
            // Dates and other doubles share the 8-byte form and differ only in their tag.
            writeTag(AProp.FloatType == ftDateTime ? TValueType::vaDate : TValueType::vaDouble);
            WriteNumber(std::bit_cast<std::uint64_t>(static_cast<double>(number)), 8);
        }
        break;
    }
    case tkInt64: {
        const std::int64_t number = std::get<std::int64_t>(value);
        if (number == 0) return;
        writeTag(TValueType::vaInt64);
        WriteNumber(static_cast<std::uint64_t>(number), 8);
        break;
    }
    case tkString:
    case tkLString:
    case tkWString:
    case tkUString: {
        const UnicodeString& text = std::get<UnicodeString>(value);
        if (text.IsEmpty()) return;
        WritePropName(AProp.Name);
        WriteString(text);
        break;
    }
    case tkMethod: {
        const UnicodeString& handler = std::get<UnicodeString>(value);
        if (handler.IsEmpty()) return;
        writeTag(TValueType::vaIdent);
        WriteIdent(handler.ToUtf8());
        break;
    }
    // Class properties arrive here even without a setter, because of the exemption above.
    case tkClass: WriteObjectProperty(AProp, std::get<TObject*>(value)); break;
    default: break; // the other kinds have no stream form
    }
}

void TWriter::WriteObjectProperty(const TPropInfo& AProp, TObject* AValue) {
    // A component is written as a name reference, a collection as its items inline, and any other
    // persistent object as its properties under a dotted prefix. Null and other objects write
    // nothing.
    if (const auto* component = dynamic_cast<const TKXRComponent*>(AValue)) {
        // A reference to another component: its name, qualified by its owner's outside the root.
        if (!AProp.IsWritable() || component->Name().IsEmpty()) return;
        UnicodeString reference = component->Name();
        const TKXRComponent* owner = component->Owner();
        // Example: "Edit1" owned by a named non-root "Form2" becomes "Form2.Edit1"; when its owner
        // is the root it stays "Edit1".
        if (component != &FRoot && owner && owner != &FRoot && !owner->Name().IsEmpty())
            reference = owner->Name() + "." + reference;
        WritePropName(AProp.Name);
        WriteByte(static_cast<std::uint8_t>(TValueType::vaIdent));
        WriteIdent(reference.ToUtf8());
    } else if (const auto* collection = dynamic_cast<const TCollection*>(AValue)) {
        WritePropName(AProp.Name);
        WriteCollection(*collection);
    } else if (const auto* nested = dynamic_cast<const TPersistent*>(AValue)) {
        const UnicodeString outer = FPropPath;
        // The prefix accumulates through deeper nesting, and it is restored so that later sibling
        // properties are not prefixed.
        FPropPath = outer + AProp.Name + ".";
        WriteProperties(*nested);
        FPropPath = outer;
    }
}

void TWriter::WriteCollection(const TCollection& ACollection) {
    WriteByte(static_cast<std::uint8_t>(TValueType::vaCollection));
    const UnicodeString outer = FPropPath;
    // Item property names are written without the outer prefix, and each item is closed by an
    // empty ident.
    FPropPath = UnicodeString();
    for (int i = 0; i < ACollection.Count(); ++i) {
        WriteByte(static_cast<std::uint8_t>(TValueType::vaList));
        WriteProperties(*ACollection.Items(i));
        WriteIdent({});
    }
    FPropPath = outer;
    WriteByte(static_cast<std::uint8_t>(TValueType::vaNull));
}

void WriteComponent(TStream& AStream, const TKXRComponent& AComponent) {
    AStream.WriteBuffer(detail::ComponentSignature, sizeof(detail::ComponentSignature));
    // The writer is given the component as its root, which decides how references are qualified.
    TWriter(AStream, AComponent).WriteComponentData(AComponent);
}

} // namespace vantrel
