#pragma once
// sActionCommand: the system that runs every registered action command.
// Once a frame (the main object calls move right before the unit system's
// move) it snapshots the pad into two pad records, skips the frame while the
// game takes no prompts, orders the commands (co-op waits first, then the
// latest reporters, then by priority rank, then by how squarely the local
// player faces them), judges them from the top until one reports, calls the
// reporters' callbacks and moves the visible icons. Its drawer unit draws
// at most one icon a frame. It also owns the co-op mediation of contested
// commands: the procedure of the three mediation messages and the list of
// held parameters.
//
// The episode holder creates it; commands come and go through addCommand
// and removeCommand, and the system never deletes a command.
#include <vector>

#include "engine/core/KzVector3.h"
#include "engine/network/cRemoteCall.h"
#include "engine/network/cRemoteProcedure.h"
#include "engine/unit/cUnit.h"
#include "prog/game/chara/player/cActionCommand.h"
#include "prog/game/utility/cGameSystem.h"
#include "prog/system/utility/list.h"

class cResource;
class uCharaBase;

// What the co-op side tells the action commands about the session. The
// game's network manager installs one; without it the machine plays alone:
// no session, member id 0, nothing is sent.
class cActionCommandNetLink {
public:
    virtual ~cActionCommandNetLink() = default;
    virtual bool isInSession() { return false; }
    virtual bool isCoopPlay() { return false; }
    virtual s32 getMemberNum() { return 0; }
    virtual s32 getSelfMemberId() { return 0; }
    virtual s32 getHostMemberId() { return 0; }
    // To one member; to every peer and through the local procedure as well.
    virtual void sendToMember(cRemoteProcedure* procedure, cRemoteCall* message, s32 member, u32 flags) {}
    virtual void sendAndRunLocal(cRemoteProcedure* procedure, cRemoteCall* message, u32 flags) {}
    // The player unit of a member, or null.
    virtual uCharaBase* findPlayerByMember(s32 member) { return nullptr; }
    // Points the enemy at a new target (the enemy system's service).
    virtual void setEnemyTarget(uCharaBase* enemy, uCharaBase* target) {}
    // Stores the owning member in the arrangement record of a serial.
    virtual void setArrangeOwner(u32 serial, s32 member) {}
};

class sActionCommand : public cGameSystem<sActionCommand> {
    KZ_DTI_DECLARE(sActionCommand)
public:
    // One frame of pad input as the pad system gives it.
    struct cPadInput {
        u32 mTrigger = 0;
        u32 mHeld = 0;
        // Raw axes, -32767..32767 (the mouse axes already mapped under scheme 6).
        f32 mRawX = 0.0f;
        f32 mRawY = 0.0f;
        s32 mPadFlag = 0;
        // Touch position of the frame (read only while the touch bit is held).
        f32 mTouchX = 0.0f;
        f32 mTouchY = 0.0f;
        // The pad system's input-device setting (1 keyboard and mouse).
        s32 mInputDevice = 0;
    };

    // The input snapshot a command judges from.
    struct cPadRecord {
        u32 mTrigger[4] = {};
        u32 mHeld[4] = {};
        f32 mStick[4][2] = {};
        f32 mGacha[4][2] = {};
        f32 mTouchPos[2] = {};
        u8 mTouch = 0;
        f32 mPrevTouchPos[2] = {};
        u8 mPrevTouch = 0;
    };

    static constexpr u32 TOUCH_BIT = 0x1000000;
    static constexpr u32 REPORTED_MAX = 8;
    static constexpr u32 PROCEDURE_ID = 0x91C5;
    static constexpr f32 DEAD_ZONE = 9830.101f;
    static constexpr f32 STICK_SCALE = 4.3597873e-5f;

    // The unit that draws the icons on move line 19.
    class uIconDrawer : public cUnit {
        KZ_DTI_DECLARE(uIconDrawer)
    public:
        uIconDrawer() = default;
        void draw(cDraw* draw) override;
        sActionCommand* mpSystem = nullptr;
    };

    // The messages of the co-op mediation (procedure 0x91C5).
    class cNetSyncData {
    public:
        // Base of the three: a body that ends with one parameter.
        class cParamMessage : public cRemoteCall {
            KZ_DTI_DECLARE(cParamMessage)
        public:
            ~cParamMessage() override;
            // Gives up the parameter (the caller owns it then).
            cActionCommand::cNetSyncParam* takeParam();
            // Read whole and the parameter is a net-sync parameter.
            bool isWellFormed() const { return mWellFormed && mpParam; }

            cActionCommand::cNetSyncParam* mpParam = nullptr;
            // Whether the message owns mpParam (a received one does).
            bool mOwnsParam = false;
            bool mWellFormed = true;
        };
        class cMediateData : public cParamMessage {
            KZ_DTI_DECLARE(cMediateData)
        public:
            void write(KzStream* stream) const override;
            void read(KzStream* stream) override;
        };
        class cMediateResultData : public cParamMessage {
            KZ_DTI_DECLARE(cMediateResultData)
        public:
            void write(KzStream* stream) const override;
            void read(KzStream* stream) override;
            u8 mResult = 1;
            s8 mMemberIndex = -1;
            u16 mSerialID = 0xFFFF;
        };
        class cUnlockData : public cParamMessage {
            KZ_DTI_DECLARE(cUnlockData)
        public:
            void write(KzStream* stream) const override;
            void read(KzStream* stream) override;
        };
    };

    class cProcedure : public cRemoteProcedure {
        KZ_DTI_DECLARE(cProcedure)
    public:
        cProcedure() = default;
        bool onReceive(cRemoteCall* message, s32 phase, s32 sender) override;
        sActionCommand* mpSystem = nullptr;
    };

    sActionCommand();
    ~sActionCommand() override;

    void cleanup() override;
    void move() override;
    void createMenu(KzPropertyList*) override {}
    void shiftOrigin(const KzVector3&, const KzVector3&) override {}

    // The gates of a frame (players, flags, pause, script, fade, session);
    // `forDraw` leaves the pause out.
    bool isOpen(bool forDraw) const;
    // Steps after the gates: frame counter, pad records, scheme change,
    // facing, order, judgement walk and icon moves.
    void stepFrame(const cPadInput& input);
    // This frame's input from the pad system (zero while it is absent).
    static cPadInput readPadInput();

    void addCommand(cActionCommand* command);
    void removeCommand(cActionCommand* command);
    bool isUnlisted(cActionCommand* command);
    cActionCommand* getShownCommand();
    bool isReported(const cActionCommand* command);
    static bool isLocalLivePlayer(const uCharaBase* unit);
    // The commands in list order (game thread).
    template <class F>
    void forEachCommand(F&& f) {
        for (cActionCommand::cListLink& link : mCommandList) f(link.mpCommand);
    }
    u32 getCommandNum() const { return static_cast<u32>(mCommandList.size()); }
    // isReported for callers that already hold the lock or run on the game thread.
    bool isReportedUnlocked(const cActionCommand* command) const;

    // ---- co-op mediation ----
    void requestMediation(cActionCommand::cNetSyncParam* param);
    void sendUnlock(cActionCommand::cNetSyncParam* param);
    bool isHeld(const cActionCommand::cNetSyncParam* param);
    // The list takes ownership.
    void holdParam(cActionCommand::cNetSyncParam* param);
    u32 getHeldNum() const { return static_cast<u32>(mHeldParam.size()); }
    // The handlers; `sender` is the member the message came from.
    void onMediate(cNetSyncData::cMediateData* message, s32 sender);
    void onMediateResult(cNetSyncData::cMediateResultData* message, s32 sender);
    void onUnlock(cNetSyncData::cUnlockData* message, s32 sender);
    // Hands a received message to its handler; a malformed one is dropped.
    bool dispatch(cRemoteCall* message, s32 sender);

    static void setNetLink(cActionCommandNetLink* link);
    static cActionCommandNetLink& netLink();

    // ---- state read by commands, icons and the player ----
    u8 mEnabled = 1;
    s32 mPadFlag[2] = {-1, -1};
    cPadRecord mPadRecord[2];
    s32 mTopPriority = 0;
    u8 mIconDrawn = 0;
    u8 mActionButtonUsed = 0;
    u8 mMoved = 0;
    f32 mFrameCount = 0.0f;
    f32 mPrevFrameCount = 0.0f;
    // The control scheme and input device of the latest sampled frame.
    s32 mCurrentPadFlag = 0;
    s32 mInputDevice = 0;
    cProcedure* mpProcedure = nullptr;
    uIconDrawer mIconDrawer;

private:
    struct ByOrder;
    void pushReported(cActionCommand* command);
    void clearReported() { mReportedHead = mReportedTail = 0; }
    void sortCommands();
    void walk(f32 dt);
    void drawIcons();
    bool isListed(const cActionCommand* command) const { return command->mListLink.linked(); }

    cResource* mpLayout = nullptr;
    cResource* mpSecondResource = nullptr;
    utility::list<cActionCommand::cListLink> mCommandList;
    cActionCommand* mReported[REPORTED_MAX + 1] = {};
    s32 mReportedHead = 0;
    s32 mReportedTail = 0;
    std::vector<cActionCommand::cNetSyncParam*> mHeldParam;
    // Scratch of the frame's sort, sized when commands are added. The sort
    // works on each command's order key, taken once a frame, so that the
    // comparisons read no command and ask the system nothing.
    struct SortKey {
        cActionCommand* command;
        f32 weight;     // facing rate squared times the value
        s32 rank;       // priority rank
        bool mediate;   // waiting for the co-op answer
        bool unlocked;  // finished, reported unlocked and showing an icon
    };
    std::vector<cActionCommand*> mSortA;
    std::vector<SortKey> mSortKeysA;
    std::vector<SortKey> mSortKeysB;
    bool mDrawerOnLine = false;
};
