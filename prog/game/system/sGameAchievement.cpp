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
    mFetchState = FETCH_CONNECTED;
    mbSynchronised = false;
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

void sGameAchievement::unlock(u32 number) {
    if (number >= NUMBER_MAX || isUnlocked(number)) return;
    addPending(number);
}

void sGameAchievement::move() {
    if (!spSaveLock || mPending[0] == 0 || mbHandOver) return;
    if (!spSaveLock->lock(LOCK_OWNER)) return;
    u32 count = 0;
    while (count < PENDING_MAX && mPending[count] != 0) {
        sReport[1 + count] = static_cast<s32>(mPending[count]);
        ++count;
    }
    sReport[0] = static_cast<s32>(count);
    sNetwork* network = sNetwork::getInstance();
    nNetwork::nAchievement::Object* object = network ? network->getAchievement() : nullptr;
    // An object that is not ready yet refuses the list: the numbers wait for
    // a later frame instead of being lost.
    if (object && object->request(0, sReport)) {
        for (u32& slot : mPending) slot = 0;
        mbHandOver = true;
        return;
    }
    spSaveLock->unlock(LOCK_OWNER);
}

void sGameAchievement::markUnlocked(s32 number, bool noteOnline) {
    // The store's answers are outside input: a number past the set is dropped.
    if (number < 0 || static_cast<u32>(number) >= NUMBER_MAX) return;
    mUnlocked[number / 32] |= 1u << (number % 32);
    // The online service that keeps a copy of the numbers is not part of the
    // program yet: nothing to note.
    (void)noteOnline;
}

void sGameAchievement::endHandOver() {
    mbHandOver = false;
    if (spSaveLock) spSaveLock->unlock(LOCK_OWNER);
}

void sGameAchievement::AchievementListener::onAchievementReport(uintptr_t, uintptr_t, const KzNetErrorRecord* error) {
    // Carried out without a record: under way; an answer with one: received.
    mpOwner->mFetchState = error ? FETCH_RECEIVED : FETCH_REQUESTED;
}

void sGameAchievement::AchievementListener::onAchievementReady(const KzNetErrorRecord* error) {
    if (!error) mpOwner->mbSynchronised = true;
}

void sGameAchievement::AchievementListener::onAchievementSet(uintptr_t, s32 number, const KzNetErrorRecord* error) {
    if (!error) mpOwner->markUnlocked(number, true);
    mpOwner->endHandOver();
}

void sGameAchievement::AchievementListener::onAchievementEntryRead(uintptr_t, s32 number, bool achieved,
                                                                   const KzNetErrorRecord* error) {
    if (!error && achieved) mpOwner->markUnlocked(number, false);
}

void sGameAchievement::AchievementListener::onAchievementEntrySet(uintptr_t, s32 number, const KzNetErrorRecord* error) {
    if (!error) mpOwner->markUnlocked(number, true);
}

void sGameAchievement::AchievementListener::onAchievementListSet(uintptr_t) { mpOwner->endHandOver(); }
