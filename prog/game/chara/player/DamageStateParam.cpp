#include "prog/game/chara/player/DamageStateParam.h"

#include <cmath>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(DamageStateParam, cCharaStateBase::PointerArgs, 0, 0);

void DamageStateParam::createProperty(KzPropertyList* list) {
    cCharaStateBase::PointerArgs::createProperty(list);
    list->add(KzProperty::field("mIsFaceTarget", 0, this, &mIsFaceTarget));
    list->add(KzProperty::field("mIsLaserTrap", 0, this, &mIsLaserTrap));
    list->add(KzProperty::field("mTargetPos", 0, this, &mTargetPos));
}

void DamageStateParam::write(KzStream* stream) const {
    KzBufferedWriter writer(stream);
    writer.writeU8(mIsFaceTarget ? 1 : 0);
    writer.writeU8(mIsLaserTrap ? 1 : 0);
    writer.writeF32(mTargetPos.x);
    writer.writeF32(mTargetPos.y);
    writer.writeF32(mTargetPos.z);
}

void DamageStateParam::read(KzStream* stream) {
    KzBufferedReader reader(stream);
    mIsFaceTarget = reader.readU8() != 0;
    mIsLaserTrap = reader.readU8() != 0;
    KzVector3 p{0.0f, 0.0f, 0.0f, 0.0f};
    p.x = reader.readF32();
    p.y = reader.readF32();
    p.z = reader.readF32();
    // A peer's point that is not a number leaves the state without a target.
    if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z)) {
        mTargetPos = p;
    } else {
        mIsFaceTarget = false;
    }
}
