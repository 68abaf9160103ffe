#pragma once
// uFreeCamera: a camera unit flown by a pad, its eye and look-at point
// optionally carried by joints of other units. It is the debug view of the
// game camera system.
//
// The pad system lives above this floor: whoever owns the pads installs the
// reader (setPadReader); without one the camera is never steered and only
// follows its parent and target.
#include "engine/core/KzVector3.h"
#include "engine/scene/uCamera.h"

class uCoord;

class uFreeCamera : public uCamera {
    KZ_DTI_DECLARE(uFreeCamera)
public:
    // One pad's buttons ("On" word, bit 0 upwards Rup, Rright, Rdown, Rleft,
    // Lup, Lright, Ldown, Lleft, L2, R2, L1, R1, ...) and signed sticks (full
    // deflection about 32767).
    struct PadState {
        u32 on = 0;
        // Repeat word (pressed or auto-repeating this frame), same bits.
        u32 rep = 0;
        s32 lx = 0, ly = 0, rx = 0, ry = 0;
    };
    // Fills the state of pad `pad`; false when there is no such pad.
    using PadReader = bool (*)(s32 pad, PadState* out);
    static void setPadReader(PadReader reader);
    static PadReader getPadReader();

    uFreeCamera();
    ~uFreeCamera() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;
    // The eye shifts only when no parent carries it, the look-at point only
    // when no target carries it.
    void shiftPosition(const KzVector3* offset, u32 word) override;
    void getTargetPosition(KzVector3* out) override;
    void getView(KzMatrix* out) override;
    void getProjection(KzMatrix* out) override;

    uCoord* mpParent = nullptr;
    s32 mParentNo = -1;
    uCoord* mpTarget = nullptr;
    s32 mTargetNo = -1;
    // Pad that steers the camera; negative = none.
    s32 mControlPad = -1;
    KzVector3 mControlSpeed{1.0f, 1.0f, 1.0f, 0.0f};
    bool mPadControl = false;

private:
    // Eye and look-at point in the world, carried by parent and target.
    void getFrame(KzVector3* eye, KzVector3* target) const;
};
