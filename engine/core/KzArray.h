#pragma once
// KzArray: the engine's growable array of object pointers.
//
// An array can own its elements (mAutoDelete): it then deletes them when they
// are removed, when its count is set through its reflected entry and when it
// is destroyed. An array that does not own its elements never deletes them.
// Storage grows by 16 slots when an element is added to a full array and comes
// from KzArray's class allocator. Slots may hold null.
#include "engine/core/KzObject.h"

class KzArray : public KzObject {
    KZ_DTI_DECLARE(KzArray)
public:
    static constexpr u32 GROWTH = 16;

    // inOrder (element, earlier element, user value): true when the element
    // may stay after the earlier one.
    using InOrderFunc = bool (*)(KzObject* element, KzObject* earlier, void* user);
    using PredicateFunc = bool (*)(KzObject* element, void* user);

    KzArray() = default;
    ~KzArray() override;
    KzArray(const KzArray&) = delete;
    KzArray& operator=(const KzArray&) = delete;

    void createProperty(KzPropertyList* list) override;

    // Appends the element and answers its index.
    u32 add(KzObject* element);
    // Puts the element at `index` (at most the length): into the slot when it
    // holds null, otherwise moving the elements from `index` on up by one.
    void insert(KzObject* element, u32 index);
    // Removes the element at `index`, keeping the order of the others.
    void eraseAt(u32 index);
    // Removes the first slot holding exactly this pointer; nothing when absent.
    void erase(KzObject* element);
    // Sets the length: new slots hold null; shrinking removes from the end.
    void resize(u32 n);
    // Count setter of the reflected entry: an owning array first drops its
    // elements, then resize (n).
    void setCount(u32 n);
    // Reallocates the storage to n slots (at least the length).
    void setCapacity(u32 n);
    // Empties the array, deleting the elements it owns; with `freeStorage`
    // the storage is given back as well.
    void clear(bool freeStorage);
    // Appends the other array's element pointers (the other keeps them too).
    void append(const KzArray* other);
    // Shell sort with the caller's ordering (not stable).
    void sort(InOrderFunc inOrder, void* user);
    // The first index whose element satisfies the predicate; -1 when none.
    s32 findIf(PredicateFunc predicate, void* user) const;

    u32 mLength = 0;
    u32 mCapacity = 0;
    bool mAutoDelete = false;
    KzObject** mpArray = nullptr;

private:
    // Accessors of the reflected "mpArray" entry: checked against mLength.
    KzObject* getElement(u32 index) const { return index < mLength ? mpArray[index] : nullptr; }
    void setElement(KzObject* element, u32 index) {
        if (index < mLength) mpArray[index] = element;
    }
    u32 getLength() const { return mLength; }
    // Deletes an element when the array owns it.
    void dispose(KzObject* element) const;
};

// The same array with a class descriptor (and so a heap) of its own.
class KzHeapArray : public KzArray {
    KZ_DTI_DECLARE(KzHeapArray)
};
