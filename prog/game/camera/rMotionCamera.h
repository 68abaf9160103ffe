#pragma once
// rMotionCamera: the interpolation settings ("mcm", dense form) the motion
// camera blends into and out of its cuts with, numbered by the cut header.
#include "prog/game/camera/rCameraBase.h"

class rMotionCamera : public rCameraBase {
    KZ_DTI_DECLARE(rMotionCamera)
public:
    static constexpr u32 TAG = 0x004D434D;  // "MCM\0"
    rMotionCamera() { mMagic = TAG; }
    const char* getExtension() override { return "mcm"; }
    void createFileProperty(KzPropertyList* list) override;
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override { return saveDense(stream); }
    void unload() override;
};
