#include "prog/game/chara/cFightHitInfo.h"

KZ_DTI_DEFINE(cFightHitInfo, KzObject_Game<KzMemoryAllocator::UNIT>, 0, 0);

f32* cFightHitInfo::summedValue(u32 i) {
    switch (i) {
        case 0: return &mValues[0];
        case 1: return &mValues[1];
        case 2: return &mValues[3];
        case 3: return &mValues[4];
        default: return &mMoreValue;
    }
}
