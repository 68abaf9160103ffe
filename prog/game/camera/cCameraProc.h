#pragma once
// cCameraProc: a process of the camera manager's chain. Each frame the
// manager calls prepare, and while mbMove is set update; when update answers
// true the output view below replaces the manager's working view, so every
// process sees what the ones before it left. The inherited view fields are
// the process's input.
#include "prog/game/camera/cCameraBase.h"

class cCameraProc : public cCameraBase {
    KZ_DTI_DECLARE(cCameraProc)
public:
    cCameraProc(s32 id, uCameraManage* owner) : cCameraBase(id, owner) {}
    void createProperty(KzPropertyList* list) override;
    rCameraBase* getResource() override { return nullptr; }
    // The manager's working view into the output (what a process leaves alone passes through).
    void passWorkingView();

    bool mbMove = true;
    f32 mOutFov = 40.0f;
    KzVector3 mOutPos{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mOutUp{0.0f, 1.0f, 0.0f, 0.0f};
    KzVector3 mOutTarget{0.0f, 0.0f, 1.0f, 0.0f};
    f32 mOutDepthRange = 0.0f;
    f32 mOutDepthLevel = 0.0f;
    f32 mOutDepthBias = 0.0f;
};
