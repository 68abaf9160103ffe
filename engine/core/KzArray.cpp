#include "engine/core/KzArray.h"

#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzFatalError.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(KzArray, KzObject, 0, 0);
KZ_DTI_DEFINE(KzHeapArray, KzArray, 0, 0);

namespace {

// Storage of every array (KzHeapArray's too) comes from KzArray's allocator.
KzObject** allocSlots(u32 n) {
    KzAllocator* a = KzArray::DTI.getAllocator();
    void* block = a ? a->alloc(static_cast<size_t>(n) * sizeof(KzObject*), 16) : nullptr;
    if (!block) fatalError("KzArray: no memory for %u slots", n);
    return static_cast<KzObject**>(block);
}

void freeSlots(KzObject** slots) {
    if (!slots) return;
    if (KzAllocator* a = KzArray::DTI.getAllocator()) a->free(slots);
}

}  // namespace

KzArray::~KzArray() {
    clear(true);
}

void KzArray::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mAutoDelete", 0, this, &mAutoDelete));
    list->add(KzProperty::field("mLength", KzProperty::ATTR_READONLY | KzProperty::ATTR_NOSAVE,
                                this, &mLength));
    list->add(KzProperty::accessorArray<KzProperty::TYPE_CLASSREF, &KzArray::getElement, &KzArray::setElement,
                                        &KzArray::getLength, &KzArray::setCount>("mpArray", 0, this));
}

void KzArray::dispose(KzObject* element) const {
    if (mAutoDelete && element) delete element;
}

u32 KzArray::add(KzObject* element) {
    if (mLength == mCapacity) setCapacity(mCapacity + GROWTH);
    mpArray[mLength] = element;
    return mLength++;
}

void KzArray::insert(KzObject* element, u32 index) {
    if (index > mLength) index = mLength;
    if (index < mLength && !mpArray[index]) {
        mpArray[index] = element;
        return;
    }
    if (mLength == mCapacity) setCapacity(mCapacity + GROWTH);
    std::memmove(mpArray + index + 1, mpArray + index, (mLength - index) * sizeof(KzObject*));
    mpArray[index] = element;
    ++mLength;
}

void KzArray::eraseAt(u32 index) {
    if (index >= mLength) return;
    KzObject* element = mpArray[index];
    // The slot is closed before the element is deleted, so a destructor that
    // looks at the array finds it consistent.
    std::memmove(mpArray + index, mpArray + index + 1, (mLength - index - 1) * sizeof(KzObject*));
    --mLength;
    dispose(element);
}

void KzArray::erase(KzObject* element) {
    for (u32 i = 0; i < mLength; ++i) {
        if (mpArray[i] == element) {
            eraseAt(i);
            return;
        }
    }
}

void KzArray::resize(u32 n) {
    if (mCapacity < n) setCapacity(n);
    if (n > mLength) {
        for (u32 i = mLength; i < n; ++i) mpArray[i] = nullptr;
        mLength = n;
    }
    while (mLength > n) {
        KzObject* last = mpArray[--mLength];
        dispose(last);
    }
}

void KzArray::setCount(u32 n) {
    if (mAutoDelete) clear(true);
    resize(n);
}

void KzArray::setCapacity(u32 n) {
    if (n < mLength) n = mLength;  // never drop elements
    KzObject** slots = nullptr;
    if (n) {
        slots = allocSlots(n);
        for (u32 i = 0; i < n; ++i) slots[i] = nullptr;
        if (mLength) std::memcpy(slots, mpArray, mLength * sizeof(KzObject*));
    }
    freeSlots(mpArray);
    mpArray = slots;
    mCapacity = n;
}

void KzArray::clear(bool freeStorage) {
    // Elements the array does not own belong to someone else: deleting them
    // here would free them twice.
    if (mAutoDelete) {
        for (u32 i = 0; i < mLength; ++i) {
            KzObject* element = mpArray[i];
            mpArray[i] = nullptr;
            if (element) delete element;
        }
    }
    if (freeStorage) {
        freeSlots(mpArray);
        mpArray = nullptr;
        mCapacity = 0;
    }
    mLength = 0;
}

void KzArray::append(const KzArray* other) {
    if (!other) return;
    const u32 start = mLength;
    const u32 count = other->mLength;  // before resizing: `other` may be this array
    resize(start + count);
    if (count) std::memmove(mpArray + start, other->mpArray, count * sizeof(KzObject*));
}

void KzArray::sort(InOrderFunc inOrder, void* user) {
    for (u32 gap = mLength / 2; gap > 0; gap /= 2) {
        for (u32 i = gap; i < mLength; ++i) {
            KzObject* x = mpArray[i];
            u32 j = i;
            while (j >= gap && !inOrder(x, mpArray[j - gap], user)) {
                mpArray[j] = mpArray[j - gap];
                j -= gap;
            }
            mpArray[j] = x;
        }
    }
}

s32 KzArray::findIf(PredicateFunc predicate, void* user) const {
    for (u32 i = 0; i < mLength; ++i) {
        if (predicate(mpArray[i], user)) return static_cast<s32>(i);
    }
    return -1;
}
