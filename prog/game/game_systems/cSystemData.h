#pragma once
// The small data record each game-systems holder owns for its scope. Only the
// game record carries much: the game mode (campaign or co-op), the jump data
// the flow reads, the episode lists the in-game area loads, the co-op unlock
// data and the lock that keeps saving and achievements apart. The rest of the
// game reaches it as game_systems::sGameSystems::getInstance()->getData().
#include "engine/core/KzObject.h"
#include "engine/resource/cResource.h"
#include "prog/game/game_systems/cAreaJumpData.h"

class cSaveAchievementMutex;

namespace game_systems {
// The four lifetime scopes.
struct Reravuda {};
struct Game {};
struct Episode {};
struct Cut {};

enum : s32 {
    GAME_MODE_CAMPAIGN = 0,
    GAME_MODE_COOP = 1,
};
}  // namespace game_systems

template <class Scope>
class cSystemData;

class cSystemDataBase : public KzObject_Game<KzMemoryAllocator::SYSTEM> {
public:
    // Called by the holder's cleanup.
    virtual void cleanup() {}
};

template <>
class cSystemData<game_systems::Reravuda> : public cSystemDataBase {
    KZ_DTI_DECLARE(cSystemData)
};

template <>
class cSystemData<game_systems::Cut> : public cSystemDataBase {
    KZ_DTI_DECLARE(cSystemData)
};

template <>
class cSystemData<game_systems::Episode> : public cSystemDataBase {
    KZ_DTI_DECLARE(cSystemData)
public:
    // Bit 0: cleared by the checkpoint system, tested by the item box.
    u32 mFlags = 0;
    // The kind (1-6) of the co-op cut request the cut flow is handling.
    s32 mCoopCutRequest = 0;
};

template <>
class cSystemData<game_systems::Game> : public cSystemDataBase {
    KZ_DTI_DECLARE(cSystemData)
public:
    // The episode lists and where they are loaded from.
    enum List : u32 {
        LIST_SCENE_START = 0,
        LIST_SCENE_START_COOP,
        LIST_JUMP,
        LIST_CUT_START,
        LIST_MAP_CONNECT,
        LIST_NUM,
    };
    static const char* const LIST_PATHS[LIST_NUM];
    static const char* const LIST_CLASSES[LIST_NUM];

    cSystemData();
    ~cSystemData() override;
    void createProperty(KzPropertyList* list) override;
    // Drops both jump records, releases the lists and resets the lock; the
    // game mode and the co-op unlock data stay.
    void cleanup() override;

    // The jump records; missing ones stop the program.
    cAreaJumpData* getNextJumpData() const;
    cAreaJumpData* getCurrentJumpData() const;
    // The co-op unlock record (null while the program has no such class).
    KzObject* getCoopUnlockData() const;

    bool isCoop() const { return mGameMode == game_systems::GAME_MODE_COOP; }
    bool isCampaign() const { return mGameMode == game_systems::GAME_MODE_CAMPAIGN; }
    s32 getGameMode() const { return mGameMode; }
    // Stores the mode (0 or 1) and tells the installed listener (the save
    // manager, which applies a changed mode to its save procedures).
    void setGameMode(s32 mode) {
        mGameMode = mode;
        if (sModeListener) sModeListener(mode);
    }
    using ModeListener = void (*)(s32 mode);
    static void setModeListener(ModeListener listener) { sModeListener = listener; }

    // The save/achievement lock; callers go through the game holder, which
    // serialises them.
    bool lockSaveAchievement(u32 owner);
    void unlockSaveAchievement(u32 owner);
    cSaveAchievementMutex* getSaveAchievementMutex() const { return mpMutex; }

    // Polled by the in-game area each frame until true. The two scene start
    // lists come together: the campaign one queued for the loader, then the
    // co-op one loaded at once. The others are each queued. A list whose
    // request or load failed answers false for ever; a list class the
    // program lacks, or a missing resource manager, answers true.
    bool loadSceneStartLists();
    bool loadJumpList() { return pollList(LIST_JUMP); }
    bool loadCutStartList() { return pollList(LIST_CUT_START); }
    bool loadMapConnectList() { return pollList(LIST_MAP_CONNECT); }
    void releaseSceneStartLists() {
        releaseList(LIST_SCENE_START);
        releaseList(LIST_SCENE_START_COOP);
    }
    void releaseJumpList() { releaseList(LIST_JUMP); }
    void releaseCutStartList() { releaseList(LIST_CUT_START); }
    void releaseMapConnectList() { releaseList(LIST_MAP_CONNECT); }
    cResource* getList(List list) const { return mLists[list]; }

    // Read by the title menu.
    bool mSkipSaveRaidSelect = true;

private:
    bool pollList(List list);
    void releaseList(List list);
    // Requests the list; false (and the list marked failed) when that fails.
    bool requestList(List list, u32 flags);

    cAreaJumpData* mpNextJumpData = nullptr;
    cAreaJumpData* mpCurrentJumpData = nullptr;
    cResource* mLists[LIST_NUM] = {};
    bool mListFailed[LIST_NUM] = {};
    s32 mGameMode = game_systems::GAME_MODE_CAMPAIGN;
    KzObject* mpCoopUnlockData = nullptr;
    cSaveAchievementMutex* mpMutex = nullptr;
    static inline ModeListener sModeListener = nullptr;
};
