#pragma once
// cPcsCamera: the fixed camera event scripts place during scripted
// sequences. An event action hands it a whole view, the interpolation the
// manager blends into it with, and four "roll" channels: while an action
// command of the event is pressed the view turns toward a set angle (up,
// down, left, right), and it returns to zero at a set rate once the input
// stops.
#include "prog/game/camera/cCameraBase.h"

class cPcsCamera : public cCameraBase {
    KZ_DTI_DECLARE(cPcsCamera)
public:
    class cCameraBaseParam : public KzObject {
        KZ_DTI_DECLARE(cCameraBaseParam)
    public:
        void createProperty(KzPropertyList* list) override;
        void copyFrom(const cCameraBaseParam& other);
        f32 mFarPlane = 4000000.0f;
        f32 mNearPlane = 16.0f;
        f32 mFov = 40.0f;
        KzVector3 mCameraPos{0.0f, 0.0f, 0.0f, 0.0f};
        KzVector3 mCameraUp{0.0f, 1.0f, 0.0f, 0.0f};
        KzVector3 mTargetPos{0.0f, 0.0f, 1.0f, 0.0f};
    };
    class cPcsCameraParam : public KzObject {
        KZ_DTI_DECLARE(cPcsCameraParam)
    public:
        void createProperty(KzPropertyList* list) override;
        void copyFrom(const cPcsCameraParam& other);
        u32 mFuncFlag = 0;
        u32 mRollR_AcNum = 0;
        f32 mRollAngleR = 0.0f;
        u32 mRollL_AcNum = 0;
        f32 mRollAngleL = 0.0f;
        u32 mRollU_AcNum = 0;
        f32 mRollAngleU = 0.0f;
        u32 mRollD_AcNum = 0;
        f32 mRollAngleD = 0.0f;
    };
    // An entry of the event's action-command table as the roll reads it.
    struct ActionCommand {
        s32 kind = 0;
        f32 returnRate = 0.0f;
        // 0 idle .. 1 full input.
        f32 value = 0.0f;
    };

    explicit cPcsCamera(uCameraManage* owner = nullptr) : cCameraBase(ID_PCS, owner) {}
    void createProperty(KzPropertyList* list) override;
    void onEnter() override;
    void onLeave() override;
    bool update(f32 seconds) override;
    rCameraBase* getResource() override { return nullptr; }
    rCameraBase::cInterp* getCurrentElement() override { return mpInterp; }

    // The table that drives the roll (not owned); an entry number at or past
    // `count` counts as no input.
    void setActionCommands(const ActionCommand* table, u32 count);

    bool mPcsFlagWasClear = false;
    rCameraBase::cInterp* mpInterp = nullptr;
    cPcsCameraParam mRollParam;
    cCameraBaseParam mCurrentCamera;
    cCameraBaseParam mDefaultCamera;
    cCameraBaseParam mTargetCamera;
    f32 mRollR = 0.0f, mRollL = 0.0f, mRollU = 0.0f, mRollD = 0.0f;

private:
    // One channel's step: returns its value v and moves its angle.
    f32 stepChannel(u32 acNum, f32 angle, f32* current, f32 seconds) const;

    const ActionCommand* mpActionCommands = nullptr;
    u32 mActionCommandCount = 0;
};
