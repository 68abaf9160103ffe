#include "engine/unit/rMetaSetXml.h"

#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzCrc.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"
#include "engine/unit/cMetaSetPropertyData.h"

KZ_DTI_DEFINE(rMetaSetXml, rMetaSet, 0, 0);
KZ_DTI_DEFINE_NAMED(rMetaSetXml::ObjectData, "rMetaSetXml::ObjectData", KzObject, 0, 0, true);

namespace {

using P = KzProperty;
using ObjectData = rMetaSetXml::ObjectData;

ObjectData* asDescription(KzObject* object) {
    return object && object->isKindOf(ObjectData::DTI) ? static_cast<ObjectData*>(object) : nullptr;
}

cMetaSetPropertyData* asRecord(KzObject* object) {
    return object && object->isKindOf(cMetaSetPropertyData::DTI) ? static_cast<cMetaSetPropertyData*>(object)
                                                                   : nullptr;
}

// Removes from the array every element that is not of the class, or that
// was met before, without deleting it where it was met before (its first
// holder owns it).
template <class Test>
void keep(KzArray& array, std::set<KzObject*>& seen, Test test) {
    for (u32 i = array.mLength; i-- > 0;) {
        KzObject* element = array.mpArray[i];
        if (!element) {
            array.eraseAt(i);
        } else if (!test(element)) {
            array.eraseAt(i);  // owned here, of no use: deleted
        }
    }
    for (u32 i = 0; i < array.mLength;) {
        KzObject* element = array.mpArray[i];
        if (seen.insert(element).second) {
            ++i;
            continue;
        }
        const bool owning = array.mAutoDelete;
        array.mAutoDelete = false;
        array.eraseAt(i);
        array.mAutoDelete = owning;
    }
}

void sanitizeTree(ObjectData* d, std::set<KzObject*>& seen) {
    d->mInitPropertyList.mAutoDelete = true;
    d->mInnerClass.mAutoDelete = true;
    keep(d->mInitPropertyList, seen, [](KzObject* o) { return asRecord(o) != nullptr; });
    keep(d->mInnerClass, seen, [](KzObject* o) { return asDescription(o) != nullptr; });
    for (u32 i = 0; i < d->mInnerClass.mLength; ++i) sanitizeTree(asDescription(d->mInnerClass.mpArray[i]), seen);
}

}  // namespace

// ---- ObjectData -------------------------------------------------------------------

ObjectData::ObjectData() {
    mInitPropertyList.mAutoDelete = true;
    mInnerClass.mAutoDelete = true;
    mCandidates.mAutoDelete = true;
}

ObjectData::~ObjectData() = default;

cMetaSetPropertyData* ObjectData::getPropertyData(u32 i) const {
    return i < mInitPropertyList.mLength ? asRecord(mInitPropertyList.mpArray[i]) : nullptr;
}

ObjectData* ObjectData::getInner(u32 i) const {
    return i < mInnerClass.mLength ? asDescription(mInnerClass.mpArray[i]) : nullptr;
}

const char* ObjectData::getDTIName() const {
    const KzDTI* dti = KzDTI::findById(mDTI);
    return dti ? dti->getName() : nullptr;
}

void ObjectData::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(P::field("mAutoCreation", 0, this, &mAutoCreation));
    list->add(P::field("mID", 0, this, &mID));
    list->add(P::field("mGroup", 0, this, &mGroup));
    list->add(P::field("mDTI", 0, this, &mDTI));
    list->add(P::accessor<P::TYPE_STRING, &ObjectData::getDTIName, &ObjectData::setDTIName>(
        "DTIName", P::ATTR_READONLY | P::ATTR_NOSAVE, this));
    list->add(P::field("mInitPropertyList", 0, this, &mInitPropertyList));
    list->add(P::field("mMoveLine", 0, this, &mMoveLine));
    list->add(P::field("mComment", 0, this, &mComment));
    list->add(P::field("mInnerClass", 0, this, &mInnerClass));
    list->add(P::field("mClassName", 0, this, &mClassName));
    list->add(P::field("mClassIndex", 0, this, &mClassIndex));
}

void ObjectData::apply(KzObject* object) {
    if (!object) return;
    KzPropertyList list;
    object->createProperty(&list);
    if (object->getDTI()->getID() == mDTI) {
        for (u32 i = 0; i < mInitPropertyList.mLength; ++i) {
            cMetaSetPropertyData* record = getPropertyData(i);
            if (!record) continue;
            if (KzProperty* field = list.findTyped(record->getFieldType(), record->mName.c_str())) record->apply(field);
        }
    }
    for (u32 i = 0; i < mInnerClass.mLength; ++i) {
        ObjectData* inner = getInner(i);
        if (!inner) continue;
        KzProperty* field = list.findTyped(P::TYPE_CLASS, inner->mClassName.c_str());
        if (!field) continue;
        // The parent's element index selects the element of an array field.
        field->mIndex = mClassIndex;
        if (KzObject* held = field->getObject()) inner->apply(held);
    }
}

void ObjectData::bind(KzObject* object) {
    mpBound = object;
    for (u32 i = 0; i < mInitPropertyList.mLength; ++i) {
        if (cMetaSetPropertyData* record = getPropertyData(i)) record->bind(object);
    }
    if (!object) {
        for (u32 i = 0; i < mInnerClass.mLength; ++i) {
            if (ObjectData* inner = getInner(i)) inner->bind(nullptr);
        }
        return;
    }
    KzPropertyList list;
    object->createProperty(&list);
    for (u32 i = 0; i < mInnerClass.mLength; ++i) {
        ObjectData* inner = getInner(i);
        if (!inner) continue;
        if (KzProperty* field = list.findTyped(P::TYPE_CLASS, inner->mClassName.c_str())) {
            inner->bind(field->getObject());
        }
    }
}

void ObjectData::captureAll() {
    if (mpBound) {
        for (u32 i = 0; i < mInitPropertyList.mLength; ++i) {
            if (cMetaSetPropertyData* record = getPropertyData(i)) record->captureFromBound();
        }
    }
    for (u32 i = 0; i < mInnerClass.mLength; ++i) {
        if (ObjectData* inner = getInner(i)) inner->captureAll();
    }
}

void ObjectData::setClassRefTable(KzArray* table) {
    mpClassRefTable = table;
    for (u32 i = 0; i < mInitPropertyList.mLength; ++i) {
        if (cMetaSetPropertyData* record = getPropertyData(i)) record->setClassRefTable(table);
    }
    for (u32 i = 0; i < mInnerClass.mLength; ++i) {
        if (ObjectData* inner = getInner(i)) inner->setClassRefTable(table);
    }
}

void ObjectData::buildCandidates() {
    if (mCandidates.mLength != 0 || !mpBound) return;
    KzPropertyList list;
    mpBound->createProperty(&list);
    for (KzProperty* p = list.getOldest(); p; p = p->mpNext) {
        if (!cMetaSetPropertyData::isCandidate(p)) continue;
        auto* candidate = new Candidate;
        if (!candidate) break;
        candidate->mpOwner = this;
        candidate->mType = p->mType;
        candidate->mName = p->mName;
        mCandidates.add(candidate);
    }
    for (u32 i = 0; i < mInnerClass.mLength; ++i) {
        if (ObjectData* inner = getInner(i)) inner->buildCandidates();
    }
}

// ---- rMetaSetXml ----------------------------------------------------------------------

rMetaSetXml::rMetaSetXml() {
    mAttr = 14;
    mObjectArray.mAutoDelete = true;
}

rMetaSetXml::~rMetaSetXml() = default;

ObjectData* rMetaSetXml::getDescription(u32 i) const {
    return i < mObjectArray.mLength ? asDescription(mObjectArray.mpArray[i]) : nullptr;
}

void rMetaSetXml::addDescription(ObjectData* description) {
    if (!description) return;
    description->mIndex = static_cast<s32>(mObjectArray.mLength);
    mObjectArray.add(description);
    mDescriptions.add(description);
}

void rMetaSetXml::createProperty(KzPropertyList* list) {
    cResource::createProperty(list);
    list->add(P::field("mObjectArray", 0, this, &mObjectArray));
}

void rMetaSetXml::sanitize() {
    std::set<KzObject*> seen;
    seen.insert(this);
    mObjectArray.mAutoDelete = true;
    keep(mObjectArray, seen, [](KzObject* o) { return asDescription(o) != nullptr; });
    for (u32 i = 0; i < mObjectArray.mLength; ++i) sanitizeTree(getDescription(i), seen);
}

bool rMetaSetXml::load(KzStream* stream) {
    mDescriptions.clear(true);
    mObjectArray.clear(true);
    mLoadedNum = 0;
    if (!stream) return false;
    KzDeserializer reader;
    const bool ok = reader.loadXml(stream, nullptr, this, 0, false) != nullptr;
    sanitize();
    if (!ok) return false;
    for (u32 i = 0; i < mObjectArray.mLength; ++i) {
        ObjectData* d = getDescription(i);
        d->mIndex = static_cast<s32>(i);
        mDescriptions.add(d);
    }
    mLoadedNum = mObjectArray.mLength;
    return true;
}

bool rMetaSetXml::save(KzStream* stream) {
    if (!stream) return false;
    for (u32 i = 0; i < mObjectArray.mLength; ++i) {
        if (ObjectData* d = getDescription(i)) d->captureAll();
    }
    KzSerializer writer;
    return writer.saveXml(stream, "MetaSet", this, 0, false);
}

KzObject* rMetaSetXml::instantiate(ObjectData* description, bool addToUnits) {
    KzDTI* dti = KzDTI::findById(description->mDTI);
    // A description names its class by id: never a system, a thread or an allocator.
    if (!dti || !KzDeserializer::mayCreate(dti)) return nullptr;
    KzObject* object = dti->newInstance();
    if (object && addToUnits) metaSetAddUnit(object, description->mMoveLine);
    return object;
}

void rMetaSetXml::createAll(KzArray* objects) {
    if (!objects) return;
    std::vector<std::pair<ObjectData*, KzObject*>> created;
    for (u32 i = 0; i < mObjectArray.mLength; ++i) {
        ObjectData* d = getDescription(i);
        if (!d || !d->mAutoCreation) continue;
        // A unit is on its line before any value is written into it.
        KzObject* object = instantiate(d, true);
        if (!object) continue;
        objects->add(object);
        created.emplace_back(d, object);
    }
    for (auto& [d, object] : created) {
        d->setClassRefTable(objects);
        d->apply(object);
        d->bind(object);
        d->buildCandidates();
    }
}

KzObject* rMetaSetXml::createById(u32 id, bool addToUnits) {
    for (u32 i = 0; i < mObjectArray.mLength; ++i) {
        ObjectData* d = getDescription(i);
        if (!d || d->mID != id) continue;
        KzObject* object = instantiate(d, false);
        if (!object) return nullptr;
        d->apply(object);
        if (addToUnits) metaSetAddUnit(object, d->mMoveLine);
        return object;
    }
    return nullptr;
}

void rMetaSetXml::createByGroup(KzArray* objects, u32 group, bool addToUnits) {
    for (u32 i = 0; i < mObjectArray.mLength; ++i) {
        ObjectData* d = getDescription(i);
        if (!d || d->mGroup != group) continue;
        KzObject* object = instantiate(d, false);
        if (!object) continue;
        d->apply(object);
        if (addToUnits) metaSetAddUnit(object, d->mMoveLine);
        if (objects) objects->add(object);
    }
}

// ---- the binary form --------------------------------------------------------------------

bool rMetaSetXml::exportTo(KzStream* stream) {
    if (!stream) return false;
    KzBufferedWriter writer(stream, 4096, 1048576);
    writer.writeU32(MAGIC);
    writer.writeU32(0);
    writer.writeU32(mObjectArray.mLength);
    for (u32 i = 0; i < mObjectArray.mLength; ++i) writer.writePointer(mObjectArray.mpArray[i]);
    for (u32 i = 0; i < mObjectArray.mLength; ++i) {
        ObjectData* d = getDescription(i);
        writer.registPointerTarget(d);
        writeObject(writer, d, true);
    }
    writer.flush();
    return true;
}

void rMetaSetXml::writeObject(KzBufferedWriter& writer, ObjectData* d, bool top) {
    const KzDTI* dti = KzDTI::findById(d->mDTI);
    writer.writeU32(top ? (d->mAutoCreation ? 1u : 0u) : crc32Text(d->mClassName.c_str(), 0xFFFFFFFF));
    writer.writeU32(d->mID);
    writer.writeU32(d->mGroup);
    writer.writeU32(dti ? dti->getID() : d->mDTI);
    writer.writeU32(d->mMoveLine);
    writer.writeU32(d->getPropertyNum());
    writer.writeU32(d->getInnerNum());
    for (u32 i = 0; i < d->getPropertyNum(); ++i) writer.writePointer(d->mInitPropertyList.mpArray[i]);
    for (u32 i = 0; i < d->getInnerNum(); ++i) writer.writePointer(d->mInnerClass.mpArray[i]);
    for (u32 i = 0; i < d->getPropertyNum(); ++i) {
        cMetaSetPropertyData* record = d->getPropertyData(i);
        writer.align(16);
        writer.registPointerTarget(record);
        const u32 element = cMetaSetPropertyData::getElementSize(record->mType);
        // The byte size always matches the count: elements without storage
        // are written as their empty values.
        const u64 wanted = static_cast<u64>(element) * record->mCount;
        const bool fits = wanted <= cMetaSetPropertyData::MAX_BYTES;
        const u32 bytes = fits ? static_cast<u32>(wanted) : 0;
        writer.writeU32(crc32Text(record->mName.c_str(), 0xFFFFFFFF));
        writer.writeU32(record->mType);
        writer.writeU32(fits ? record->mCount : 0);
        writer.writeU32(bytes);
        const u8* data = record->getData();
        const u32 have = data ? (record->getDataSize() < bytes ? record->getDataSize() : bytes) : 0;
        if (have) writer.write(data, have);
        const u8 fill = record->mType == KzProperty::TYPE_CLASSREF ? 0xFF : 0;
        for (u32 b = have; b < bytes; ++b) writer.writeU8(fill);
    }
    writer.align(4);
    for (u32 i = 0; i < d->getInnerNum(); ++i) {
        ObjectData* inner = d->getInner(i);
        writer.registPointerTarget(inner);
        writeObject(writer, inner, false);
    }
}
