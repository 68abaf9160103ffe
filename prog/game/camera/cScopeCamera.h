#pragma once
// cScopeCamera: the view through the sight of a scoped weapon. Its eye lies
// on the followed player's aim line, drawn back behind the sight and shifted
// by the setting's offset. Entered with a blend, it first waits drawn back,
// then slides forward (the peek), then the full scope view begins: the pad
// goes into scope mode and the field of view zooms in three steps per press.
#include "prog/game/camera/cCameraBase.h"
#include "prog/game/camera/rScopeCamera.h"

class cScopeCamera : public cCameraBase {
    KZ_DTI_DECLARE(cScopeCamera)
public:
    // The pad system's scope services; absent, nothing is told and the
    // zoom button is never held.
    class PadLink {
    public:
        virtual ~PadLink() = default;
        virtual bool isZoomHeld(s32 pad) = 0;
        virtual void setZoomRate(s32 pad, f32 rate) = 0;
        virtual void setScopeMode(s32 pad, s32 value) = 0;
        virtual void setScopeSight(s32 pad, s32 value) = 0;
        virtual void resetScopeState() = 0;
    };
    static void setPadLink(PadLink* link);

    explicit cScopeCamera(uCameraManage* owner = nullptr) : cCameraBase(ID_SCOPE, owner) {}
    ~cScopeCamera() override;
    void onEnter() override;
    void onLeave() override;
    void onSleep() override;
    void onWake() override;
    void prepare() override {}
    bool update(f32 seconds) override;
    rCameraBase* getResource() override { return mpResource; }
    void setCameraNo(s32 no) override {
        if (no != mCameraNo) cCameraBase::setCameraNo(no);
    }

    void setResource(rScopeCamera* resource);
    void startScopeView();
    f32 getZoomMinFov();
    // How many times nearer the zoom makes things look, for the distance
    // rules of others: 1 at the widest field of view, 1/13 more for each
    // degree the view is narrower, never below 1.
    f32 getZoomFactor();
    void updateZoom(f32 seconds);

    f32 mPeekSecLeft = 0.0f;
    f32 mZoomRate = 0.0f;
    s32 mZoomStep = 0;
    cEaseValue mZoomEase{0.0f, 0.0f, 0.0f, 0.0f, &cameraEaseLinear};

private:
    rScopeCamera::cElement* element();
    void fullScope(bool on, bool second);
    bool calcView();

    rScopeCamera* mpResource = nullptr;
};
