#pragma once
// uCameraOffset: a camera unit whose frame a timeline animates; it feeds the
// self manager's offset process, which the timeline reaches through mpProc.
#include "engine/scene/uCamera.h"

class cOffsetProc;

class uCameraOffset : public uCamera {
    KZ_DTI_DECLARE(uCameraOffset)
public:
    void createProperty(KzPropertyList* list) override;
    void move() override;
    void getView(KzMatrix* out) override;
    void getProjection(KzMatrix* out) override;

    cOffsetProc* mpProc = nullptr;
};
