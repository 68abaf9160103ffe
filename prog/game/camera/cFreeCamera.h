#pragma once
// cFreeCamera: a pad-steered game camera. Every frame it starts from the
// view the manager showed last and moves and turns it with the sticks and
// shoulder buttons; event scripts switch to it to take a scripted view over.
// cTurretCamera: looks along a mounted gun, placed from the turret's setting
// and carried by one joint of the turret unit; it hides the followed
// character while shown.
#include "prog/game/camera/cCameraBase.h"
#include "prog/game/camera/rTurretCamera.h"

class cUnit;
class uCoord;

class cFreeCamera : public cCameraBase {
    KZ_DTI_DECLARE(cFreeCamera)
public:
    explicit cFreeCamera(uCameraManage* owner = nullptr) : cCameraBase(ID_FREE, owner) {}
    void createProperty(KzPropertyList* list) override;
    void onEnter() override;
    void onLeave() override;
    bool update(f32 seconds) override;
    rCameraBase* getResource() override { return nullptr; }

    KzVector3 mCtrlSpeed{400.0f, 100.0f, 400.0f, 0.0f};
    KzVector3 mRotateSpeed{400.0f, 400.0f, 0.0f, 0.0f};
};

class cTurretCamera : public cCameraBase {
    KZ_DTI_DECLARE(cTurretCamera)
public:
    explicit cTurretCamera(uCameraManage* owner = nullptr);
    ~cTurretCamera() override;
    void onEnter() override;
    void onLeave() override;
    bool update(f32 seconds) override;
    rCameraBase* getResource() override { return mpResource; }
    rCameraBase::cInterp* getCurrentElement() override { return &mInterp; }

    // The turret unit, its setting (referenced) and the joint that carries the view.
    void attach(uCoord* turret, rTurretCamera* setting, s32 jointNo);
    // Only for the attached unit.
    void detach(cUnit* turret);
    uCoord* getTurret() const { return mpTurret; }

    rCameraBase::cInterp mInterp;
    bool mBlendIn = false;

private:
    rTurretCamera* mpResource = nullptr;
    uCoord* mpTurret = nullptr;
    s32 mJointNo = -1;
};
