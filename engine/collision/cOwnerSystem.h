#pragma once
// nCollisionUtil::cOwnerSystem: an optional owner whose life decides whether
// a collision stays active. An owner that is a unit is alive while its life
// state is below 3, or while all of its flag bits 3 to 9 are set.
#include "engine/core/KzObject.h"

class KzPropertyList;

namespace nCollisionUtil {

class cOwnerSystem : public KzObject {
    KZ_DTI_DECLARE(cOwnerSystem)
public:
    void createProperty(KzPropertyList* list) override;

    // A null owner changes nothing.
    void registOwner(KzObject* owner);
    // True without a registered owner; false when the owner is gone or
    // invalid, or a unit past its life.
    bool isOwnerAlive() const;

    KzObject* getOwner() const { return mpOwner; }
    bool isOwnerUnit() const { return mOwnerIsUnit != 0; }

    KzObject* mpOwner = nullptr;
    u8 mRegistOwner = 0;
    u8 mOwnerIsUnit = 0;
};

}  // namespace nCollisionUtil
