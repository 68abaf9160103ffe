#include "engine/collision/nCollisionCopy.h"

#include <cstring>

#include "engine/core/KzArray.h"
#include "engine/core/KzDTI.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/resource/cResource.h"

namespace nCollision {

namespace {

bool copyIsArray(KzObject* object, bool exactMatch) {
    const KzDTI* dti = object->getDTI();
    return exactMatch ? dti == &KzArray::DTI : dti->isKindOf(&KzArray::DTI);
}

// Owning arrays copy element by element (cloning where the destination has
// no element of the same class); others copy the element pointers.
void copyArray(KzArray* src, KzArray* dst, bool exactMatch, u32 skipAttributes) {
    if (src->mAutoDelete) {
        dst->mAutoDelete = true;
        for (u32 i = 0; i < src->mLength; ++i) {
            KzObject* from = src->mpArray[i];
            KzObject* to = i < dst->mLength ? dst->mpArray[i] : nullptr;
            if (from && to && from->getDTI() == to->getDTI()) {
                copyObject(from, to, exactMatch, skipAttributes);
                continue;
            }
            KzObject* clone = cloneObject(from, exactMatch, skipAttributes);
            if (i < dst->mLength) {
                delete to;
                dst->mpArray[i] = clone;
            } else {
                dst->add(clone);
            }
        }
        dst->resize(src->mLength);
        return;
    }
    if (dst->mAutoDelete) dst->clear(false);
    dst->mAutoDelete = false;
    dst->resize(0);
    for (u32 i = 0; i < src->mLength; ++i) dst->add(src->mpArray[i]);
}

bool copyIsResourceType(u16 type) {
    KzPropertyCustomType* handler = KzProperty::getCustomType(type);
    return handler && std::strncmp(handler->getName(), "resource", 8) == 0;
}

void copyElement(KzProperty* s, KzProperty* d, bool exactMatch, u32 skipAttributes) {
    const u16 type = s->mType;
    const bool byReference = type == KzProperty::TYPE_CLASSREF && (s->mAttr & KzProperty::ATTR_REFERENCE);
    if ((type == KzProperty::TYPE_CLASS || type == KzProperty::TYPE_CLASSREF) && !byReference) {
        KzObject* from = s->getObject();
        if (!from) return;
        KzObject* to = d->getObject();
        if (to) {
            copyObject(from, to, exactMatch, skipAttributes);
        } else if (type == KzProperty::TYPE_CLASSREF || d->isAccessor()) {
            d->setObject(cloneObject(from, exactMatch, skipAttributes));
        }
        return;
    }
    if (byReference) {
        d->setObject(s->getObject());
        return;
    }
    if (type >= KzProperty::TYPE_CUSTOM && copyIsResourceType(type)) {
        KzObject* from = s->getObject();
        if (!from || !from->getDTI()->isKindOf(&cResource::DTI)) return;
        auto* resource = static_cast<cResource*>(from);
        KzObject* previous = d->getObject();
        if (previous == from) return;
        d->setObject(resource);
        if (!d->isAccessor()) {
            resource->addRef();
            if (previous && previous->getDTI()->isKindOf(&cResource::DTI)) static_cast<cResource*>(previous)->release();
        }
        return;
    }
    KzProperty::copyValue(d, s);
}

}  // namespace

KzObject* cloneObject(KzObject* object, bool exactMatch, u32 skipAttributes) {
    if (!object) return nullptr;
    KzObject* fresh = object->getDTI()->newInstance();
    if (!fresh) return nullptr;
    if (!copyObject(object, fresh, exactMatch, skipAttributes)) {
        delete fresh;
        return nullptr;
    }
    return fresh;
}

KzObject* copyObject(KzObject* source, KzObject* destination, bool exactMatch, u32 skipAttributes) {
    if (!source || !destination || source->getDTI()->getID() != destination->getDTI()->getID()) return nullptr;
    if (source == destination) return destination;
    bool ownedArray = false;
    if (copyIsArray(source, exactMatch) && destination->getDTI()->isKindOf(&KzArray::DTI)) {
        auto* src = static_cast<KzArray*>(source);
        copyArray(src, static_cast<KzArray*>(destination), exactMatch, skipAttributes);
        if (source->getDTI() == &KzArray::DTI) return destination;
        ownedArray = src->mAutoDelete;
    }
    KzPropertyList from, to;
    source->createProperty(&from);
    destination->createProperty(&to);
    KzProperty* s = from.getOldest();
    KzProperty* d = to.getOldest();
    for (; s && d; s = s->mpNext, d = d->mpNext) {
        if ((s->mAttr & skipAttributes) || (s->mAttr & KzProperty::ATTR_EVENT) || s->mType != d->mType) continue;
        if (ownedArray && (std::strcmp(s->mName, "mAutoDelete") == 0 || std::strcmp(s->mName, "mpArray") == 0)) {
            continue;
        }
        u32 count = 1;
        if (s->isArray()) {
            count = s->getCount();
            if (d->isAccessor() && d->getCount() != count) d->setCount(count);
            if (d->getCount() < count) count = d->getCount();
        }
        for (u32 i = 0; i < count; ++i) {
            s->mIndex = i;
            d->mIndex = i;
            copyElement(s, d, exactMatch, skipAttributes);
        }
    }
    return destination;
}

u16 getVersion(KzObject* object) {
    if (!object) return 0;
    KzPropertyList list;
    object->createProperty(&list);
    const KzProperty* first = list.getOldest();
    if (!first || first->mType != KzProperty::TYPE_U16 || std::strcmp(first->mName, "ver") != 0) return 0;
    return first->getU16();
}

}  // namespace nCollision
