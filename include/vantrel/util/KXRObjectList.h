#pragma once
// An ordered list of object references with an ownership switch.
#include <vector>

namespace vantrel {

/// Ordered references to T. With AutoClearObjects, deleting an item destroys it and clearing
/// destroys the items from the last to the first.
template <class T> class TKXRObjectList {
public:
    TKXRObjectList() = default;
    ~TKXRObjectList() { Clear(); }
    TKXRObjectList(const TKXRObjectList&) = delete;
    TKXRObjectList& operator=(const TKXRObjectList&) = delete;

    bool AutoClearObjects() const { return FAutoClearObjects; }
    void SetAutoClearObjects(bool v) { FAutoClearObjects = v; }

    /// Appends an item; returns its index.
    int Add(T* AItem) {
        FItems.push_back(AItem);
        return Count() - 1;
    }
    T* Items(int AIndex) const { return FItems.at(static_cast<std::size_t>(AIndex)); }
    T* Last() const { return FItems.empty() ? nullptr : FItems.back(); }
    int Count() const { return static_cast<int>(FItems.size()); }
    /// Index of the item by identity; -1 when absent.
    int IndexOf(const T* AItem) const {
        for (std::size_t i = 0; i < FItems.size(); ++i)
            if (FItems[i] == AItem) return static_cast<int>(i);
        return -1;
    }
    /// Removes the item at AIndex (destroying it with AutoClearObjects).
    void Delete(int AIndex) {
        T* item = FItems.at(static_cast<std::size_t>(AIndex));
        FItems.erase(FItems.begin() + AIndex);
        if (FAutoClearObjects) delete item;
    }
    /// Removes every item, last to first.
    void Clear() {
        while (!FItems.empty()) Delete(Count() - 1);
    }

private:
    std::vector<T*> FItems;
    bool FAutoClearObjects = false;
};

} // namespace vantrel
