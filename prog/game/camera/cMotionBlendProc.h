#pragma once
// cMotionBlendProc: plays short authored camera motions (a recoil kick, a
// stagger, a sway) from camera lists and blends them into whatever view the
// current camera produced, in that view's own frame. Motions start by slot
// and number, or by the distance between the camera and a point. A motion of
// slot 1 cannot be replaced by a slot-0 request until it ends.
#include "engine/scene/uMotionCamera.h"
#include "prog/game/camera/cCameraProc.h"

class rCameraList;

class cMotionBlendProc : public cCameraProc {
    KZ_DTI_DECLARE(cMotionBlendProc)
public:
    explicit cMotionBlendProc(uCameraManage* owner = nullptr, s32 variant = 0);
    ~cMotionBlendProc() override;

    void prepare() override;
    bool update(f32 seconds) override;
    // Also the player's motion number.
    void setCameraNo(s32 no) override;

    void setMotion(u32 slot, rCameraList* list);
    rCameraList* getMotion(u32 slot) const { return slot < 2 ? mpSlot[slot] : nullptr; }
    void play(u32 slot, s32 motion, f32 startFrame, f32 speed);
    void setMotionAndPlay(u32 slot, rCameraList* list, s32 motion, f32 startFrame, f32 speed);
    void playByDistance(u32 id, const KzVector3& point);
    bool isMotionEnd() const;
    // The motion number the distance table picks (-1 for none or an unknown id).
    static s32 pickByDistance(u32 id, f32 distanceSq);

    uMotionCamera mPlayer;
    s32 mPlayingSlot;
    bool mHold = false;
    f32 mWeightA = 1.0f;
    f32 mWeightB = 1.0f;

private:
    bool startSlot(u32 slot, s32 motion, f32 startFrame, f32 speed);
    rCameraList* mpSlot[2] = {nullptr, nullptr};
};

// cSlopeProc: measures the slope of the ground under the followed character
// and leaves a smoothed pitch in the manager's base pitches, which the
// third-person camera adds to its own; it produces no view.
class cSlopeProc : public cCameraProc {
    KZ_DTI_DECLARE(cSlopeProc)
public:
    // The ground normal under a character and whether its adjuster stands on
    // a slope-marked hit; the game collision installs it.
    using GroundQuery = bool (*)(const class uCoord* chara, KzVector3* normal);
    static void setGroundQuery(GroundQuery query);
    // The current player's operation type (0..4); the pad system installs it.
    using OperationQuery = u32 (*)();
    static void setOperationQuery(OperationQuery query);

    explicit cSlopeProc(uCameraManage* owner = nullptr) : cCameraProc(ID_SLOPE, owner) {}
    void createProperty(KzPropertyList* list) override;
    void prepare() override;
    bool update(f32 seconds) override;

    f32 mElvRate = 0.5f;
    f32 mDipRate = 0.8f;
    f32 mLagRate = 0.2f;
    f32 mRotX = 0.0f;
    f32 mPrevRotX = 0.0f;
    f32 mIgnoreAngle = 10.0f;
};
