#pragma once
// rScopeCamera: the scope camera's settings ("scm"): a zoom speed and one
// element per scope setting (pull-back, offset, peek, zoom range).
//
// File: u32 "SCM\0", f32 zoom speed, u32 count N, N elements.
#include "prog/game/camera/rCameraBase.h"

class rScopeCamera : public rCameraBase {
    KZ_DTI_DECLARE(rScopeCamera)
public:
    static constexpr u32 TAG = 0x004D4353;  // "SCM\0"
    class cElement : public cInterp {
        KZ_DTI_DECLARE(cElement)
    public:
        static constexpr u32 SIZE = BODY_SIZE + 8 + 16 + 16;
        void createProperty(KzPropertyList* list) override;
        bool read(CameraFileReader& in) override;
        bool write(KzBufferedWriter& out) override;
        f32 mLookLength = 10.0f;
        f32 mLookMargin = 5.0f;
        KzVector3 mOffset{0.0f, 0.0f, 0.0f, 0.0f};
        f32 mPeekSec = 0.0f;
        f32 mPeekLength = 0.0f;
        f32 mZoomMin = 33.0f;
        f32 mZoomMax = 3.0f;
    };

    rScopeCamera() { mMagic = TAG; }
    const char* getExtension() override { return "scm"; }
    void createFileProperty(KzPropertyList* list) override;
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;

    f32 mZoomSpeed = 0.0f;
};
