#pragma once
// cCutRushState: an enemy rush inside a co-op cut. Waves of a rush list are
// loaded, placed and released one dormant enemy at a time while the main
// state keeps running underneath; each wave must be cleared before the next
// one comes. Both machines load and place each wave in lock step (kinds 23
// to 26); the joining player chooses which enemy wakes next and names it to
// the host through the state's remote procedure (id 25210).
//
// Messages arrive from the partner and are outside input: a short enemy
// message reads serial 0, which the host ignores; member numbers outside
// 0-31 set no bit; any other class goes to the procedure base.
#include "engine/network/cRemoteCall.h"
#include "engine/network/cRemoteProcedure.h"
#include "prog/game/area/game_flow/cFlowStateBase.h"

class cUnit;

class cCutRushState : public cFlowStateBase {
    KZ_DTI_DECLARE(cCutRushState)
public:
    static constexpr u32 PROCEDURE_ID = 25210;
    static constexpr f32 FADE_SECONDS = 0.5f;
    static constexpr f32 ACTIVATE_SECONDS = 7.0f;
    static constexpr f32 GAP_SECONDS = 2.0f;
    static constexpr u32 ENEMY_KIND = 0x8003;

    class cNetSyncData {
    public:
        class cLoadArrangeSyncData : public cRemoteCall {
            KZ_DTI_DECLARE(cLoadArrangeSyncData)
        };
        class cSetArrangeSyncData : public cRemoteCall {
            KZ_DTI_DECLARE(cSetArrangeSyncData)
        };
        class cActivateEnemySyncData : public cRemoteCall {
            KZ_DTI_DECLARE(cActivateEnemySyncData)
        public:
            cActivateEnemySyncData() { mAttribute = ATTR_DELTA; }
            void write(KzStream* stream) const override;
            void read(KzStream* stream) override;
            u32 mSerial = 0;
        };
    };

    // The state's procedure: its owner handles the three messages.
    class cProcedure : public cRemoteProcedure {
    public:
        bool onReceive(cRemoteCall* message, s32 phase, s32 sender) override;
        cCutRushState* mpOwner = nullptr;
    };

    // What the rush needs of the arrangement system and the enemies, which
    // installs it. Without it no wave loads or places (each step counts as
    // done), the list has no waves and no enemy has a marker, so a rush ends
    // after its first empty wave.
    class cHooks {
    public:
        virtual ~cHooks() = default;
        virtual bool loadWave(s32 wave) { return true; }
        virtual bool placeWave(s32 wave) { return true; }
        virtual void startWave() {}
        virtual void clearWave() {}
        virtual s32 getWaveCount() { return 0; }
        // The marker unit (new or moving) that holds a dormant enemy; null:
        // the enemy is never woken.
        virtual cUnit* findMarker(cUnit* enemy) { return nullptr; }
        virtual u32 getSerial(cUnit* enemy) { return 0; }
        // The enemy's down bit.
        virtual bool isDown(cUnit* enemy) { return false; }
    };
    static void setHooks(cHooks* hooks);

    cCutRushState();
    ~cCutRushState() override;

    void enter(cFlowStateManager* manager) override;
    void update(cFlowStateManager* manager) override;

    bool isRushRunning() const;
    // Wakes the next dormant enemy: serial 0 is this machine's own choice
    // (the joining player, or a machine outside a session), another serial
    // the partner's (the host acts only on those).
    bool activateNextEnemy(u32 serial);
    void sendActivateEnemy(u32 serial);

    // What a message from member `sender` does.
    bool handleMessage(cRemoteCall* message, s32 sender);

    s32 mPhase = 0;
    s32 mWave = 0;
    f32 mLastDelta = 0.0f;
    f32 mActivateTimer = 0.0f;
    f32 mGapTimer = 0.0f;
    f32 mSpare = 0.0f;
    f32 mFadeTime = FADE_SECONDS;
    f32 mActivateInterval = ACTIVATE_SECONDS;
    f32 mGapLength = GAP_SECONDS;
    u32 mLoadedMembers = 0;
    u32 mPlacedMembers = 0;
    cProcedure mProcedure;
};
