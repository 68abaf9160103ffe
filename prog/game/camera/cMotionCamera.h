#pragma once
// cMotionCamera: shows a recorded camera cut. An embedded motion camera unit
// plays one cut of a camera list; this camera adds the cut's offsets,
// carries the view by a base matrix (the followed character at the start,
// the view shown at the start, or the character every frame) and keeps the
// cut's roll. The cut header (the entry's first 16 bytes) picks how the
// manager blends into and out of the cut from an "mcm" resource, and when it
// hands the view back to the third-person camera.
#include "engine/scene/uMotionCamera.h"
#include "prog/game/camera/cCameraBase.h"

class rCameraList;
class rMotionCamera;

class cMotionCamera : public cCameraBase {
    KZ_DTI_DECLARE(cMotionCamera)
public:
    static constexpr u32 HEADER_SIZE = 156;
    explicit cMotionCamera(uCameraManage* owner = nullptr);
    ~cMotionCamera() override;

    void createProperty(KzPropertyList* list) override;
    void onEnter() override;
    void onLeave() override;
    void prepare() override;
    bool update(f32 seconds) override;
    rCameraBase* getResource() override { return nullptr; }
    // Any number is taken; it is also the unit's cut.
    void setCameraNo(s32 no) override;
    rCameraBase::cInterp* getCurrentElement() override { return &mInterp; }
    void getProjection(KzMatrix* out) override;
    // Plays a cut; false (holding the current view) when the list lacks it.
    virtual bool play(rCameraList* list, s32 cutNo, f32 blendSec, f32 startFrame, f32 speed, bool attach, bool world);

    void setInterpResource(rMotionCamera* resource);
    bool hasCut() const;
    bool isCutEnd() const;
    bool isReturnSet() const;
    u32 getReturnFrame() const;
    // The held cut header, or null.
    const u8* getCutHeader() const { return mHasCutHeader ? mCutHeader : nullptr; }
    // A header time in seconds (0.2 when the header is all zero).
    f32 headerSeconds(u32 position) const;

    uMotionCamera mObject;
    rCameraBase::cInterp mInterp;
    bool mbAttach = false;
    bool mbWorld = false;
    u8 mEventBlendFlag = 0;

private:
    u32 headerU16(u32 position) const { return mCutHeader[position] | (mCutHeader[position + 1] << 8); }

    rMotionCamera* mpInterpResource = nullptr;
    KzMatrix mBase = KzMatrix::identity();
    u8 mCutHeader[HEADER_SIZE] = {};
    bool mHasCutHeader = false;
};
