#pragma once
// typed_array<T>: an engine object array (KzArray, stored under that class)
// whose reflected elements must be objects of class T. The object reader
// then creates and places only T objects in it, so a file cannot slip an
// object of another class, or a member of another object, into the list.
// It owns nothing: its holder frees the elements (each once). Its own
// delete switch is not reflected, so a file cannot turn it on.
#include "engine/core/KzArray.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

namespace utility {

template <class T>
class typed_array : public KzArray {
public:
    typed_array() { mAutoDelete = false; }

    void createProperty(KzPropertyList* list) override {
        KzObject::createProperty(list);
        list->add(KzProperty::field("mLength", KzProperty::ATTR_READONLY | KzProperty::ATTR_NOSAVE, this, &mLength));
        KzProperty elements = KzProperty::accessorArray<KzProperty::TYPE_CLASSREF, &typed_array::getEntry,
                                                        &typed_array::setEntry, &typed_array::getEntryCount,
                                                        &typed_array::setEntryCount>("mpArray", 0, this);
        elements.mpClass = &T::DTI;
        list->add(elements);
    }

    // Element i as a T (null for an empty slot, an element of another class
    // put in through the plain array, or past the length).
    T* at(u32 index) const {
        KzObject* element = index < mLength ? mpArray[index] : nullptr;
        return element && element->isKindOf(T::DTI) ? static_cast<T*>(element) : nullptr;
    }

private:
    KzObject* getEntry(u32 index) const { return index < mLength ? mpArray[index] : nullptr; }
    void setEntry(KzObject* element, u32 index) {
        if (index < mLength && (!element || element->isKindOf(T::DTI))) mpArray[index] = element;
    }
    u32 getEntryCount() const { return mLength; }
    void setEntryCount(u32 n) { resize(n); }
};

}  // namespace utility
