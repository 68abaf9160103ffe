#include "prog/game/table/rTable.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <set>
#include <utility>
#include <vector>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"

KZ_DTI_DEFINE(rTable, cResource, 0, 0);
KZ_DTI_DEFINE_NAMED(rTable::ValueTableBase, "rTable::ValueTableBase", KzObject, 0, KzDTI::FLAG_ABSTRACT, false);
KZ_DTI_DEFINE_NAMED(rTable::ValueTable, "rTable::ValueTable", rTable::ValueTableBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rTable::S32Table, "rTable::S32Table", rTable::ValueTableBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rTable::F32Table, "rTable::F32Table", rTable::ValueTableBase, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rTable::cTableData, "rTable::cTableData", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rTable::cSheetData, "rTable::cSheetData", KzObject_Game<KzMemoryAllocator::RESOURCE>, 0, 0, true);

namespace {


const char* const kTableParamNames[11] = {"Param00", "Param01", "Param02", "Param03", "Param04", "Param05",
                                          "Param06", "Param07", "Param08", "Param09", "Param10"};

// Everything the tree below `array` holds, each object once: an object the
// file places twice is reported, and with `detach` every array is emptied so
// that the objects can then be deleted one by one, none of them twice.
struct TableTreeWalk {
    std::set<KzObject*> seen;
    std::vector<KzObject*> order;
    bool shared = false;

    bool first(KzObject* e) {
        if (!e) return false;
        if (!seen.insert(e).second) {
            shared = true;
            return false;
        }
        order.push_back(e);
        return true;
    }
    template <class T>
    static std::vector<T*> elementsOf(utility::typed_array<T>& array, bool detach) {
        std::vector<T*> elements;
        for (u32 i = 0; i < array.mLength; ++i) elements.push_back(array.at(i));
        if (detach) array.clear(true);
        return elements;
    }
    void take(utility::typed_array<rTable::cSheetData>& sheets, bool detach) {
        for (rTable::cSheetData* sheet : elementsOf(sheets, detach)) {
            if (!first(sheet)) continue;
            for (rTable::cTableData* data : elementsOf(sheet->mData, detach)) {
                if (!first(data)) continue;
                for (rTable::ValueTableBase* t : elementsOf(data->mDataTable, detach)) first(t);
                for (rTable::ValueTableBase* t : elementsOf(data->mValueTable, detach)) first(t);
            }
        }
    }
};


}  // namespace

// ---- value tables ---------------------------------------------------------------

rTable::ValueTableBase::~ValueTableBase() { delete[] mpData; }

void rTable::ValueTableBase::setCount(u32 count) {
    if (count > VALUE_NUM_MAX) {
        mMalformed = true;
        return;
    }
    u32* data = count ? new (std::nothrow) u32[count]() : nullptr;
    if (count && !data) {
        mMalformed = true;
        return;
    }
    for (u32 i = 0; i < count && i < mCount; ++i) data[i] = mpData[i];
    delete[] mpData;
    mpData = data;
    mCount = count;
}

template <class V>
V rTable::ValueTableBase::getElementAs(u32 index) const {
    const u32 w = getWord(index);
    V v;
    std::memcpy(&v, &w, 4);
    return v;
}

template <class V>
void rTable::ValueTableBase::setElementAs(V value, u32 index) {
    u32 w;
    std::memcpy(&w, &value, 4);
    setWord(index, w);
}

template <u16 Type, class V>
void rTable::ValueTableBase::addWordProperties(KzPropertyList* list) {
    list->add(KzProperty::accessorArray<Type, &ValueTableBase::getElementAs<V>, &ValueTableBase::setElementAs<V>,
                               &ValueTableBase::getCount, &ValueTableBase::setCount>("data", 0, this));
    [&]<u32... I>(std::integer_sequence<u32, I...>) {
        (list->add(KzProperty::accessor<Type, &ValueTableBase::getParamAs<V, I>, &ValueTableBase::setParamAs<V, I>>(
             kTableParamNames[I], KzProperty::ATTR_NOSAVE, this)),
         ...);
    }(std::make_integer_sequence<u32, 11>{});
}

void rTable::ValueTableBase::addCommonProperties(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mValueType", 0, this, &mValueType));
    list->add(KzProperty::field("mValueNum", 0, this, &mValueNum));
}

void rTable::ValueTable::createProperty(KzPropertyList* list) {
    addCommonProperties(list);
    addWordProperties<KzProperty::TYPE_U32, u32>(list);
}

void rTable::S32Table::createProperty(KzPropertyList* list) {
    addCommonProperties(list);
    addWordProperties<KzProperty::TYPE_S32, s32>(list);
}

void rTable::F32Table::createProperty(KzPropertyList* list) {
    addCommonProperties(list);
    addWordProperties<KzProperty::TYPE_F32, f32>(list);
}

// ---- entries and sheets -----------------------------------------------------------

// The file-side arrays do not delete their elements themselves: the
// resource's unload frees the whole tree, each object once, and an array
// that deleted its elements while the object reader still held them would
// leave the reader with freed objects.
rTable::cTableData::cTableData() = default;

void rTable::cTableData::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("mNo", 0, this, &mNo));
    list->add(KzProperty::field("mValueType", KzProperty::ATTR_READONLY, this, &mValueType));
    list->add(KzProperty::field("mLineNum", KzProperty::ATTR_READONLY, this, &mLineNum));
    list->add(KzProperty::field("mValueNum", KzProperty::ATTR_READONLY, this, &mValueNum));
    list->add(KzProperty::objectField("mDataTable", 0, this, static_cast<KzArray*>(&mDataTable), &KzArray::DTI));
    list->add(KzProperty::objectField("mValueTable", 0, this, static_cast<KzArray*>(&mValueTable), &KzArray::DTI));
}

rTable::cSheetData::cSheetData() = default;

void rTable::cSheetData::createProperty(KzPropertyList* list) {
    KzObject_Game<KzMemoryAllocator::RESOURCE>::createProperty(list);
    list->add(KzProperty::field("mSheetNo", 0, this, &mSheetNo));
    list->add(KzProperty::field("mDataNum", KzProperty::ATTR_READONLY, this, &mDataNum));
    list->add(KzProperty::field("mValueType", KzProperty::ATTR_READONLY, this, &mValueType));
    list->add(KzProperty::field("mLineNum", KzProperty::ATTR_READONLY, this, &mLineNum));
    list->add(KzProperty::field("mValueNum", KzProperty::ATTR_READONLY, this, &mValueNum));
    list->add(KzProperty::objectField("mData", 0, this, static_cast<KzArray*>(&mData), &KzArray::DTI));
}

// ---- the resource -------------------------------------------------------------------

rTable::rTable() { setAttr(0x16); }

rTable::~rTable() { unload(); }

void rTable::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    list->add(KzProperty::field("magic", KzProperty::ATTR_READONLY, this, &mMagic));
    list->add(KzProperty::field("num", KzProperty::ATTR_READONLY, this, &mNum));
    list->add(KzProperty::objectField("data", KzProperty::ATTR_READONLY, this, static_cast<KzArray*>(&mData), &KzArray::DTI));
}

bool rTable::load(KzStream* stream) {
    unload();
    if (!stream || stream->getSize() == 0) return false;
    KzDeserializer reader;
    const bool ok = reader.load(stream, OBJECT_FORM_VERSION, this, &DTI) != nullptr && mMagic == MAGIC && isWellFormed();
    if (!ok) unload();
    return ok;
}

bool rTable::save(KzStream* stream) {
    KzSerializer writer;
    return writer.save(stream, OBJECT_FORM_VERSION, this, 0, &DTI);
}

void rTable::unload() {
    TableTreeWalk walk;
    walk.take(mData, true);
    for (KzObject* o : walk.order) delete o;
    mNum = 0;
}

bool rTable::isWellFormed() const {
    // No object may stand in two places (nor the resource inside itself):
    // deleting the tree would free it twice.
    TableTreeWalk walk;
    walk.take(const_cast<utility::typed_array<cSheetData>&>(mData), false);
    if (walk.shared) return false;
    if (mNum > mData.mLength) return false;
    for (u32 i = 0; i < mData.mLength; ++i) {
        const cSheetData* sheet = mData.at(i);
        if (!sheet) continue;
        if (sheet->mDataNum > sheet->mData.mLength) return false;
        for (u32 j = 0; j < sheet->mData.mLength; ++j) {
            const cTableData* data = sheet->mData.at(j);
            if (!data) continue;
            // Every weight line and the result row hold the sheet's columns.
            if (sheet->mLineNum > data->mValueTable.mLength) return false;
            for (u32 l = 0; l < data->mValueTable.mLength; ++l) {
                const ValueTableBase* t = data->mValueTable.at(l);
                if (!t) {
                    if (l < sheet->mLineNum) return false;
                    continue;
                }
                if (t->isMalformed() || (l < sheet->mLineNum && t->getCount() < sheet->mValueNum)) return false;
            }
            for (u32 r = 0; r < data->mDataTable.mLength; ++r) {
                const ValueTableBase* t = data->mDataTable.at(r);
                if (t && t->isMalformed()) return false;
            }
            if (sheet->mValueType == VALUE_S32 || sheet->mValueType == VALUE_F32) {
                const ValueTableBase* row = data->mDataTable.at(0);
                if (!row || row->getCount() < sheet->mValueNum) return false;
            }
        }
    }
    return true;
}
