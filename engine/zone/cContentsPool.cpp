#include "engine/zone/cContentsPool.h"

#include <new>

#include "engine/collision/cCollisionLoadBlock.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"
#include "engine/zone/cZoneContents.h"

namespace nZone {

KZ_DTI_DEFINE_NAMED(cContentsPool, "nZone::cContentsPool", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(cContentsPool::cContentsList, "nZone::cContentsPool::cContentsList", KzObject, 0, 0, true);

namespace {

// Stands in for the pool's list array while a stored one is read: it
// presents the same reflected entries as KzArray, but its elements are the
// pool's existing lists and cannot be replaced, dropped or added to. The
// stored array's own "mAutoDelete" goes nowhere, so a record cannot make the
// read delete lists that live in a load block.
// It has a descriptor of its own (without factory): the object reader binds
// stored entries to live ones per class, and KzArray's own list differs.
class ContentsPoolReadArray : public KzArray {
    KZ_DTI_DECLARE(ContentsPoolReadArray)
public:
    ContentsPoolReadArray(KzObject** lists, u32 count) : mLists(lists), mCount(count) {}

    void createProperty(KzPropertyList* list) override {
        using P = KzProperty;
        list->add(P::field("mAutoDelete", 0, this, &mStoredAutoDelete));
        list->add(P::accessorArray<P::TYPE_CLASSREF, &ContentsPoolReadArray::getList, &ContentsPoolReadArray::setList,
                                   &ContentsPoolReadArray::getCount, &ContentsPoolReadArray::setCountChecked>(
            "mpArray", 0, this));
    }

    bool mMismatch = false;

private:
    KzObject* getList(u32 index) const { return index < mCount ? mLists[index] : nullptr; }
    // A stored element that did not read into the list in its place (another
    // class, or none) leaves the list as it is and fails the read.
    void setList(KzObject* list, u32 index) {
        if (index >= mCount || list != mLists[index]) mMismatch = true;
    }
    u32 getCount() const { return mCount; }
    void setCountChecked(u32 n) {
        if (n != mCount) mMismatch = true;
    }

    KzObject** mLists;
    u32 mCount;
    bool mStoredAutoDelete = false;
};

KZ_DTI_DEFINE_NAMED(ContentsPoolReadArray, "nZone::cContentsPool::ReadArray", KzArray, 0, 0, false);

// True when every object of the list is a contents object; the stored form
// could otherwise put any class there.
bool contentsPoolListHoldsContents(cContentsPool::cContentsList* list) {
    KzArray& array = list->mZoneContentsArray;
    array.mAutoDelete = true;
    for (u32 i = 0; i < array.mLength; ++i) {
        if (array.mpArray[i] != nullptr && !array.mpArray[i]->isKindOf(cZoneContents::DTI)) return false;
    }
    return true;
}

// Takes list i out of the array: a list in a block is destroyed in place,
// a heap list deleted.
void contentsPoolDispose(KzArray& array, u32 i) {
    auto* list = static_cast<cContentsPool::cContentsList*>(array.mpArray[i]);
    array.mpArray[i] = nullptr;
    if (list == nullptr) return;
    if (list->mFlgNativeData) {
        list->~cContentsList();
    } else {
        delete list;
    }
}

}  // namespace

// ---- contents list -------------------------------------------------------------

cContentsPool::cContentsList::cContentsList() { mZoneContentsArray.mAutoDelete = true; }

cContentsPool::cContentsList::~cContentsList() { mZoneContentsArray.clear(true); }

void cContentsPool::cContentsList::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject::createProperty(list);
    list->add(P::group("ZoneContentsArrayListUI", 0x0006));
    list->add(P::field("mZoneContentsArray", 0, this, &mZoneContentsArray));
    list->add(P::groupEnd());
    list->add(P::field("mGroupID", P::ATTR_READONLY, this, &mGroupID));
    list->add(P::accessor<P::TYPE_U32, &cContentsList::getContentsNumProperty>("ZoneContentsNum", 0x0083, this));
    list->add(P::field("mFlgNativeData", P::ATTR_READONLY, this, &mFlgNativeData));
}

cZoneContents* cContentsPool::cContentsList::getContents(u32 index) const {
    if (index >= mZoneContentsArray.mLength) return nullptr;
    return static_cast<cZoneContents*>(mZoneContentsArray.mpArray[index]);
}

void cContentsPool::cContentsList::copyFrom(const cContentsList* other) {
    if (other == nullptr || other == this) return;
    const KzArray& from = other->mZoneContentsArray;
    mZoneContentsArray.resize(from.mLength);
    for (u32 i = 0; i < from.mLength; ++i) {
        auto* source = static_cast<cZoneContents*>(from.mpArray[i]);
        if (source == nullptr) continue;
        auto* target = static_cast<cZoneContents*>(mZoneContentsArray.mpArray[i]);
        if (target == nullptr) {
            KzObject* made = source->getDTI()->newInstance();
            if (made == nullptr) continue;
            target = static_cast<cZoneContents*>(made);
            mZoneContentsArray.mpArray[i] = target;
        }
        target->assign(source);
    }
}

// ---- pool ------------------------------------------------------------------------

cContentsPool::cContentsPool() { mContentsListArray.mAutoDelete = true; }

cContentsPool::~cContentsPool() { clear(); }

void cContentsPool::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject::createProperty(list);
    list->add(P::group("ContentsListArray", 0x0006));
    list->add(P::field("mContentsListArray", 0, this, &mContentsListArray));
    list->add(P::groupEnd());
    list->add(P::field("mFlgNativeData", 0, this, &mFlgNativeData));
}

cContentsPool::cContentsList* cContentsPool::getList(s32 index) const {
    if (index < 0 || static_cast<u32>(index) >= mContentsListArray.mLength) return nullptr;
    return static_cast<cContentsList*>(mContentsListArray.mpArray[index]);
}

void cContentsPool::clear() {
    for (u32 i = 0; i < mContentsListArray.mLength; ++i) contentsPoolDispose(mContentsListArray, i);
    mContentsListArray.clear(true);
    mFlgNativeData = false;
}

bool cContentsPool::allocateLists(cCollisionLoadBlock* block, u32 count) {
    clear();
    if (count == 0) {
        mFlgNativeData = true;
        return true;
    }
    mContentsListArray.setCapacity(count);
    mFlgNativeData = true;
    for (u32 i = 0; i < count; ++i) {
        void* place = block != nullptr ? block->take(sizeof(cContentsList)) : nullptr;
        if (place == nullptr) {
            clear();
            return false;
        }
        auto* list = new (place) cContentsList();
        list->mFlgNativeData = true;
        mContentsListArray.add(list);
    }
    return true;
}

void cContentsPool::copyFrom(const cContentsPool* other) {
    if (other == nullptr || other == this) return;
    const KzArray& from = other->mContentsListArray;
    for (u32 i = from.mLength; i < mContentsListArray.mLength; ++i) contentsPoolDispose(mContentsListArray, i);
    mContentsListArray.resize(from.mLength);
    for (u32 i = 0; i < from.mLength; ++i) {
        const auto* source = static_cast<const cContentsList*>(from.mpArray[i]);
        if (source == nullptr) continue;
        auto* target = static_cast<cContentsList*>(mContentsListArray.mpArray[i]);
        if (target == nullptr) {
            KzObject* made = cContentsList::DTI.newInstance();
            if (made == nullptr) continue;
            target = static_cast<cContentsList*>(made);
            mContentsListArray.mpArray[i] = target;
        }
        target->mGroupID = source->mGroupID;
        target->copyFrom(source);
    }
}

bool cContentsPool::read(KzBufferedReader* reader) {
    if (reader == nullptr || reader->getStream() == nullptr) return false;
    // The object reader works on the stream: put the stream where the zone
    // file's reader stands (it gives back what it read ahead).
    reader->seek(0, KzStream::FROM_CURRENT);
    ContentsPoolReadArray stored(mContentsListArray.mpArray, mContentsListArray.mLength);
    // Where a list lives is not the record's to say.
    bool* native = mContentsListArray.mLength != 0 ? new bool[mContentsListArray.mLength] : nullptr;
    for (u32 i = 0; i < mContentsListArray.mLength; ++i) {
        const auto* list = static_cast<const cContentsList*>(mContentsListArray.mpArray[i]);
        native[i] = list != nullptr && list->mFlgNativeData;
    }
    KzDeserializer deserializer;
    const bool read = deserializer.load(reader->getStream(), ZONE_OBJECT_VERSION, &stored, &KzArray::DTI) != nullptr;
    bool ok = read && !stored.mMismatch;
    for (u32 i = 0; i < mContentsListArray.mLength; ++i) {
        auto* list = static_cast<cContentsList*>(mContentsListArray.mpArray[i]);
        if (list == nullptr) continue;
        if (!contentsPoolListHoldsContents(list)) {
            list->mZoneContentsArray.clear(true);
            ok = false;
        }
        list->mFlgNativeData = native[i];
        for (u32& stamp : list->mStamps) stamp = 0;
    }
    delete[] native;
    return ok;
}

bool cContentsPool::write(KzBufferedWriter* writer) {
    if (writer == nullptr || writer->getStream() == nullptr) return false;
    writer->flush();
    // Stored without ownership, so that reading the record never deletes
    // the lists it reads into.
    const bool owning = mContentsListArray.mAutoDelete;
    mContentsListArray.mAutoDelete = false;
    KzSerializer serializer;
    const bool ok = serializer.save(writer->getStream(), ZONE_OBJECT_VERSION, &mContentsListArray, 0, &KzArray::DTI);
    mContentsListArray.mAutoDelete = owning;
    return ok;
}

}  // namespace nZone
