#include "prog/game/chara/player/DamageStateParam.h"

#include <cmath>
#include <cstring>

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
    // Two flag bytes and the point's three floats; a short body or a point
    // that is not a number is dropped whole (the record stays as made).
    static constexpr u32 kBodySize = 14;
    mIsFaceTarget = mIsLaserTrap = false;
    mTargetPos = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    u8 body[kBodySize];
    {
        KzBufferedReader reader(stream);
        if (reader.read(body, kBodySize) != kBodySize) return;
    }
    f32 xyz[3];
    for (u32 i = 0; i < 3; ++i) {
        const u32 at = 2 + 4 * i;
        const u32 bits = static_cast<u32>(body[at]) | static_cast<u32>(body[at + 1]) << 8 |
                         static_cast<u32>(body[at + 2]) << 16 | static_cast<u32>(body[at + 3]) << 24;
        std::memcpy(&xyz[i], &bits, sizeof(f32));
    }
    if (!std::isfinite(xyz[0]) || !std::isfinite(xyz[1]) || !std::isfinite(xyz[2])) return;
    mIsFaceTarget = body[0] != 0;
    mIsLaserTrap = body[1] != 0;
    mTargetPos = KzVector3(xyz[0], xyz[1], xyz[2], 0.0f);
}
