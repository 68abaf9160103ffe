#pragma once
// uCameraManage: the camera unit a viewport shows while the game runs. It
// owns one camera of each kind and the chain of camera processes; once a
// frame, in the third unit pass, the current camera computes a frame, every
// process in chain order may replace it, and the result becomes this unit's
// own frame, from which getView and getProjection answer the camera system.
// Camera changes are requests that take effect in the next pass.
//
// The followed character is a unit pointer its owner sets (setTarget); the
// player's own services (weapons, body double, sex, status) are not asked
// while no player is followed.
#include <mutex>
#include <vector>

#include "engine/core/KzVector3.h"
#include "engine/scene/uCamera.h"
#include "prog/game/camera/cNpcFollowInfo.h"
#include "prog/game/camera/rCameraBase.h"

class cCameraBase;
class cCameraFollowInfo;
class cCameraProc;
class cOffsetProc;
class cTPSCamera;
class uCoord;
class uNpc;

class uCameraManage : public uCamera {
    KZ_DTI_DECLARE(uCameraManage)
public:
    static constexpr u32 KIND_NUM = 7;
    // Camera kinds (create numbers).
    enum : s32 { CAM_TPS = 0, CAM_FPS, CAM_SCOPE, CAM_MOTION, CAM_PCS, CAM_TURRET, CAM_FREE };
    // Process kinds (create numbers).
    enum : s32 { PROC_HCURVE = 0, PROC_ADJUST, PROC_LAG1, PROC_SLOPE, PROC_OFFSET, PROC_BLEND0, PROC_BLEND1 };
    // Flag bits.
    enum : u32 {
        FLAG_ADJUST = 0,
        FLAG_LAG = 1,
        FLAG_SLOPE = 2,
        FLAG_HCURVE = 3,
        FLAG_OFFSET = 4,
        FLAG_TRANSITION = 6,
        FLAG_TRANSITION_DONE = 7,
        FLAG_BASE_PITCH = 8,
        FLAG_LOCK = 11,
        FLAG_TURRET_PASS = 12,
        FLAG_ROLL = 14,
        FLAG_LAG_FOLLOW = 15,
        FLAG_ADJUST_RESTORE = 17,
        FLAG_RESET = 19,
        FLAG_CHANGED = 20,
        FLAG_HOLD = 23,
        FLAG_PITCH_ZERO = 24,
        FLAG_MODE_CHANGED = 25,
    };

    explicit uCameraManage(cUnit* owner = nullptr);
    ~uCameraManage() override;

    void finalMove() override;
    void getView(KzMatrix* out) override;
    void getProjection(KzMatrix* out) override;
    // Flags, lists and what the game's systems make of the manager.
    virtual void setup();

    void reset();
    // The followed unit, and what the player answers of itself (null while
    // the followed unit is not a player).
    void setTarget(uCoord* target, cCameraFollowInfo* player = nullptr);
    // Follows a player or partner character, which answers for itself.
    void followPlayer(uNpc* npc);
    uCoord* getTarget() const { return mpTarget; }
    cCameraFollowInfo* getFollowInfo() const { return mpTarget ? mpFollowInfo : nullptr; }

    s32 createCamera(s32 kind);
    s32 createProc(s32 kind);
    // Make the camera (process) of a kind once; -1 for a kind out of range,
    // one that exists, or one the game cannot make yet. add* take an object
    // made elsewhere on the same terms; the manager owns it.
    s32 addCamera(s32 kind, cCameraBase* camera);
    s32 addProc(s32 kind, cCameraProc* proc);

    cCameraBase* getCameraAt(u32 i) const { return i < mCameraList.size() ? mCameraList[i] : nullptr; }
    cCameraProc* getProcAt(u32 i) const { return i < mProcList.size() ? mProcList[i] : nullptr; }
    u32 getProcCount() const { return static_cast<u32>(mProcList.size()); }
    cCameraBase* getCameraOfKind(s32 kind) const;
    cCameraProc* getProcOfKind(s32 kind) const;
    s32 getCameraIndex(s32 kind) const { return kind >= 0 && kind < 7 ? mCameraIndex[kind] : -1; }
    cCameraBase* getCurrentCamera() const;
    cOffsetProc* getOffsetProc() const;
    cTPSCamera* getTPSCamera() const;
    s32 getRequestCameraType() const;

    void setFlag(u32 bit, bool on);
    bool isFlag(u32 bit) const { return (mFlag >> bit) & 1u; }
    u32 getFlagWord() const { return mFlag; }

    void changeCamera(s32 index);
    void changeCameraKeepMode(s32 index, s32 number);
    // The camera the weapon in the followed player's hand asks for: the
    // turret camera, or the third-person camera with its waiting number
    // (number 1 without such a weapon); the third-person camera as it is
    // without a followed player.
    void selectCameraForWeapon();
    // The third-person camera's mode (its per-stage offset group); a change
    // while it is current also asks for the pitch to be kept in the new
    // survey limits unless a close-up number (16 to 20) is in force.
    void setTPSCameraMode(s32 mode, f32 blend);
    // The third-person camera's look-at (the unit form only for a living unit).
    void setAttentionUnit(uCoord* unit, const KzVector3& offset, f32 blendIn, f32 blendOut, s32 number, u32 flags);
    void setAttentionPoint(const KzVector3& point, f32 blendIn, f32 blendOut, s32 number, u32 flags);
    void clearAttention();
    // The game filter settings take the blend time of every camera change;
    // the filter system installs the sink.
    using BlendTimeSink = void (*)(f32 seconds);
    // The map number of the event manager's current cut (its stage and
    // block), which picks the third-person camera's stage offsets; -1 while
    // there is no event manager. The event system installs it.
    using MapNumberQuery = s32 (*)();
    static void setMapNumberQuery(MapNumberQuery query);
    // The stage offset set of a map number ("tps_offset_default" for none).
    static const char* getTPSOffsetName(s32 mapNumber);
    static void setBlendTimeSink(BlendTimeSink sink);

    f32 getBasePitch() const { return isFlag(FLAG_BASE_PITCH) ? mBasePitch[0] : mBasePitch[1]; }
    f32 getPitch() const { return mPitchOffset + getBasePitch() + mAimAngle[0]; }
    void setPitch(f32 pitch) { mPitchOffset = pitch - (mAimAngle[0] + getBasePitch()); }
    void setRoll(f32 angle, f32 seconds);
    void resetRoll(f32 seconds);
    bool isBehind(const KzVector3& point, bool useHeight) const;
    void sleep();
    void wake();
    void updateForTurret();
    // The survey interrupter's report, consumed; 0 without one.
    u32 consumeSurveyInterrupt();
    bool isAwake() const { return isMoveEnable(); }

    // The frame rate that turns the unit's delta time into seconds.
    static f32 getFrameRate();

    cUnit* mpOwner = nullptr;
    s32 mPadNo = -1;
    f32 mWorkFov = 40.0f;
    KzVector3 mWorkPos{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mWorkUp{0.0f, 1.0f, 0.0f, 0.0f};
    KzVector3 mWorkTarget{0.0f, 0.0f, 1.0f, 0.0f};
    f32 mWorkDepthRange = 0.0f;
    f32 mWorkDepthLevel = 0.0f;
    f32 mWorkDepthBias = 0.0f;
    s32 mCameraNo = -1;
    s32 mPrevCameraNo = -1;
    s32 mHoldCount = 0;
    f32 mPitchOffset = 0.0f;
    f32 mBasePitch[2] = {0.0f, 0.0f};
    f32 mSurveyAngle[2] = {0.0f, 0.0f};
    f32 mAimAngle[2] = {0.0f, 0.0f};
    // The last shown depth words the curve process starts from.
    f32 mShownDepth[3] = {5.0f, 36.0f, 1.0f};
    rCameraBase::cInterp mInterp;
    bool mFirstPassAfterMotion = false;
    // Which set of cuts the motion camera plays (2 and 3: 50 numbers higher).
    u32 mCutVariant = 0;
    bool mRollBlend = false;
    // Now, blend start, blend goal, duration (s), elapsed (s).
    f32 mRoll[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mBehindPos{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mBehindDir{0.0f, 0.0f, 0.0f, 0.0f};

private:
    void clearPassFlags();
    // Runs the roll blend and rebuilds the working up; false stops the pass.
    bool applyRoll(f32 seconds);
    void updateBehind();
    // prepare, then update and the output into the working view when it moves.
    void runProc(cCameraProc* proc, f32 seconds);

    uCoord* mpTarget = nullptr;
    cCameraFollowInfo* mpFollowInfo = nullptr;
    cNpcFollowInfo mNpcInfo;
    std::vector<cCameraBase*> mCameraList;
    std::vector<cCameraProc*> mProcList;
    s32 mCameraIndex[KIND_NUM];
    s32 mProcIndex[KIND_NUM];
    u32 mFlag = 0;
    mutable std::recursive_mutex mLock;
};
