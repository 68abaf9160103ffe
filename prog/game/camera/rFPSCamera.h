#pragma once
// rFPSCamera: the first-person camera's settings ("fcm", sparse form), one
// element per camera number: field of view, the eye in the player's frame,
// the view's rotation and the model parts the view switches on.
#include "prog/game/camera/rCameraBase.h"

class rFPSCamera : public rCameraBase {
    KZ_DTI_DECLARE(rFPSCamera)
public:
    static constexpr u32 TAG = 0x004D4346;  // "FCM\0"
    class cElement : public cInterp {
        KZ_DTI_DECLARE(cElement)
    public:
        cElement() { mPartsSetting.mFlags = 0x10; }
        void createProperty(KzPropertyList* list) override;
        bool read(CameraFileReader& in) override;
        bool write(KzBufferedWriter& out) override;
        f32 mFov = 37.5f;
        KzVector3 mPos{-10.0f, 5.0f, 0.0f, 0.0f};
        KzVector3 mRotate{0.0f, 0.0f, 0.0f, 0.0f};
        cPartsSetting mPartsSetting;
    };

    rFPSCamera() { mMagic = TAG; }
    const char* getExtension() override { return "fcm"; }
    void createFileProperty(KzPropertyList* list) override;
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override { return saveSparse(stream, &mDefault); }
    void unload() override;
    // The element of a number, the default one for an empty slot, null when
    // the number (taken as unsigned) is not below the slot count.
    cElement* getElementOrDefault(s32 number);

private:
    cElement mDefault;
};
