#include "engine/unit/rMetaSet.h"

#include <cstring>

#include "engine/core/KzAllocator.h"
#include "engine/core/KzArray.h"
#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzCrc.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"
#include "engine/core/KzStream.h"
#include "engine/unit/cMetaSetPropertyData.h"
#include "engine/unit/sUnit.h"

KZ_DTI_DEFINE(rMetaSet, cResource, 0, 0);

namespace {

u32 readWord(const u8* image, u32 offset) {
    u32 v;
    std::memcpy(&v, image + offset, 4);
    return v;
}

// The walk of validate: every object record and property record inside the
// image, the nesting bounded, and the number of records no larger than the
// image could hold once each (offsets shared between records cannot make the
// walk explode).
struct Validator {
    const u8* image;
    u32 size;
    u64 objects = 0;
    u64 properties = 0;

    bool fits(u64 offset, u64 bytes) const { return offset <= size && bytes <= size - offset; }

    bool object(u32 offset, u32 depth) {
        if (depth > rMetaSet::MAX_DEPTH || (offset & 3) != 0) return false;
        if (++objects > size / (rMetaSet::OBJECT_WORDS * 4) + 1) return false;
        if (!fits(offset, rMetaSet::OBJECT_WORDS * 4)) return false;
        const u64 p = readWord(image, offset + 20);
        const u64 c = readWord(image, offset + 24);
        if (!fits(offset + rMetaSet::OBJECT_WORDS * 4, (p + c) * 4)) return false;
        const u32 table = offset + rMetaSet::OBJECT_WORDS * 4;
        for (u32 i = 0; i < p; ++i) {
            if (!property(readWord(image, table + i * 4))) return false;
        }
        for (u32 i = 0; i < c; ++i) {
            if (!object(readWord(image, table + static_cast<u32>(p + i) * 4), depth + 1)) return false;
        }
        return true;
    }

    bool property(u32 offset) {
        if ((offset & 3) != 0 || ++properties > size / rMetaSet::PROPERTY_HEAD + 1) return false;
        if (!fits(offset, rMetaSet::PROPERTY_HEAD)) return false;
        const u32 type = readWord(image, offset + 4);
        const u64 count = readWord(image, offset + 8);
        const u32 bytes = readWord(image, offset + 12);
        if (!fits(offset + rMetaSet::PROPERTY_HEAD, bytes)) return false;
        // A value type the set carries must hold exactly its elements.
        const u32 element = cMetaSetPropertyData::getElementSize(type);
        return element == 0 || count * element == bytes;
    }
};

// The class of a record's id, when a file may create it: never a system, a
// thread or an allocator (the same rule as the object forms).
KzDTI* creatable(u32 id) {
    KzDTI* dti = KzDTI::findById(id);
    return dti && KzDeserializer::mayCreate(dti) ? dti : nullptr;
}

}  // namespace

void metaSetAddUnit(KzObject* object, u32 line) {
    if (!object || !object->isKindOf(cUnit::DTI)) return;
    if (sUnit* units = sUnit::getInstance()) units->addUnit(line, static_cast<cUnit*>(object), 0);
}

rMetaSet::rMetaSet() { mAttr = 18; }

rMetaSet::~rMetaSet() { freeImage(); }

void rMetaSet::freeImage() {
    if (mpImage) {
        if (KzAllocator* allocator = DTI.getAllocator()) allocator->free(mpImage);
    }
    mpImage = nullptr;
    mObjectNum = 0;
    mImageSize = 0;
}

bool rMetaSet::validate(const u8* image, u32 size) {
    if (!image || size < HEADER_SIZE) return false;
    if (readWord(image, 0) != MAGIC || readWord(image, 4) != 0) return false;
    const u64 n = readWord(image, 8);
    if ((size - HEADER_SIZE) / 4 < n) return false;
    Validator v{image, size};
    for (u32 i = 0; i < n; ++i) {
        if (!v.object(readWord(image, HEADER_SIZE + i * 4), 0)) return false;
    }
    return true;
}

bool rMetaSet::load(KzStream* stream) {
    freeImage();
    if (!stream) return false;
    const u32 size = stream->getSize();
    KzAllocator* allocator = DTI.getAllocator();
    u8* image = size && allocator ? static_cast<u8*>(allocator->alloc(size, 16)) : nullptr;
    if (!image) return false;
    u32 got = 0;
    {
        KzBufferedReader reader(stream, 4096);
        got = reader.read(image, size);
    }
    if (got != size || !validate(image, size)) {
        allocator->free(image);
        return false;
    }
    mpImage = image;
    mImageSize = size;
    mObjectNum = readWord(image, 8);
    return true;
}

bool rMetaSet::save(KzStream* stream) {
    if (!mpImage || !stream) return false;
    KzBufferedWriter writer(stream, 4096, 4096);
    writer.write(mpImage, mImageSize);
    writer.flush();
    return true;
}

u32 rMetaSet::word(u32 offset) const {
    // Offsets were checked at load; an offset past the image reads 0.
    return mpImage && offset <= mImageSize && mImageSize - offset >= 4 ? readWord(mpImage, offset) : 0;
}

void rMetaSet::applyObjectRecord(KzObject* object, u32 offset, KzArray* table, u32 depth) const {
    if (!object || depth > MAX_DEPTH) return;
    KzPropertyList list;
    object->createProperty(&list);
    const u32 p = word(offset + 20);
    const u32 c = word(offset + 24);
    const u32 offsets = offset + OBJECT_WORDS * 4;
    for (u32 i = 0; i < p; ++i) {
        const u32 at = word(offsets + i * 4);
        const u32 crc = word(at);
        // Fields are matched on the 16-bit type code; the word's high half
        // carries nothing the reader uses.
        const u32 type = word(at + 4) & 0xFFFF;
        const u32 count = word(at + 8);
        const u32 bytes = word(at + 12);
        // Resource words are handles of the program that wrote the file.
        if (type == KzProperty::TYPE_CUSTOM) continue;
        for (KzProperty* field = list.getOldest(); field; field = field->mpNext) {
            if (field->mType != type) continue;
            const bool countFits = field->isArray() ? field->getCount() == count : count == 1;
            if (!countFits || crc32Text(field->mName ? field->mName : "", 0xFFFFFFFF) != crc) continue;
            cMetaSetPropertyData record(field->mName, type, count, mpImage + at + PROPERTY_HEAD, bytes);
            record.setClassRefTable(table);
            record.apply(field);
            break;
        }
    }
    for (u32 i = 0; i < c; ++i) {
        const u32 at = word(offsets + (p + i) * 4);
        const u32 key = word(at);
        for (KzProperty* field = list.getOldest(); field; field = field->mpNext) {
            if (field->mType != KzProperty::TYPE_CLASS) continue;
            if (crc32Text(field->mName ? field->mName : "", 0xFFFFFFFF) != key) continue;
            applyObjectRecord(field->getObject(), at, table, depth + 1);
            break;
        }
    }
}

void rMetaSet::createAll(KzArray* objects) {
    if (!mpImage || !objects) return;
    if (objects->mCapacity < mObjectNum) objects->setCapacity(mObjectNum);
    const u32 base = objects->mLength;
    for (u32 i = 0; i < mObjectNum; ++i) {
        const u32 at = word(HEADER_SIZE + i * 4);
        KzObject* object = nullptr;
        if (word(at) != 0) {
            if (KzDTI* dti = creatable(word(at + 12))) object = dti->newInstance();
        }
        objects->add(object);
    }
    for (u32 i = 0; i < mObjectNum; ++i) {
        const u32 at = word(HEADER_SIZE + i * 4);
        KzObject* object = objects->mpArray[base + i];
        if (word(at) == 0 || !object) continue;
        applyObjectRecord(object, at, objects, 0);
        metaSetAddUnit(object, word(at + 16));
    }
}

KzObject* rMetaSet::createFromRecord(u32 offset, bool addToUnits) const {
    KzDTI* dti = creatable(word(offset + 12));
    KzObject* object = dti ? dti->newInstance() : nullptr;
    if (!object) return nullptr;
    applyObjectRecord(object, offset, nullptr, 0);
    if (addToUnits) metaSetAddUnit(object, word(offset + 16));
    return object;
}

KzObject* rMetaSet::createById(u32 id, bool addToUnits) {
    for (u32 i = 0; mpImage && i < mObjectNum; ++i) {
        const u32 at = word(HEADER_SIZE + i * 4);
        if (word(at + 4) == id) return createFromRecord(at, addToUnits);
    }
    return nullptr;
}

void rMetaSet::createByGroup(KzArray* objects, u32 group, bool addToUnits) {
    for (u32 i = 0; mpImage && i < mObjectNum; ++i) {
        const u32 at = word(HEADER_SIZE + i * 4);
        if (word(at + 8) != group) continue;
        KzObject* object = createFromRecord(at, addToUnits);
        if (object && objects) objects->add(object);
    }
}
