#include "engine/collision/cOwnerSystem.h"

#include <gtest/gtest.h>

#include "engine/unit/cUnit.h"

namespace {

class OwnerObject : public KzObject {
    KZ_DTI_DECLARE(OwnerObject)
public:
    bool isValid() override { return mValid; }
    bool mValid = true;
};

class OwnerUnitChild : public cUnit {
    KZ_DTI_DECLARE(OwnerUnitChild)
public:
    void setAllFlags(u32 flags) {
        setFlagBits(~0u, false);
        setFlagBits(flags, true);
    }
};

KZ_DTI_DEFINE(OwnerObject, KzObject, 0, 0);
KZ_DTI_DEFINE(OwnerUnitChild, cUnit, 0, 0);

TEST(cOwnerSystem, OwnerLife) {
    nCollisionUtil::cOwnerSystem record;
    EXPECT_TRUE(record.isOwnerAlive());
    record.registOwner(nullptr);
    EXPECT_EQ(record.mRegistOwner, 0);
    OwnerObject owner;
    record.registOwner(&owner);
    EXPECT_FALSE(record.isOwnerUnit());
    EXPECT_TRUE(record.isOwnerAlive());
    owner.mValid = false;
    EXPECT_FALSE(record.isOwnerAlive());

    nCollisionUtil::cOwnerSystem unitRecord;
    OwnerUnitChild unit;
    unitRecord.registOwner(&unit);
    EXPECT_TRUE(unitRecord.isOwnerUnit());
    struct Case {
        u32 flags;
        bool alive;
    };
    // A unit past its life (state 3 and up) is no longer valid, whatever its
    // line bits say.
    for (const Case c : {Case{2, true}, Case{0x3F8 | 2, true}, Case{3, false}, Case{0x3F8 | 4, false}}) {
        unit.setAllFlags(c.flags);
        EXPECT_EQ(unitRecord.isOwnerAlive(), c.alive) << c.flags;
    }
}

}  // namespace
