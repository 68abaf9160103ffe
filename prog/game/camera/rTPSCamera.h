#pragma once
// The third-person camera's settings: the base settings per camera number
// ("tcm"), the look-at settings ("tca") and the per-stage offsets chosen by
// mode, number and the player's sex ("tcp"). Vectors in these files are 16
// bytes, the fourth float kept as read.
#include "prog/game/camera/rCameraBase.h"

class rTPSCamera : public rCameraBase {
    KZ_DTI_DECLARE(rTPSCamera)
public:
    static constexpr u32 TAG = 0x004D4354;  // "TCM\0"
    class cElement : public cInterp {
        KZ_DTI_DECLARE(cElement)
    public:
        void createProperty(KzPropertyList* list) override;
        bool read(CameraFileReader& in) override;
        bool write(KzBufferedWriter& out) override;
        KzVector3 mRotatePos{0.0f, 90.0f, 0.0f, 0.0f};
        KzVector3 mTransPos{-40.0f, 180.0f, 0.0f, 0.0f};
        KzVector3 mFront{0.0f, 0.0f, 1.0f, 0.0f};
        f32 mFovElv = 45.0f;
        f32 mPitchMin = -60.0f;
        f32 mDistanceElv = 0.0f;
        f32 mFovNtrl = 42.5f;
        f32 mPitchNtrl = 0.0f;
        f32 mDistanceNtrl = 0.0f;
        f32 mFovDip = 45.0f;
        f32 mPitchMax = 60.0f;
        f32 mDistanceDip = 0.0f;
        f32 mSurveyAngleLeft = 60.0f;
        f32 mSurveyAngleRight = 60.0f;
        f32 mSurveyAngleUp = 30.0f;
        f32 mSurveyAngleDown = 30.0f;
    };

    rTPSCamera();
    ~rTPSCamera() override;
    const char* getExtension() override { return "tcm"; }
    void createFileProperty(KzPropertyList* list) override;
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;
    // Null when number is not below the slot count; the default element for
    // an empty slot.
    cElement* getElementOrDefault(u32 number);

private:
    cElement mDefault;
};

class rTPSCameraAttention : public rCameraBase {
    KZ_DTI_DECLARE(rTPSCameraAttention)
public:
    static constexpr u32 TAG = 0x00414354;  // "TCA\0"
    class cElement : public cInterp {
        KZ_DTI_DECLARE(cElement)
    public:
        static constexpr u32 SIZE = BODY_SIZE + 16 + 4 * 4;
        void createProperty(KzPropertyList* list) override;
        bool read(CameraFileReader& in) override;
        bool write(KzBufferedWriter& out) override;
        KzVector3 mTransPos{0.0f, 0.0f, 0.0f, 0.0f};
        f32 mFov = 0.0f;
        f32 mDistance = 0.0f;
        f32 mAngle = 30.0f;
        f32 mLowesRange = 100.0f;
    };

    rTPSCameraAttention();
    const char* getExtension() override { return "tca"; }
    void createFileProperty(KzPropertyList* list) override;
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;
};

class rTPSCameraParam : public rCameraBase {
    KZ_DTI_DECLARE(rTPSCameraParam)
public:
    static constexpr u32 TAG = 0x00504354;  // "TCP\0"
    // The offsets; no interpolation part of its own in the file.
    class cElement : public cInterp {
        KZ_DTI_DECLARE(cElement)
    public:
        static constexpr u32 SIZE = 4 + 16 + 16 + 21 * 4;
        void createProperty(KzPropertyList* list) override;
        bool read(CameraFileReader& in) override;
        bool write(KzBufferedWriter& out) override;
        u32 mID = 0;
        KzVector3 mTransPos{0.0f, 0.0f, 0.0f, 0.0f};
        KzVector3 mRotatePos{0.0f, 0.0f, 0.0f, 0.0f};
        // mFovElv, mPitchMin, mDistanceElv, mFovNtrl, neutral pitch,
        // mDistanceNtrl, mFovDip, mPitchMax, mDistanceDip, mPitch, mYaw,
        // mAimOffset, the four survey angles, mFarPlane, mNearPlane,
        // mDepthRange, mDepthLevel, mDepthBias.
        f32 mValue[21] = {};
    };
    struct cIndex {
        u8 mCommonIndex = 0;
        u8 mMaleIndex = 0;
        bool mMaleUseFlag = false;
    };
    struct cGroup {
        std::vector<cIndex> mEntries;
    };

    const char* getExtension() override { return "tcp"; }
    bool load(KzStream* stream) override;
    bool save(KzStream* stream) override;
    void unload() override;
    // The offsets for a TPS mode and camera number; female 0 male, 1 female.
    cElement* getParam(s32 mode, u32 number, u32 female);
    u32 getGroupCount() const { return static_cast<u32>(mGroups.size()); }

private:
    std::vector<cGroup> mGroups;
};
