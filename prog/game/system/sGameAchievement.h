#pragma once
// The game's achievement system. It connects to the engine network's
// achievement object and the store's user statistics, keeps the set of
// achievements the store confirmed as unlocked, queues the ones the game
// earns and once a frame hands the queue to the achievement object, whose
// worker sets them in the store. Achievement numbers are below 64.
//
//   achievements.attachToNetwork();   // fetch state 1; the object posts 1025
//   achievements.storeStats();        // request 1026 on the store statistics
//   f32 progress; achievements.getProgress(&progress);
//   achievements.unlock(12);          // handed over in a later move()
//
// A hand-over holds the save/achievement lock of the game scope (owner 2)
// until the store answers; while it is outstanding newly earned numbers wait
// in the queue, so the list the worker still reads is never overwritten.
#include "engine/network/nNetworkAchievement.h"
#include "prog/game/utility/cGameSystem.h"

class sGameAchievement : public cGameSystem<sGameAchievement> {
    KZ_DTI_DECLARE(sGameAchievement)
public:
    static constexpr u32 PENDING_MAX = 51;

    static constexpr u32 NUMBER_MAX = 64;
    // The owner word of the save/achievement lock that marks this system.
    static constexpr u32 LOCK_OWNER = 2;

    // The fetch states.
    enum : s32 { FETCH_IDLE = 0, FETCH_CONNECTED = 1, FETCH_REQUESTED = 2, FETCH_RECEIVED = 3 };

    // The save/achievement lock of the game scope, installed by the
    // game-scope holder while it exists (the holder lives above this floor).
    struct SaveLock {
        bool (*lock)(u32 owner);
        void (*unlock)(u32 owner);
    };
    static void setSaveLock(const SaveLock* lock) { spSaveLock = lock; }
    static const SaveLock* getSaveLock() { return spSaveLock; }

    sGameAchievement() = default;
    ~sGameAchievement() override;

    // What the system registers with the network's achievement object: the
    // store's answers mark numbers as unlocked and end a hand-over.
    class AchievementListener : public nNetwork::nAchievement::Listener {
    public:
        explicit AchievementListener(sGameAchievement* owner) : mpOwner(owner) {}
        void onAchievementReport(uintptr_t a, uintptr_t b, const KzNetErrorRecord* error) override;
        void onAchievementReady(const KzNetErrorRecord* error) override;
        void onAchievementSet(uintptr_t tag, s32 number, const KzNetErrorRecord* error) override;
        void onAchievementEntryRead(uintptr_t tag, s32 number, bool achieved, const KzNetErrorRecord* error) override;
        void onAchievementEntrySet(uintptr_t tag, s32 number, const KzNetErrorRecord* error) override;
        void onAchievementListSet(uintptr_t tag) override;

    private:
        sGameAchievement* mpOwner;
    };

    // Queues an earned achievement unless it is known as unlocked already; a
    // number past the set is dropped.
    void unlock(u32 number);
    // The hand-over of the queued numbers.
    void move() override;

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
    bool isSynchronised() const { return mbSynchronised; }
    bool isHandOverPending() const { return mbHandOver; }
    AchievementListener* getListener() { return &mListener; }
    // The list the last hand-over gave the worker: count, then the numbers.
    static const s32* getReport() { return sReport; }

private:
    void markUnlocked(s32 number, bool noteOnline);
    void endHandOver();

    static inline const SaveLock* spSaveLock = nullptr;
    // Read by the store worker after the hand-over, so never on the stack
    // and never written while a hand-over is outstanding.
    static inline s32 sReport[1 + PENDING_MAX] = {};

    AchievementListener mListener{this};
    bool mbSynchronised = false;
    bool mbHandOver = false;
    s32 mFetchState = 0;
    u64 mFetchValue = 0;
    s32 mFetchResult = 0;
    u32 mPending[PENDING_MAX] = {};
    u32 mUnlocked[2] = {};
    s32 mCount[2] = {};
    u8 mFlag[2] = {};
};
