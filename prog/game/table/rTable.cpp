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
KZ_DTI_DEFINE_NAMED(rTable::ValueTable, "rTable::ValueTable", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rTable::S32Table, "rTable::S32Table", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rTable::F32Table, "rTable::F32Table", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rTable::cTableData, "rTable::cTableData", KzObject, 0, 0, true);
KZ_DTI_DEFINE_NAMED(rTable::cSheetData, "rTable::cSheetData", KzObject_Game<KzMemoryAllocator::RESOURCE>, 0, 0, true);

namespace {


const char* const kTableParamNames[11] = {"Param00", "Param01", "Param02", "Param03", "Param04", "Param05",
                                          "Param06", "Param07", "Param08", "Param09", "Param10"};

// Everything the tree below `array` holds, each object once: duplicates and
// the root itself are reported, and with `detach` every array is emptied
// without deleting, so that the table's own objects can then be deleted one
// by one, none of them twice. Only the table's own classes are walked: they
// are never members of another object. An entry of a foreign class (the load
// fails on it) may be a member of an object the file reached, the table's own
// arrays among them; it is noted apart (see deleteForeign).
struct TableTreeWalk {
    const KzObject* root;
    std::set<KzObject*> seen;
    std::vector<KzObject*> order;
    std::vector<KzObject*> foreign;
    bool shared = false;

    void take(KzArray& array, bool detach) {
        std::vector<KzObject*> elements(array.mpArray, array.mpArray + array.mLength);
        if (detach) {
            array.mAutoDelete = false;
            array.clear(true);
        }
        for (KzObject* e : elements) {
            if (!e) continue;
            if (e == root || !seen.insert(e).second) {
                shared = true;
                continue;
            }
            if (e->isKindOf(rTable::cSheetData::DTI)) {
                order.push_back(e);
                take(static_cast<rTable::cSheetData*>(e)->mData, detach);
            } else if (e->isKindOf(rTable::cTableData::DTI)) {
                order.push_back(e);
                auto* d = static_cast<rTable::cTableData*>(e);
                take(d->mDataTable, detach);
                take(d->mValueTable, detach);
            } else if (e->isKindOf(rTable::ValueTable::DTI) || e->isKindOf(rTable::S32Table::DTI) ||
                       e->isKindOf(rTable::F32Table::DTI)) {
                order.push_back(e);
            } else {
                foreign.push_back(e);
                if (e->isKindOf(KzArray::DTI)) take(*static_cast<KzArray*>(e), detach);
            }
        }
    }

    // Whether `o` lies inside the root or another object of the walk.
    bool isMember(const KzObject* o) const {
        auto inside = [o](const KzObject* owner) {
            const u8* at = reinterpret_cast<const u8*>(o);
            const u8* begin = reinterpret_cast<const u8*>(owner);
            return owner != o && at >= begin && at < begin + owner->getDTI()->getSize();
        };
        if (inside(root)) return true;
        for (const KzObject* other : order)
            if (inside(other)) return true;
        for (const KzObject* other : foreign)
            if (inside(other)) return true;
        return false;
    }

    // Frees the foreign entries that are objects of their own: a member of
    // another object goes with that object. Arrays among them were emptied
    // by the walk, their elements taken in as entries.
    void deleteForeign() {
        std::vector<KzObject*> own;
        for (KzObject* f : foreign)
            if (!isMember(f)) own.push_back(f);
        for (KzObject* f : own) delete f;
    }
};

bool tableIsValueTable(const KzObject* o) {
    return o->isKindOf(rTable::ValueTable::DTI) || o->isKindOf(rTable::S32Table::DTI) ||
           o->isKindOf(rTable::F32Table::DTI);
}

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
    list->add(KzProperty::objectField("mDataTable", 0, this, &mDataTable, &KzArray::DTI));
    list->add(KzProperty::objectField("mValueTable", 0, this, &mValueTable, &KzArray::DTI));
}

rTable::cSheetData::cSheetData() = default;

void rTable::cSheetData::createProperty(KzPropertyList* list) {
    KzObject_Game<KzMemoryAllocator::RESOURCE>::createProperty(list);
    list->add(KzProperty::field("mSheetNo", 0, this, &mSheetNo));
    list->add(KzProperty::field("mDataNum", KzProperty::ATTR_READONLY, this, &mDataNum));
    list->add(KzProperty::field("mValueType", KzProperty::ATTR_READONLY, this, &mValueType));
    list->add(KzProperty::field("mLineNum", KzProperty::ATTR_READONLY, this, &mLineNum));
    list->add(KzProperty::field("mValueNum", KzProperty::ATTR_READONLY, this, &mValueNum));
    list->add(KzProperty::objectField("mData", 0, this, &mData, &KzArray::DTI));
}

// ---- the resource -------------------------------------------------------------------

rTable::rTable() { setAttr(0x16); }

rTable::~rTable() { unload(); }

void rTable::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    list->add(KzProperty::field("magic", KzProperty::ATTR_READONLY, this, &mMagic));
    list->add(KzProperty::field("num", KzProperty::ATTR_READONLY, this, &mNum));
    list->add(KzProperty::objectField("data", KzProperty::ATTR_READONLY, this, &mData, &KzArray::DTI));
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
    TableTreeWalk walk{this, {}, {}, {}, false};
    walk.take(mData, true);
    walk.deleteForeign();
    for (KzObject* o : walk.order) delete o;
    mNum = 0;
}

bool rTable::isWellFormed() const {
    // No object may stand in two places (nor the resource inside itself):
    // deleting the tree would free it twice.
    TableTreeWalk walk{this, {}, {}, {}, false};
    walk.take(const_cast<KzArray&>(mData), false);
    if (walk.shared) return false;
    if (mNum > mData.mLength) return false;
    for (u32 i = 0; i < mData.mLength; ++i) {
        const KzObject* o = mData.mpArray[i];
        if (!o) continue;
        if (!o->isKindOf(cSheetData::DTI)) return false;
        const auto* sheet = static_cast<const cSheetData*>(o);
        if (sheet->mDataNum > sheet->mData.mLength) return false;
        for (u32 j = 0; j < sheet->mData.mLength; ++j) {
            const KzObject* d = sheet->mData.mpArray[j];
            if (!d) continue;
            if (!d->isKindOf(cTableData::DTI)) return false;
            const auto* data = static_cast<const cTableData*>(d);
            // Every weight line and the result row hold the sheet's columns.
            if (sheet->mLineNum > data->mValueTable.mLength) return false;
            for (u32 l = 0; l < data->mValueTable.mLength; ++l) {
                const KzObject* v = data->mValueTable.mpArray[l];
                if (!v) {
                    if (l < sheet->mLineNum) return false;
                    continue;
                }
                if (!tableIsValueTable(v)) return false;
                const auto* t = static_cast<const ValueTableBase*>(v);
                if (t->isMalformed() || (l < sheet->mLineNum && t->getCount() < sheet->mValueNum)) return false;
            }
            for (u32 r = 0; r < data->mDataTable.mLength; ++r) {
                const KzObject* v = data->mDataTable.mpArray[r];
                if (v && (!tableIsValueTable(v) || static_cast<const ValueTableBase*>(v)->isMalformed())) return false;
            }
            if (sheet->mValueType == VALUE_S32 || sheet->mValueType == VALUE_F32) {
                const KzObject* row = data->mDataTable.mLength ? data->mDataTable.mpArray[0] : nullptr;
                if (!row || static_cast<const ValueTableBase*>(row)->getCount() < sheet->mValueNum) return false;
            }
        }
    }
    return true;
}
