#pragma once
// sCheckPoint: where the player restarts. One record per game mode (0
// campaign, 1 co-op), updated when the player passes a checkpoint zone and
// stored with the campaign data (9 bytes: u8 flags, u16 passed mask, s16
// last checkpoint, s16 position a, s16 position b; the location travels in
// the campaign slot's header record). Passing a checkpoint packs the mode's
// save data into memory or writes a campaign auto-save through a save flow;
// a restart loads the data back from memory and jumps to the location.
//
// The event manager reaches the checkpoints through the Events interface it
// installs; while it is absent its queries answer their neutral values and
// its jumps are dropped.
#include <memory>

#include "prog/game/save/cSaveProcBase.h"
#include "prog/game/utility/cGameSystem.h"

class uSaveFlowHD;

class sCheckPoint : public cGameSystem<sCheckPoint> {
    KZ_DTI_DECLARE(sCheckPoint)
public:
    static constexpr u32 LOCATION_NONE = 0x91FF0000u;
    static constexpr u32 CUT_NONE = 0x92FF0000u;
    static constexpr f32 NOTICE_TIME = 1.5f;
    enum : u32 {
        STATE_RESTART = 1u << 0,
        STATE_SAVE = 1u << 1,
        STATE_NOTICE = 1u << 2,
        STATE_ARRANGE_PAUSED = 1u << 3,
    };
    enum : s32 { OUTCOME_RUNNING = 0, OUTCOME_DONE = 1, OUTCOME_FAILED = 2 };

    class cData : public KzObject {
        KZ_DTI_DECLARE(cData)
    public:
        static constexpr u32 SAVE_SIZE = 9;
        void save(KzBufferedWriter* writer) const;
        void load(KzBufferedReader* reader);
        void reset();

        u32 mFlags = 0;
        u32 mPassedMask = 0;
        u32 mLocation = LOCATION_NONE;
        s32 mLastCheckpoint = -1;
        s32 mPositionA = -1;
        s32 mPositionB = -1;
    };

    struct Params {
        s16 number = 0;
        s32 sceneCount = -1;
        s32 eventFlag = -1;
        s16 positionA = -1;
        s16 positionB = -1;
        u8 flags = 0;
    };

    class Events {
    public:
        virtual ~Events() = default;
        virtual u32 getCurrentId() = 0;
        virtual bool isEventFlagSet(u32 flag) = 0;
        virtual s32 getSceneCount() = 0;
        virtual void jump(u32 location, s32 positionA, s32 positionB) = 0;
    };
    static void setEvents(Events* events);
    // The current area's class id, answered by the game's area system while
    // it is installed; 0 (no area) otherwise.
    using AreaQuery = u32 (*)();
    static void setAreaQuery(AreaQuery query);

    class cSaveProc : public cSaveProcBase {
        KZ_DTI_DECLARE(cSaveProc)
    public:
        explicit cSaveProc(sCheckPoint* owner = nullptr);
        bool save(s32 kind, KzBufferedWriter* writer, u32 options) override;
        bool load(s32 kind, KzBufferedReader* reader, u32 options) override;
        void reset(s32 kind, u32 options) override;

    private:
        sCheckPoint* mpCheckPoint;
    };

    sCheckPoint();
    ~sCheckPoint() override;

    void move() override;
    void cleanup() override;

    cData& getCurrentData();
    cData& getData(s32 mode) { return mData[mode == 1 ? 1 : 0]; }
    void passCheckpoint(const Params& params);
    void passStart();
    void setStartLocation();
    bool restartFromCheckpoint(bool extended);
    void jumpToCheckpoint();
    void resetCurrent() { getCurrentData().reset(); }

    u32 getState() const { return mState; }
    s32 getOutcome() const { return mOutcome; }
    uSaveFlowHD* getSaveFlow() const { return mpSaveFlow.get(); }

private:
    u32 mZoneHandle = 0x7FFFFFFFu;
    u32 mState = 0;
    cData mData[2];
    s32 mOutcome = OUTCOME_DONE;
    f32 mNoticeTimer = NOTICE_TIME;
    std::unique_ptr<uSaveFlowHD> mpSaveFlow;
    cSaveProc mSaveProc;
};
