#pragma once
// uScrollCollision: the abstract base of the units that put shapes or meshes
// into the scroll collision (the static collision that moving objects and
// stage objects query). It adds nothing to cUnit but quiet passes.
#include "engine/unit/cUnit.h"

class uScrollCollision : public cUnit {
    KZ_DTI_DECLARE(uScrollCollision)
public:
    void init() override {}
    u64 getDefaultUnitGroup() override { return 0; }
    u64 getFixedUnitGroup() override { return 0; }
    void move() override {}
    void finalMove() override {}
    void lateMove() override {}
    void draw(cDraw*) override {}
    bool getBoundingSphere(KzVector3*) override { return false; }
    void shiftPosition(const KzVector3*, u32) override {}

protected:
    uScrollCollision() = default;
};
