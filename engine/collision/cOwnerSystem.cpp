#include "engine/collision/cOwnerSystem.h"

#include <atomic>

#include "engine/core/KzDTI.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE_NAMED(nCollisionUtil::cOwnerSystem, "nCollisionUtil::cOwnerSystem", KzObject, 0, 0, true);

namespace nCollisionUtil {

namespace {
std::atomic<cOwnerSystem::UnitFlagsReader> gOwnerUnitFlags{nullptr};
}  // namespace

void cOwnerSystem::setUnitFlagsReader(UnitFlagsReader reader) { gOwnerUnitFlags.store(reader); }

void cOwnerSystem::createProperty(KzPropertyList* list) {
    KzObject::createProperty(list);
    list->add(KzProperty::field("RegistOwner", KzProperty::ATTR_READONLY, this, reinterpret_cast<bool*>(&mRegistOwner)));
}

void cOwnerSystem::registOwner(KzObject* owner) {
    if (!owner) return;
    mpOwner = owner;
    mRegistOwner = 1;
    const KzDTI* unit = KzDTI::find("cUnit");
    mOwnerIsUnit = unit && owner->getDTI()->isKindOf(unit) ? 1 : 0;
}

bool cOwnerSystem::isOwnerAlive() const {
    if (!mRegistOwner) return true;
    if (!mpOwner || !mpOwner->isValid()) return false;
    if (!mOwnerIsUnit) return true;
    const UnitFlagsReader reader = gOwnerUnitFlags.load();
    if (!reader) return true;
    const u32 flags = reader(mpOwner);
    return (flags & 0x3F8u) == 0x3F8u || (flags & 7u) < 3;
}

}  // namespace nCollisionUtil
