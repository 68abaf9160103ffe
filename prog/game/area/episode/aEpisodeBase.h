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

class aEpisodeBase : public cFlowManageArea {
    KZ_DTI_DECLARE(aEpisodeBase)
public:
    static constexpr s32 LOAD_DONE = 5;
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

private:
    bool runLoadStep();
    bool prepareEpisodeSystems();
    bool requestSceneArchives();
    bool requestItemArchives();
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
};

#define AEPISODE_DECLARE(Name)                           \
    class Name : public aEpisodeBase {                   \
        KZ_DTI_DECLARE(Name)                             \
    };

AEPISODE_DECLARE(aEpisode11)
// aEpisode12 and aEpisode13 also reset the scanning percentage (the
// scanning system is not part of the program yet).
AEPISODE_DECLARE(aEpisode12)
AEPISODE_DECLARE(aEpisode13)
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
