#pragma once
// cCameraBase: the common base of every game camera (third-person,
// first-person, scope, motion, event, turret, free) and of every camera
// process of the manager's chain. Neither draws nor is a unit: the owning
// manager (uCameraManage) asks its current camera for a view each frame and
// lets its processes change it, calling the operations below in that order.
//
// Also the view geometry the cameras share (pitch and roll of a line of
// sight, the up vector of a roll) and cCameraControlInfo, the record in
// which a weapon names its camera numbers.
#include "engine/core/KzMatrix.h"
#include "engine/core/KzObject.h"
#include "engine/core/KzVector3.h"
#include "prog/game/camera/rCameraBase.h"

class uCameraManage;

class cCameraBase : public KzObject_Game<KzMemoryAllocator::UNIT> {
    KZ_DTI_DECLARE(cCameraBase)
public:
    // Camera and process kinds (mCameraID); a byte test reads the low byte.
    enum : s32 {
        ID_TPS = 0,
        ID_FPS = 1,
        ID_SCOPE = 2,
        ID_MOTION = 3,
        ID_PCS = 4,
        ID_TURRET = 5,
        ID_FREE = 6,
        ID_HCURVE = 256,
        ID_ADJUST = 257,
        ID_LAG1 = 258,
        ID_SLOPE = 259,
        ID_OFFSET = 260,
        ID_MOTION_BLEND = 261,
    };

    cCameraBase(s32 cameraId, uCameraManage* owner);
    ~cCameraBase() override;

    void createProperty(KzPropertyList* list) override;

    virtual void onEnter() {}
    virtual void onLeave() {}
    virtual void onSleep() {}
    virtual void onWake() {}
    // Refreshes the follow matrix from the followed character.
    virtual void prepare();
    // True when this object produced a view this frame.
    virtual bool update(f32 seconds);
    virtual void apply() {}
    virtual void postUpdate() {}
    virtual rCameraBase* getResource() = 0;
    virtual void setCameraNo(s32 no);
    // The element of the manager's current camera's resource it selects.
    virtual rCameraBase::cInterp* getCurrentElement();
    virtual f32 getPitch();
    virtual void setFarPlane(f32 v) { mFarPlane = v; }
    virtual f32 getFarPlane() { return mFarPlane; }
    virtual void setNearPlane(f32 v) { mNearPlane = v; }
    virtual f32 getNearPlane() { return mNearPlane; }
    // From the owner's shown frame and lens, not this object's.
    virtual void getView(KzMatrix* out);
    virtual void getProjection(KzMatrix* out);
    virtual f32 getDepthRange() { return mDepthRange + 2.5f; }
    virtual f32 getDepthLevel() { return mDepthLevel + 10.0f; }
    virtual f32 getDepthBias() { return mDepthBias; }

    uCameraManage* getOwner() const { return mpOwner; }
    s32 getCameraNo() const { return mCameraNo; }
    s32 getPrevCameraNo() const { return mPrevCameraNo; }
    void setPrevCameraNo(s32 no) { mPrevCameraNo = no; }
    const KzMatrix& getFollowMatrix() const { return mFollowMatrix; }

    s32 mCameraID;
    f32 mFarPlane = 4000000.0f;
    f32 mNearPlane = 16.0f;
    f32 mFov = 40.0f;
    KzVector3 mCameraPos{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mCameraUp{0.0f, 1.0f, 0.0f, 0.0f};
    KzVector3 mTargetPos{0.0f, 0.0f, 1.0f, 0.0f};

protected:
    uCameraManage* mpOwner;
    KzMatrix mFollowMatrix = KzMatrix::identity();
    s32 mCameraNo = -1;
    s32 mPrevCameraNo = -1;

public:
    f32 mDepthRange = 0.0f;
    f32 mDepthLevel = 39.3f;
    f32 mDepthBias = 1.0f;

private:
    s32 getCameraNoProperty() const { return mCameraNo; }
    void setCameraNoProperty(s32 no) { setCameraNo(no); }
};

// The pitch of the line of sight from p to t in radians: positive looking
// down; 0 for p = t.
f32 calcViewPitch(const KzVector3& p, const KzVector3& t);
// The signed angle about the line of sight by which the unrolled up vector
// turns into `up`; 0 where no roll is defined.
f32 calcViewRoll(const KzVector3& p, const KzVector3& t, const KzVector3& up);
// The up vector of a roll about the line of sight; false (out untouched) for
// a line within 0.9999999 of vertical or p = t.
bool calcUpFromRoll(const KzVector3& p, const KzVector3& t, f32 roll, KzVector3* out);
bool isNearlyEqualVector3(const KzVector3& a, const KzVector3& b, f32 e);

// The camera numbers a weapon asks for while waiting, aiming, after firing
// and while reloading.
class cCameraControlInfo : public KzObject_Game<KzMemoryAllocator::GLOBAL> {
    KZ_DTI_DECLARE(cCameraControlInfo)
public:
    cCameraControlInfo() = default;
    cCameraControlInfo(s32 flag, s32 tpsWait, s32 tpsAim, s32 fpsAim, s32 scopeAim, s32 tpsAfterFire, s32 fpsAfterFire,
                       s32 tpsReload, s32 fpsReload, f32 afterFireAimStartFrame)
        : mFlag(flag), mTpsWaitCameraNo(tpsWait), mTpsAimCameraNo(tpsAim), mFpsAimCameraNo(fpsAim),
          mScopeAimCameraNo(scopeAim), mTpsAfterFireCameraNo(tpsAfterFire), mFpsAfterFireCameraNo(fpsAfterFire),
          mTpsReloadCameraNo(tpsReload), mFpsReloadCameraNo(fpsReload), mAfterFireAimStartFrame(afterFireAimStartFrame) {}
    void createProperty(KzPropertyList* list) override;

    s32 mFlag = 0;
    s32 mTpsWaitCameraNo = 0;
    s32 mTpsAimCameraNo = 0;
    s32 mFpsAimCameraNo = 0;
    s32 mScopeAimCameraNo = 0;
    s32 mTpsAfterFireCameraNo = 0;
    s32 mFpsAfterFireCameraNo = 0;
    s32 mTpsReloadCameraNo = 0;
    s32 mFpsReloadCameraNo = 0;
    f32 mAfterFireAimStartFrame = 0.0f;
};
