#include "engine/collision/cOwnerSystem.h"

#include "engine/core/KzDTI.h"
#include "engine/core/KzPropertyList.h"
#include "engine/unit/cUnit.h"

KZ_DTI_DEFINE_NAMED(nCollisionUtil::cOwnerSystem, "nCollisionUtil::cOwnerSystem", KzObject, 0, 0, true);

namespace nCollisionUtil {

void cOwnerSystem::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("RegistOwner", KzProperty::ATTR_READONLY, this, reinterpret_cast<bool*>(&mRegistOwner)));
}

void cOwnerSystem::registOwner(KzObject* owner) {
    if (!owner) return;
    mpOwner = owner;
    mRegistOwner = 1;
    mOwnerIsUnit = owner->getDTI()->isKindOf(&cUnit::DTI) ? 1 : 0;
}

bool cOwnerSystem::isOwnerAlive() const {
    if (!mRegistOwner) return true;
    if (!mpOwner || !mpOwner->isValid()) return false;
    if (!mOwnerIsUnit) return true;
    const u32 flags = static_cast<cUnit*>(mpOwner)->getFlags();
    return (flags & 0x3F8u) == 0x3F8u || (flags & 7u) < 3;
}

}  // namespace nCollisionUtil
