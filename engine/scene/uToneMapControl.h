#pragma once
// uToneMapControl: a unit that sets the tone map of the views it is drawn
// in. The scene lets the last fitting control of a view set itself up.
#include "engine/unit/cUnit.h"

class uToneMapControl : public cUnit {
    KZ_DTI_DECLARE(uToneMapControl)
public:
    // Registers the control with the scene.
    uToneMapControl();
    // Leaves the scene's list.
    ~uToneMapControl() override;

    // Kind 6, order 0.
    void getSceneKind(u32* kind, u32* order) override;
    // Records the control's tone-map state into the draw context.
    virtual void setupEnvironment(cDraw* draw);
};
