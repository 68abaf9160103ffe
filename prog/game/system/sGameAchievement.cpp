#include "prog/game/system/sGameAchievement.h"

#include "engine/network_service/KzNetUserStats.h"
#include "engine/network/sNetwork.h"

KZ_DTI_DEFINE(sGameAchievement, cSystem, 0, 0);

sGameAchievement::~sGameAchievement() {
    // The achievement object outlives this system; it must not call a
    // listener that is gone.
    sNetwork* network = sNetwork::getInstance();
    if (network && network->getAchievement()) network->getAchievement()->removeListener(&mListener);
}

void sGameAchievement::attachToNetwork() {
    sNetwork* network = sNetwork::getInstance();
    if (!network) return;
    if (!network->getAchievement()) network->createAchievement();
    nNetwork::nAchievement::Object* object = network->getAchievement();
    if (!object) return;
    // A second attach registers the listener once, not twice.
    object->removeListener(&mListener);
    object->addListener(&mListener);
    mFetchState = 1;
    mFetchValue = 0;
    mFetchResult = 0;
    mUnlocked[0] = mUnlocked[1] = 0;
    mCount[0] = mCount[1] = 0;
    mFlag[0] = mFlag[1] = 0;
}

void sGameAchievement::storeStats() {
    sNetwork* network = sNetwork::getInstance();
    if (!network || !network->getAchievement()) return;
    if (KzNetUserStats* stats = KzNetUserStats::getInstance()) stats->postSecondReport(nullptr);
}

bool sGameAchievement::getProgress(f32* out) {
    if (out) *out = 0.0f;
    sNetwork* network = sNetwork::getInstance();
    if (!network || !network->getAchievement()) return true;
    f32 value = 0.0f;
    const bool result = network->getAchievement()->getMaximum(&value);
    if (out) *out = value;
    return result;
}

bool sGameAchievement::addPending(u32 number) {
    u32 i = 0;
    for (; i < PENDING_MAX && mPending[i] != 0; ++i)
        if (mPending[i] == number) return false;
    if (i == PENDING_MAX) return false;
    mPending[i] = number;
    return true;
}
