#pragma once
// The part of the game's achievement system that connects it to the engine
// network's achievement object and to the store's user statistics, and that
// queues achievements to be unlocked.
//
//   achievements.attachToNetwork();   // fetch state 1; the object posts 1025
//   achievements.storeStats();        // request 1026 on the store statistics
//   f32 progress; achievements.getProgress(&progress);
#include "engine/network/nNetworkAchievement.h"
#include "prog/game/utility/cGameSystem.h"

class sGameAchievement : public cGameSystem<sGameAchievement> {
    KZ_DTI_DECLARE(sGameAchievement)
public:
    static constexpr u32 PENDING_MAX = 51;

    sGameAchievement() = default;
    ~sGameAchievement() override;

    // What the system registers with the network's achievement object.
    class AchievementListener : public nNetwork::nAchievement::Listener {};

    // Registers the listener with the network's achievement object (made
    // when the network system has none) and resets the fetch state to 1.
    // Without a network system nothing happens.
    void attachToNetwork();
    // Asks the store to store the statistics (request 1026), when the
    // network system and its achievement object exist.
    void storeStats();
    // Writes 0, then the achievement object's progress; true without a
    // network system or achievement object. `out` may be null.
    bool getProgress(f32* out);

    // Queues an achievement number (non-zero) to be unlocked. False when it
    // is queued already or the queue is full (the number is then dropped).
    bool addPending(u32 number);
    u32 getPending(u32 index) const { return index < PENDING_MAX ? mPending[index] : 0; }

    bool isUnlocked(u32 number) const { return number < 64 && (mUnlocked[number / 32] >> (number % 32)) & 1; }
    s32 getFetchState() const { return mFetchState; }
    AchievementListener* getListener() { return &mListener; }

private:
    AchievementListener mListener;
    s32 mFetchState = 0;
    u64 mFetchValue = 0;
    s32 mFetchResult = 0;
    u32 mPending[PENDING_MAX] = {};
    u32 mUnlocked[2] = {};
    s32 mCount[2] = {};
    u8 mFlag[2] = {};
};
