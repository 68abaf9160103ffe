#pragma once
// The game-systems holders: one system per lifetime scope owns the game's
// systems of that scope, makes them in a fixed order (by class name, so a
// class the program does not have yet leaves its field empty), forwards
// cleanup and move to them in that order and deletes them in reverse.
//
//   resident (Reravuda)  the program's life; made by the main object
//   Game                 the in-game area's life; game_systems::sGameSystems
//   Episode              one episode; moves its systems while the area is ready
//   Cut                  one cut area
//
// An empty field is skipped by cleanup, move and deletion, and its load step
// counts as ready. Only a class the program has but could not make stops
// cleanup and move ("ptr_ != nullptr").
#include <vector>

#include "engine/resource/cResource.h"
#include "prog/game/game_systems/cSystemData.h"
#include "prog/game/utility/cGameSystem.h"

// The systems one holder owns, by row.
class cHeldSystems {
public:
    struct Row {
        const char* field;      // property name; null for a system listed under none
        const char* className;  // made by this name
        bool cleanup;           // reached by the holder's cleanup
        bool move;              // reached by the holder's move
    };

    cHeldSystems(const Row* rows, u32 count) : mpRows(rows), mSystems(count, nullptr), mFailed(count, false) {}
    cHeldSystems(const cHeldSystems&) = delete;
    cHeldSystems& operator=(const cHeldSystems&) = delete;

    // Makes the system of row i by its class name.
    void create(u32 i);
    // Deletes the system of row i (its instance slot goes with it).
    void destroy(u32 i);
    // Row i's cleanup or move; an empty row is skipped unless its class
    // exists and could not be made.
    void cleanup(u32 i);
    void move(u32 i);
    // Every row from the last to the first.
    void destroyAll();
    void addProperties(KzPropertyList* list, void* owner, u32 first, u32 end);

    cSystem* get(u32 i) const { return i < mSystems.size() ? mSystems[i] : nullptr; }
    u32 size() const { return static_cast<u32>(mSystems.size()); }
    const Row& row(u32 i) const { return mpRows[i]; }

private:
    void checkMade(u32 i) const;

    const Row* mpRows;
    std::vector<cSystem*> mSystems;
    std::vector<bool> mFailed;
};

template <class Scope>
class sGameSystemsHolder;

template <>
class sGameSystemsHolder<game_systems::Reravuda> : public cGameSystem<sGameSystemsHolder<game_systems::Reravuda>> {
    KZ_DTI_DECLARE(sGameSystemsHolder)
public:
    enum : u32 { GAME_CONFIG, GAME_ACHIEVEMENT, GAME_PRESENCE, ACCOUNT_MANAGER, GUIDE_MANAGER, MV_NET_MANAGER, ROW_NUM };
    static const cHeldSystems::Row ROWS[ROW_NUM];
    static constexpr const char* GAME_ARCHIVE = "archive\\game_system\\game\\game";

    sGameSystemsHolder();
    ~sGameSystemsHolder() override;

    void cleanup() override;
    void move() override;
    void createProperty(KzPropertyList* list) override;

    // The game-scope archive is ready and did not fail.
    bool isGameArchiveLoaded() const;
    cSystemData<game_systems::Reravuda>& getData() { return *mpData; }
    cResource* getGameArchive() const { return mpArchiveGame; }
    cSystem* getSystem(u32 row) const { return mSystems.get(row); }

private:
    cResource* mpArchiveGame = nullptr;
    cSystemData<game_systems::Reravuda>* mpData = nullptr;
    cHeldSystems mSystems;
};

template <>
class sGameSystemsHolder<game_systems::Game> : public cGameSystem<sGameSystemsHolder<game_systems::Game>> {
    KZ_DTI_DECLARE(sGameSystemsHolder)
public:
    enum : u32 {
        GAME_COMMON, ITEM, ITEM_BOX, GAME_EFFECT, FSM_MANAGER, GAME_FLAGS, SCANING_DATA, CAMPAIGN_MANAGER,
        COOP_MANAGER, VOICE_CHAT_MANAGER, RANK_MANAGER, SOUND, FADE, NOW_LOADING, COOP_TABLE_MANAGER,
        CAMPAIGN_TABLE_MANAGER, EPISODE, EVENT_MANAGER, MINI_MAP_FLAG, ARRANGE, CHECK_POINT, MISSION_DATA,
        WANTED_DATA, WANTED_TABLE_MANAGER, DEMO_REQUEST, SAVE_MANAGER, ROW_NUM
    };
    static const cHeldSystems::Row ROWS[ROW_NUM];
    // The systems made anew for a new session, in this order.
    static const u32 SESSION_ROWS[10];

    sGameSystemsHolder();
    ~sGameSystemsHolder() override;

    void cleanup() override;
    // Nothing until loadGameSystem has answered true.
    void move() override;
    void createProperty(KzPropertyList* list) override;

    // Polled by the in-game area until true: the game archive, then the
    // sound, effect and rank load steps (each ready when its system is absent).
    bool loadGameSystem();
    bool isGameSystemLoaded() const { return mIsGameSystemLoaded; }
    // Makes the per-session systems anew, one at a time; the game-scope
    // systems stop moving until loadGameSystem succeeds again.
    void resetSessionSystems();
    // The save/achievement lock, inside the holder's critical section.
    bool lockSaveAchievement(u32 owner);
    void unlockSaveAchievement(u32 owner);

    cSystemData<game_systems::Game>& getData() { return *mpData; }
    cSystem* getSystem(u32 row) const { return mSystems.get(row); }

private:
    cSystemData<game_systems::Game>* mpData = nullptr;
    cHeldSystems mSystems;
    bool mIsGameSystemLoaded = false;
};

template <>
class sGameSystemsHolder<game_systems::Episode> : public cGameSystem<sGameSystemsHolder<game_systems::Episode>> {
    KZ_DTI_DECLARE(sGameSystemsHolder)
public:
    enum : u32 {
        ACTION_COMMAND, CHARA_BASE, ENEMY, PLAYER, OBJ_MODEL, GAME_FILTERS, GAME_LIGHTS, EFFECT_COLOR_CORRECT,
        MAKE_NOISE_MANAGER, PATHWAY, PCS_MANAGER, TABLE_MANAGER, DUCT_POINT_MANAGER, ADD_ARRANGE_ZONE, GOAL_POINT,
        PURPOSE_VIEW, ID_COCKPIT, TIGER_TRAP, ROW_NUM
    };
    static const cHeldSystems::Row ROWS[ROW_NUM];
    static constexpr const char* EPISODE_ARCHIVE = "archive\\game_system\\episode\\episode";

    sGameSystemsHolder();
    ~sGameSystemsHolder() override;

    void cleanup() override;
    // The episode's systems while the current area is ready (System flag 0);
    // the PCS manager every frame, last.
    void move() override;
    void createProperty(KzPropertyList* list) override;

    cSystemData<game_systems::Episode>& getData() { return *mpData; }
    cResource* getEpisodeArchive() const { return mpArchiveEpisode; }
    cSystem* getSystem(u32 row) const { return mSystems.get(row); }

private:
    cResource* mpArchiveEpisode = nullptr;
    cSystemData<game_systems::Episode>* mpData = nullptr;
    cHeldSystems mSystems;
};

template <>
class sGameSystemsHolder<game_systems::Cut> : public cGameSystem<sGameSystemsHolder<game_systems::Cut>> {
    KZ_DTI_DECLARE(sGameSystemsHolder)
public:
    enum : u32 { BG_LOAD, SCROLL_MODEL, SCROLL_VISIBILITY, RAKHAR_MANAGER, BONE_LEAVE_MANAGER, SHIP_MANAGER, ROW_NUM };
    static const cHeldSystems::Row ROWS[ROW_NUM];
    // The cut whose holder also makes the ship manager.
    static constexpr u32 SHIP_CUT = 0x920B0113u;

    sGameSystemsHolder();
    ~sGameSystemsHolder() override;

    void cleanup() override;
    void move() override;
    void createProperty(KzPropertyList* list) override;

    cSystemData<game_systems::Cut>& getData() { return *mpData; }
    cSystem* getSystem(u32 row) const { return mSystems.get(row); }
    // The cut being played: the current area's class id when it is a cut
    // area, else the none value.
    static u32 getCurrentCutId();

private:
    cSystemData<game_systems::Cut>* mpData = nullptr;
    cHeldSystems mSystems;
};

namespace game_systems {
using sGameSystems = sGameSystemsHolder<Game>;
}  // namespace game_systems
