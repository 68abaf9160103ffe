#pragma once
// rTurretCamera: a turret's camera setting ("trc", 36 bytes): u32 "@TRC",
// u32 version 257, the eye in the turret joint's frame (3 f32), pitch, yaw
// and roll in radians (3 f32) and the field of view in degrees (f32).
#include "prog/game/camera/rCameraBase.h"

class rTurretCamera : public rCameraBase {
    KZ_DTI_DECLARE(rTurretCamera)
public:
    static constexpr u32 TAG = 0x43525440;
    static constexpr u32 VERSION = 257;
    rTurretCamera() { clear(); }
    void createFileProperty(KzPropertyList* list) override;
    const char* getExtension() override { return "trc"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void clear();
    u32 getElementCount() override { return 0; }
    cInterp* getElement(s32) override { return nullptr; }

    u32 mVersion = VERSION;
    KzVector3 mPos{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mRot{0.0f, 0.0f, 0.0f, 0.0f};
    f32 mFov = 40.0f;
};
