#include "engine/collision/cOwnerSystem.h"

#include <gtest/gtest.h>

namespace {

class OwnerObject : public KzObject {
    KZ_DTI_DECLARE(OwnerObject)
public:
    bool isValid() override { return mValid; }
    bool mValid = true;
};

// Stands in for the unit class (this test program has no unit floor): the
// owner record recognises units by the descriptor named "cUnit".
class OwnerUnit : public KzObject {
    KZ_DTI_DECLARE(OwnerUnit)
public:
    u32 mFlags = 0;
};
class OwnerUnitChild : public OwnerUnit {
    KZ_DTI_DECLARE(OwnerUnitChild)
};

KZ_DTI_DEFINE(OwnerObject, KzObject, 0, 0);
KZ_DTI_DEFINE_NAMED(OwnerUnit, "cUnit", KzObject, 0, 0, true);
KZ_DTI_DEFINE(OwnerUnitChild, OwnerUnit, 0, 0);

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
    nCollisionUtil::cOwnerSystem::setUnitFlagsReader([](KzObject* u) { return static_cast<OwnerUnit*>(u)->mFlags; });
    struct Case {
        u32 flags;
        bool alive;
    };
    for (const Case c : {Case{2, true}, Case{3, false}, Case{0x3F8 | 4, true}, Case{0x3F0 | 4, false}}) {
        unit.mFlags = c.flags;
        EXPECT_EQ(unitRecord.isOwnerAlive(), c.alive) << c.flags;
    }
    nCollisionUtil::cOwnerSystem::setUnitFlagsReader(nullptr);
}

}  // namespace
