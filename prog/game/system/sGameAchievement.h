#pragma once
// The part of the game's achievement system that queues achievements to be
// unlocked. Its connection to the network's achievement object comes with
// the engine network system.
#include "engine/system/cSystem.h"

class sGameAchievement : public cSystem {
    KZ_DTI_DECLARE(sGameAchievement)
public:
    static constexpr u32 PENDING_MAX = 51;

    // Queues an achievement number (non-zero) to be unlocked. False when it
    // is queued already or the queue is full (the number is then dropped).
    bool addPending(u32 number);
    u32 getPending(u32 index) const { return index < PENDING_MAX ? mPending[index] : 0; }

    bool isUnlocked(u32 number) const { return number < 64 && (mUnlocked[number / 32] >> (number % 32)) & 1; }

private:
    s32 mFetchState = 0;
    u64 mFetchValue = 0;
    s32 mFetchResult = 0;
    u32 mPending[PENDING_MAX] = {};
    u32 mUnlocked[2] = {};
};
