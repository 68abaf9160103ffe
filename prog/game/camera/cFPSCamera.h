#pragma once
// cFPSCamera: the view from the followed player's eyes while aiming in first
// person. The eye and look-at come from the selected element in the
// player's local frame, bent with the player's waist, carried into the world
// and raised with the height of one joint. While shown, the player's model
// shows its first-person parts.
#include "prog/game/camera/cCameraBase.h"
#include "prog/game/camera/rFPSCamera.h"

class cFPSCamera : public cCameraBase {
    KZ_DTI_DECLARE(cFPSCamera)
public:
    explicit cFPSCamera(uCameraManage* owner = nullptr);
    ~cFPSCamera() override;
    void createProperty(KzPropertyList* list) override;
    void onEnter() override;
    void onLeave() override;
    void onSleep() override;
    void onWake() override;
    void prepare() override;
    bool update(f32 seconds) override;
    void postUpdate() override;
    rCameraBase* getResource() override { return mpResource; }
    void setCameraNo(s32 no) override {
        if (no != mCameraNo) cCameraBase::setCameraNo(no);
    }
    virtual rFPSCamera* getFpsResource() { return mpResource; }
    void setResource(rFPSCamera* resource);

    bool mPartsSwitched = false;
    u32 mSequenceId = 0;
    f32 mHeightShift = 0.0f;
    f32 mJointHeight = 0.0f;
    f32 mSwitchDistanceSq = 0.0f;
    KzVector3 mSwitchPoint{0.0f, 0.0f, 0.0f, 0.0f};

private:
    void switchParts(bool on);
    rFPSCamera::cElement* element();

    rFPSCamera* mpResource = nullptr;
};
