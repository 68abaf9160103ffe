#pragma once
// nCollisionUtil::cOwnerSystem: an optional owner whose life decides whether
// a collision stays active. An owner that is a unit is alive while its life
// state is below 3, or while all of its flag bits 3 to 9 are set.
//
// The unit's flags word lives on the unit floor, which this one cannot
// include: the unit floor installs the reader (setUnitFlagsReader); without
// it a unit owner counts as alive while it is valid.
#include "engine/core/KzObject.h"

class KzPropertyList;

namespace nCollisionUtil {

class cOwnerSystem : public KzObject {
    KZ_DTI_DECLARE(cOwnerSystem)
public:
    using UnitFlagsReader = u32 (*)(KzObject* unit);

    void createProperty(KzPropertyList* list) override;

    // A null owner changes nothing.
    void registOwner(KzObject* owner);
    // True without a registered owner; false when the owner is gone or
    // invalid, or a unit past its life.
    bool isOwnerAlive() const;

    KzObject* getOwner() const { return mpOwner; }
    bool isOwnerUnit() const { return mOwnerIsUnit != 0; }
    static void setUnitFlagsReader(UnitFlagsReader reader);

    KzObject* mpOwner = nullptr;
    u8 mRegistOwner = 0;
    u8 mOwnerIsUnit = 0;
};

}  // namespace nCollisionUtil
