#pragma once
// The episode areas: one area per scene of the story (aEpisode11 ..
// aEpisode102, class id 0x91EESS00), derived from aEpisodeBase, which does
// all the work. An episode area stands directly above the in-game area for
// as long as its scene is played; the scene's cut areas stack above it.
// While loading it creates the episode scope of the game systems and
// requests the scene's archives; every frame it moves the episode scope;
// its unload takes everything down again and makes the next area wait for
// the dying units. Its flow is the six episode states (EpisodeFlowStates.h).
//
#include "prog/game/area/game_flow/cFlowManageArea.h"
#include "prog/game/game_systems/sGameSystemsHolder.h"

class cResource;
class cUnit;

class aEpisodeBase : public cFlowManageArea {
    KZ_DTI_DECLARE(aEpisodeBase)
public:
    static constexpr s32 LOAD_DONE = 5;
    static constexpr u32 CHARA_NONE = 0x80000000u;
    static constexpr u32 WEAPON_NUM = 10;
    // The thrown weapons and the shell every player with a bag carries.
    static constexpr u32 HAND_GRENADE = 0x80051900u;
    static constexpr u32 SHOCK_GRENADE = 0x80051940u;
    static constexpr u32 DECOY = 0x80051950u;
    static constexpr u32 PULSE_GRENADE = 0x80051960u;
    static constexpr u32 ROCKET_SHELL = 0x80051601u;

    // Who plays the scene and what they carry: the episode manager and the
    // item box install it. Without it there are no player ids: no archive
    // of a player or weapon waits and no player is made.
    class cCharaSource {
    public:
        virtual ~cCharaSource() = default;
        // The player character of slot 0 or 1 (CHARA_NONE for none).
        virtual u32 getPlayerId(u32 slot) { return CHARA_NONE; }
        // The weapon class ids of bag slots 0, 1, 2 and 14 of player
        // `slot` at the scene; false when the player has no bag.
        virtual bool getBagWeapons(u32 slot, u32 charaId, u32 sceneId, u32 weapons[4]) { return false; }
        // The knife of a character.
        virtual u32 getKnifeId(u32 charaId) { return CHARA_NONE; }
    };
    static void setCharaSource(cCharaSource* source);
    static cCharaSource* getCharaSource();

    // The scanning system's percentage, which the first scenes reset; the
    // scanning system installs its setter.
    using ScanRateSetter = void (*)(s32 rate);
    static void setScanRateSetter(ScanRateSetter setter);
    static constexpr const char* SYSTEM_ARCHIVE = "archive\\game_system\\episode\\episode";
    static constexpr const char* ITEM_ARCHIVES[2] = {"archive\\game\\chara\\it\\it1400\\it1400",
                                                     "archive\\game\\chara\\it\\it1402\\it1402"};

    aEpisodeBase();
    ~aEpisodeBase() override;

    bool load() override;
    void begin() override;
    void move() override;
    void unload() override;
    KzDTI* getParentArea() override;

    virtual bool isEpisodeLoaded() { return true; }
    virtual void onEpisodeStart() {}
    virtual void onEpisodeMove() {}
    virtual void onEpisodeUnload() {}

    // The scene id (the area's class id).
    u32 getSceneId() const;
    s32 getLoadStep() const { return mLoadStep; }
    sGameSystemsHolder<game_systems::Episode>* getEpisodeSystems() const { return mpEpisodeSystems; }

    // The scene's archive paths: "archive\game\%s\%1x%1x\%1x%1x_event" with
    // "scene" (or "scene_coop") and "archive\game\episode\%1x%1x\%1x%1x_episode".
    static void makeEventArchivePath(u32 sceneId, bool coop, char* path, u32 size);
    static void makeEpisodeArchivePath(u32 sceneId, char* path, u32 size);
    // Whether the campaign scene wants item archive 0 (it1400, scene
    // 0x910a0200 only) or 1 (it1402, scenes 0x91060200 to 0x910a0200).
    static bool wantsItemArchive(u32 sceneId, u32 index);

    // The ids of the content that ships in the "dlc" folders.
    static bool isDlcPlayerID(u32 classId);
    static bool isDlcCostumeID(u32 classId);
    static bool isDlcCharaID(u32 classId);

    // The ten weapons of a player: bag slots 0, 1, 2 and 14, the four
    // grenades and decoy, the character's knife and the rocket shell.
    static void makeWeaponList(const u32 bag[4], u32 knife, u32 out[WEAPON_NUM]);
    u32 getPlayerId(u32 slot) const { return slot < 2 ? mPlayerIds[slot] : CHARA_NONE; }
    u32 getWeaponId(u32 index) const { return index < 2 * WEAPON_NUM ? mWeaponIds[index] : CHARA_NONE; }
    cResource* getWeaponArchive(u32 index) const { return index < 2 * WEAPON_NUM ? mpWeaponArchive[index] : nullptr; }
    cResource* getCharaArchive(u32 slot) const { return slot < 2 ? mpCharaArchive[slot] : nullptr; }
    cUnit* getPlayer(u32 slot) const { return slot < 2 ? mpPlayer[slot] : nullptr; }
    // Whether every player and weapon archive has loaded or failed.
    bool requestCharaArchives();

protected:
    static void resetScanRate();

private:
    bool runLoadStep();
    bool prepareEpisodeSystems();
    bool requestSceneArchives();
    bool requestItemArchives();
    void chooseCharas();
    bool walkCharaArchive(cResource*& archive, bool& done, u32 id, bool language);
    void registerSceneResources();
    void createPlayers();
    void releaseEpisode();

    s32 mLoadStep = 0;
    sGameSystemsHolder<game_systems::Episode>* mpEpisodeSystems = nullptr;
    cResource* mpSystemArchive = nullptr;
    cResource* mpSceneArchive = nullptr;
    cResource* mpEpisodeArchive = nullptr;
    cResource* mpItemArchive[2] = {};
    bool mbSceneRequested = false;
    bool mbEpisodeRequested = false;
    bool mbItemRequested[2] = {};
    bool mbCharasChosen = false;
    u32 mPlayerIds[2] = {CHARA_NONE, CHARA_NONE};
    u32 mWeaponIds[2 * WEAPON_NUM] = {};
    cResource* mpCharaArchive[2] = {};
    cResource* mpCharaLangArchive[2] = {};
    cResource* mpWeaponArchive[2 * WEAPON_NUM] = {};
    bool mCharaDone[2] = {};
    bool mCharaLangDone[2] = {};
    bool mWeaponDone[2 * WEAPON_NUM] = {};
    cUnit* mpPlayer[2] = {};
};

#define AEPISODE_DECLARE(Name)                           \
    class Name : public aEpisodeBase {                   \
        KZ_DTI_DECLARE(Name)                             \
    };

AEPISODE_DECLARE(aEpisode11)
// The campaign's first scenes reset the scanning percentage: aEpisode12 when
// it starts (unless the game was continued) and when it is unloaded,
// aEpisode13 when it starts.
class aEpisode12 : public aEpisodeBase {
    KZ_DTI_DECLARE(aEpisode12)
public:
    void onEpisodeStart() override;
    void onEpisodeUnload() override;
};
class aEpisode13 : public aEpisodeBase {
    KZ_DTI_DECLARE(aEpisode13)
public:
    void onEpisodeStart() override;
};
AEPISODE_DECLARE(aEpisode21)
AEPISODE_DECLARE(aEpisode22)
AEPISODE_DECLARE(aEpisode31)
AEPISODE_DECLARE(aEpisode32)
AEPISODE_DECLARE(aEpisode41)
AEPISODE_DECLARE(aEpisode51)
AEPISODE_DECLARE(aEpisode52)
AEPISODE_DECLARE(aEpisode53)
AEPISODE_DECLARE(aEpisode61)
AEPISODE_DECLARE(aEpisode62)
AEPISODE_DECLARE(aEpisode71)
AEPISODE_DECLARE(aEpisode72)
AEPISODE_DECLARE(aEpisode81)
AEPISODE_DECLARE(aEpisode82)
AEPISODE_DECLARE(aEpisode83)
AEPISODE_DECLARE(aEpisode91)
AEPISODE_DECLARE(aEpisode92)
AEPISODE_DECLARE(aEpisodeA1)
AEPISODE_DECLARE(aEpisodeA2)
AEPISODE_DECLARE(aEpisodeB1)
AEPISODE_DECLARE(aEpisodeB2)
AEPISODE_DECLARE(aEpisodeC1)
AEPISODE_DECLARE(aEpisodeC2)
AEPISODE_DECLARE(aEpisodeC3)
AEPISODE_DECLARE(aEpisodeF1)
AEPISODE_DECLARE(aEpisode101)
AEPISODE_DECLARE(aEpisode102)
#undef AEPISODE_DECLARE
