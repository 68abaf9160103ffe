#pragma once
// uCamera: the engine's camera unit, base of every camera the game shows. It
// holds a camera frame (eye, look-at point, up vector) and a lens (near and
// far planes, vertical field of view, aspect). The camera system points a
// viewport at it, writes the viewport's aspect into mAspect and asks it for
// the view and projection matrices once a frame; a derived camera answers
// them. After its last move pass the camera tells the camera system, which
// then rebuilds the view volume of every viewport showing it.
#include "engine/core/KzMatrix.h"
#include "engine/core/KzVector3.h"
#include "engine/unit/cUnit.h"

class uCamera : public cUnit {
    KZ_DTI_DECLARE(uCamera)
public:
    uCamera();
    ~uCamera() override;

    void createProperty(KzPropertyList* list) override;
    // Asks the camera system to rebuild the viewports that show this camera,
    // so that what moved in the first pass is culled against its new view
    // volume in the same frame.
    void finalMove() override;
    // Moves eye and look-at point together (an origin shift of the world).
    void shiftPosition(const KzVector3* offset, u32 word) override;

    // The look-at point rebuilt from the view: on the line of sight, at the
    // distance between mCameraPos and mTargetPos from the view's eye; w 0.
    virtual void getTargetPosition(KzVector3* out);
    virtual void getView(KzMatrix* out) = 0;
    virtual void getProjection(KzMatrix* out) = 0;

    // The eye of the matrix getView answers; w 1.
    void getEyePosition(KzVector3* out);

    f32 mFarPlane = 4000000.0f;
    f32 mNearPlane = 16.0f;
    // Width over height; overwritten by the camera system from the viewport.
    f32 mAspect = 1.0f;
    // Vertical field of view in degrees.
    f32 mFov = 40.0f;
    KzVector3 mCameraPos{0.0f, 200.0f, -700.0f, 0.0f};
    KzVector3 mCameraUp{0.0f, 1.0f, 0.0f, 0.0f};
    KzVector3 mTargetPos{0.0f, 200.0f, 0.0f, 0.0f};
};
