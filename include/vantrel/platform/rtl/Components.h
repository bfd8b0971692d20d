#pragma once
// Persistent objects, collections and components, and the binary component stream that
// writes a component with its published properties and owned components.
#include <functional>
#include <memory>
#include <vector>

#include <vantrel/platform/rtl/Classes.h>
#include <vantrel/platform/rtl/PropInfo.h>

namespace vantrel {

class TWriter;

/// A name that is not an identifier, or one the owner already has.
VANTREL_DECLARE_EXCEPTION(EComponentError, Exception);
/// An index out of range.
VANTREL_DECLARE_EXCEPTION(EListError, Exception);

/// An object that streams its published properties; nested in a component it appears as
/// dotted properties (Font.Name).
class TPersistent : public TObject {
    VANTREL_CLASS(TPersistent, TObject)
    /// Streams data that is no published property (binary data, lists) through
    /// AWriter.DefineProperty and AWriter.DefineBinaryProperty; nothing by default.
    virtual void DefineProperties(TWriter& AWriter) const;
};

class TCollection;

/// An element of a collection.
class TCollectionItem : public TPersistent {
    VANTREL_CLASS(TCollectionItem, TPersistent)
    TCollection* Collection() const { return FCollection; }
    /// The item's position in its collection.
    int Index() const;

private:
    friend class TCollection;
    TCollection* FCollection = nullptr;
};

/// An ordered list of owned items; streamed as "<" item ... end ">".
class TCollection : public TPersistent {
    VANTREL_CLASS(TCollection, TPersistent)
    /// Appends AItem; the collection owns it.
    template <class T> T* Add(std::unique_ptr<T> AItem) {
        T* item = AItem.get();
        AddItem(std::move(AItem));
        return item;
    }
    int Count() const { return static_cast<int>(FItems.size()); }
    /// The item at AIndex; raises EListError "List index out of bounds (%d)" out of range.
    TCollectionItem* Items(int AIndex) const;
    /// Removes and frees the item at AIndex.
    void Delete(int AIndex);

private:
    void AddItem(std::unique_ptr<TCollectionItem> AItem);
    std::vector<std::unique_ptr<TCollectionItem>> FItems;
};

/// A named object in an ownership tree: it owns its components and frees them, last first,
/// when it is freed. Publishes Name (not stored: the stream keeps it in the header) and Tag.
class TKXRComponent : public TPersistent {
    VANTREL_CLASS(TKXRComponent, TPersistent)
    static void Publish(TPublished<TKXRComponent>& P);

    TKXRComponent() = default;
    ~TKXRComponent() override;
    TKXRComponent(const TKXRComponent&) = delete;
    TKXRComponent& operator=(const TKXRComponent&) = delete;

    const UnicodeString& Name() const { return FName; }
    /// Raises EComponentError "'%s' is not a valid component name" unless AValue is empty or an
    /// identifier (letters, "_", digits after the first; any non-ASCII character counts as a
    /// letter), and "A component named %s already exists" when another component of the owner
    /// has it regardless of letter case.
    void SetName(const UnicodeString& AValue);
    std::int32_t Tag() const { return FTag; }
    void SetTag(std::int32_t AValue) { FTag = AValue; }

    TKXRComponent* Owner() const { return FOwner; }
    int ComponentCount() const { return static_cast<int>(FComponents.size()); }
    /// The owned component at AIndex; raises EListError "List index out of bounds (%d)".
    TKXRComponent* Components(int AIndex) const;
    /// The owned component named AName regardless of letter case, or null.
    TKXRComponent* FindComponent(const UnicodeString& AName) const;
    /// Takes ownership of AComponent (not null); raises EComponentError when its name is taken.
    template <class T> T* InsertComponent(std::unique_ptr<T> AComponent) {
        T* component = AComponent.get();
        AddComponent(std::move(AComponent));
        return component;
    }
    /// Gives up ownership of AComponent, one of the owned components.
    std::unique_ptr<TKXRComponent> RemoveComponent(TKXRComponent* AComponent);

private:
    void AddComponent(std::unique_ptr<TKXRComponent> AComponent);

    UnicodeString FName;
    std::int32_t FTag = 0;
    TKXRComponent* FOwner = nullptr;
    std::vector<std::unique_ptr<TKXRComponent>> FComponents;
};

/// Writes the binary component stream; objects get one in TPersistent::DefineProperties.
class TWriter {
public:
    /// Streams one value under the name APropName (prefixed like the object's own properties)
    /// when AHasData: AWriteData writes exactly one value (WriteInteger, WriteString or a list).
    void DefineProperty(const UnicodeString& APropName,
                        const std::function<void(TWriter&)>& AWriteData, bool AHasData);
    /// Streams the bytes AWriteData writes to its stream as binary data when AHasData.
    void DefineBinaryProperty(const UnicodeString& APropName,
                              const std::function<void(TStream&)>& AWriteData, bool AHasData);
    void WriteInteger(std::int32_t AValue);
    void WriteString(const UnicodeString& AValue);
    /// Opens a list of values, closed by WriteListEnd.
    void WriteListBegin();
    void WriteListEnd();

private:
    friend void WriteComponent(TStream& AStream, const TKXRComponent& AComponent);
    TWriter(TStream& AStream, const TKXRComponent& ARoot) : FStream(AStream), FRoot(ARoot) {}

    void WriteComponentData(const TKXRComponent& AComponent);
    void WriteProperties(const TPersistent& AInstance);
    void WriteProperty(const TPersistent& AInstance, const TPropInfo& AProp);
    void WriteObjectProperty(const TPropInfo& AProp, TObject* AValue);
    void WriteCollection(const TCollection& ACollection);
    void WriteByte(std::uint8_t AValue);
    void WriteNumber(std::uint64_t ABits, int ASize);
    void WriteIdent(const std::string& AUtf8);
    void WritePropName(const UnicodeString& AName);

    TStream& FStream;
    const TKXRComponent& FRoot;
    /// "Font." while the properties of a nested object are written.
    UnicodeString FPropPath;
};

/// Writes AComponent, its stored published properties that differ from their defaults and its
/// owned components, nested, as a binary component stream at AStream's position. Errors of
/// property getters propagate.
void WriteComponent(TStream& AStream, const TKXRComponent& AComponent);

} // namespace vantrel
