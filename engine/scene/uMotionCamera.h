#pragma once
// uMotionCamera: a camera unit that plays the cuts of a camera list
// (rCameraList): eye, look-at point, up rotation and field of view are
// sampled from the current cut at a speed, looping or holding at its end.
// Offsets, a zoom and a roll go on top, and the whole may ride on a unit or
// one of its joints. The game's motion camera embeds one.
#include "engine/core/KzVector3.h"
#include "engine/scene/uCamera.h"

class rCameraList;
class uCoord;

class uMotionCamera : public uCamera {
    KZ_DTI_DECLARE(uMotionCamera)
public:
    uMotionCamera();
    ~uMotionCamera() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;
    // Without a parent, eye and look-at point shift with the world.
    void shiftPosition(const KzVector3* offset, u32 word) override;
    void getView(KzMatrix* out) override;
    void getProjection(KzMatrix* out) override;

    // Holds the list with a reference of its own (the old one is released)
    // and forgets the loaded cut, so the next move reloads the tracks.
    void setResource(rCameraList* list);
    rCameraList* getResource() const { return mpCameraList; }
    // The current cut's frame count; 0 without a list or a playable cut.
    f32 getCutFrameCount() const;

    KzVector3 mOffsetPos{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mTrackPos{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mTrackTarget{0.0f, 0.0f, 0.0f, 0.0f};
    // Degrees added to the field of view.
    f32 mZoom = 0.0f;
    // Degrees about the line of sight.
    f32 mRoll = 0.0f;
    u32 mCut = 0;
    f32 mFrame = 0.0f;
    f32 mSpeed = 1.0f;
    // 0: the field of view is vertical; other: horizontal.
    u32 mFovType = 0;
    bool mTrackLink = false;
    bool mRepeat = false;
    bool mCutRepeat = false;
    bool mShowPath = false;
    bool mShowLineOfSight = false;
    uCoord* mpParent = nullptr;
    s32 mParentNo = -1;

private:
    // The frame count of cut `cut` when it can be played (0 otherwise:
    // no list, out of range, missing, or no frames at all).
    u32 playableFrames(u32 cut) const;
    rCameraList* getResourceObject() const { return mpCameraList; }
    void setResourceObject(rCameraList* list) { setResource(list); }

    rCameraList* mpCameraList = nullptr;
    s32 mLoadedCut = -1;
};
