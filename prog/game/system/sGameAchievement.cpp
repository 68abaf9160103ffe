#include "prog/game/system/sGameAchievement.h"

KZ_DTI_DEFINE(sGameAchievement, cSystem, 0, 0);

bool sGameAchievement::addPending(u32 number) {
    u32 i = 0;
    for (; i < PENDING_MAX && mPending[i] != 0; ++i)
        if (mPending[i] == number) return false;
    if (i == PENDING_MAX) return false;
    mPending[i] = number;
    return true;
}
