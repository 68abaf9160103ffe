#pragma once
// DamageStateParam: what a damage or death state is started with: whether
// it turns the character toward a point, the point, and whether the hit
// came from a laser trap. It travels to the co-op peer with the state
// request.
#include "engine/core/KzVector3.h"
#include "prog/game/chara/cCharaStateBase.h"

class DamageStateParam : public cCharaStateBase::PointerArgs {
    KZ_DTI_DECLARE(DamageStateParam)
public:
    void createProperty(KzPropertyList* list) override;
    void write(KzStream* stream) const override;
    void read(KzStream* stream) override;

    bool mIsFaceTarget = false;
    bool mIsLaserTrap = false;
    KzVector3 mTargetPos{0.0f, 0.0f, 0.0f, 0.0f};
};
