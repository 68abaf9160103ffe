#pragma once
// The cut areas: one area per playable section of a scene (aCut1100 ..
// aCut10200, class id 0x92EESSCC), derived from aCutBase, which does all the
// work. A cut area stands directly above the episode area of its scene.
// While loading it creates the cut scope of the game systems, loads the
// cut's event archive and the scene's episode archive, streams the stage
// blocks of its start point and hands the loaded resources to the systems
// that use them; it starts by placing the players and starting the stage
// systems; every frame it runs its ten cut states (CutFlowStates.h) and
// moves the cut scope; its unload takes everything down in a fixed order.
//
//   aCutBase::makeEventArchivePath(0x92100100u, false, path, sizeof(path));
//   // "archive\game\scene\101\101_00\101_00_event"
#include "prog/game/area/game_flow/cFlowManageArea.h"
#include "prog/game/game_systems/sGameSystemsHolder.h"

class cResource;
class rArchive;
class cUnit;

class aCutBase : public cFlowManageArea {
    KZ_DTI_DECLARE(aCutBase)
public:
    static constexpr s32 LOAD_DONE = 4;
    static constexpr u32 TRIES_A_FRAME = 100;
    static constexpr u32 SOUND_ZONE_NUM = 3;
    // The two cuts that start a ride.
    static constexpr u32 BOAT_CUT = 0x92080215u;
    static constexpr u32 HELI_CUT = 0x920B0114u;

    aCutBase();
    ~aCutBase() override;

    void createProperty(KzPropertyList* list) override;
    bool load() override;
    void begin() override;
    void move() override;
    void unload() override;
    // The episode area of the cut's scene.
    KzDTI* getParentArea() override;

    virtual bool isCutLoaded() { return true; }
    virtual void onCutStart() {}
    virtual void onCutMove() {}
    virtual void onCutUnload() {}

    u32 getCutId() const;
    s32 getLoadProgress() const { return mLoadProgress; }
    sGameSystemsHolder<game_systems::Cut>* getCutSystems() const { return mpCutSystems; }
    cResource* getArchive(u32 index) const { return index < 2 ? mArchive[index] : nullptr; }

    // "archive\game\%s\%1x%1x\%1x%1x_%02x\%1x%1x_%02x_event" with "scene"
    // (or "scene_coop") and "archive\game\episode\...\..._episode".
    static void makeEventArchivePath(u32 cutId, bool coop, char* path, u32 size);
    static void makeEpisodeArchivePath(u32 cutId, char* path, u32 size);
    // The render-to-texture effect set of a cut (-1: none).
    static s32 getRttSet(s32 mapNo, s32 cutNo);
    // The id of a stage collision from its file name: its first three hex
    // digits (-1 when the name does not start with them).
    static s32 collisionIdOf(const char* path);
    // Whether a texture-detail file of the episode archive is taken: those
    // named with "_coop" in co-op, the others in the campaign.
    static bool takesTextureDetail(const char* path, bool coop);
    // How far player `index` of the group is raised when it would stand on
    // player 0.
    static constexpr f32 PLAYER_STACK_STEP = 50.0f;

protected:
    void setupCut();
    bool stepCutLoad();
    bool loadCutArchives();
    bool playPreCutDemos();
    bool prepareCut();
    bool waitQuiet();
    bool applyCutResources();
    void registerCutResources();
    void startCut();
    void releaseCut();

private:
    void registerArchive(rArchive* archive);
    void placePlayers();
    void createSoundZones();

    s32 mLoadProgress = 0;
    sGameSystemsHolder<game_systems::Cut>* mpCutSystems = nullptr;
    cResource* mArchive[2] = {};
    bool mArchiveRequested[2] = {};
    bool mArchiveDone[2] = {};
    s32 mDemoStep = 0;
    s32 mDemoBgm = -1;
    f32 mDemoBgmDelay = 0.0f;
    bool mbSoundReady = false;
    bool mbSetupDone = false;
};

#define ACUT_DECLARE(Name)                           \
    class Name : public aCutBase {                   \
        KZ_DTI_DECLARE(Name)                         \
    };
ACUT_DECLARE(aCut1100)
ACUT_DECLARE(aCut1200)
ACUT_DECLARE(aCut1300)
ACUT_DECLARE(aCut2100)
ACUT_DECLARE(aCut2101)
ACUT_DECLARE(aCut2204)
ACUT_DECLARE(aCut2205)
ACUT_DECLARE(aCut3100)
ACUT_DECLARE(aCut3101)
ACUT_DECLARE(aCut3102)
ACUT_DECLARE(aCut3203)
ACUT_DECLARE(aCut3204)
ACUT_DECLARE(aCut3205)
ACUT_DECLARE(aCut3206)
ACUT_DECLARE(aCut3207)
ACUT_DECLARE(aCut3208)
ACUT_DECLARE(aCut3209)
ACUT_DECLARE(aCut4100)
ACUT_DECLARE(aCut4101)
ACUT_DECLARE(aCut4103)
ACUT_DECLARE(aCut4104)
ACUT_DECLARE(aCut4105)
ACUT_DECLARE(aCut4106)
ACUT_DECLARE(aCut4107)
ACUT_DECLARE(aCut4108)
ACUT_DECLARE(aCut4109)
ACUT_DECLARE(aCut5100)
ACUT_DECLARE(aCut5101)
ACUT_DECLARE(aCut5102)
ACUT_DECLARE(aCut5103)
ACUT_DECLARE(aCut5104)
ACUT_DECLARE(aCut5105)
ACUT_DECLARE(aCut5106)
ACUT_DECLARE(aCut5107)
ACUT_DECLARE(aCut5108)
ACUT_DECLARE(aCut5109)
ACUT_DECLARE(aCut5202)
ACUT_DECLARE(aCut5300)
ACUT_DECLARE(aCut6101)
ACUT_DECLARE(aCut6102)
ACUT_DECLARE(aCut6103)
ACUT_DECLARE(aCut6106)
ACUT_DECLARE(aCut6107)
ACUT_DECLARE(aCut6200)
ACUT_DECLARE(aCut6201)
ACUT_DECLARE(aCut6202)
ACUT_DECLARE(aCut6203)
ACUT_DECLARE(aCut6204)
ACUT_DECLARE(aCut6205)
ACUT_DECLARE(aCut6206)
ACUT_DECLARE(aCut6207)
ACUT_DECLARE(aCut6208)
ACUT_DECLARE(aCut6209)
ACUT_DECLARE(aCut620A)
ACUT_DECLARE(aCut7101)
ACUT_DECLARE(aCut7103)
ACUT_DECLARE(aCut7104)
ACUT_DECLARE(aCut7105)
ACUT_DECLARE(aCut7106)
ACUT_DECLARE(aCut7107)
ACUT_DECLARE(aCut7108)
ACUT_DECLARE(aCut7109)
ACUT_DECLARE(aCut710A)
ACUT_DECLARE(aCut7202)
ACUT_DECLARE(aCut7207)
ACUT_DECLARE(aCut7216)
ACUT_DECLARE(aCut8100)
ACUT_DECLARE(aCut810B)
ACUT_DECLARE(aCut8215)
ACUT_DECLARE(aCut8300)
ACUT_DECLARE(aCut830B)
ACUT_DECLARE(aCut830C)
ACUT_DECLARE(aCut8312)
ACUT_DECLARE(aCut9102)
ACUT_DECLARE(aCut9103)
ACUT_DECLARE(aCut920D)
ACUT_DECLARE(aCutA103)
ACUT_DECLARE(aCutA104)
ACUT_DECLARE(aCutA105)
ACUT_DECLARE(aCutA106)
ACUT_DECLARE(aCutA107)
ACUT_DECLARE(aCutA109)
ACUT_DECLARE(aCutA20D)
ACUT_DECLARE(aCutA20F)
ACUT_DECLARE(aCutA210)
ACUT_DECLARE(aCutB113)
ACUT_DECLARE(aCutB114)
ACUT_DECLARE(aCutB200)
ACUT_DECLARE(aCutB201)
ACUT_DECLARE(aCutB202)
ACUT_DECLARE(aCutC101)
ACUT_DECLARE(aCutC202)
ACUT_DECLARE(aCutC302)
ACUT_DECLARE(aCutF100)
ACUT_DECLARE(aCutF103)
ACUT_DECLARE(aCutF104)
ACUT_DECLARE(aCutF105)
ACUT_DECLARE(aCutF106)
ACUT_DECLARE(aCutF107)
ACUT_DECLARE(aCutF109)
ACUT_DECLARE(aCutF10A)
ACUT_DECLARE(aCutF10B)
ACUT_DECLARE(aCutF10C)
ACUT_DECLARE(aCutF10D)
ACUT_DECLARE(aCutF10F)
ACUT_DECLARE(aCutF110)
ACUT_DECLARE(aCutF112)
ACUT_DECLARE(aCut10100)
ACUT_DECLARE(aCut10101)
ACUT_DECLARE(aCut10200)
#undef ACUT_DECLARE
