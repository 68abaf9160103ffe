#pragma once
// sVibration: plays vibration lists of rVibration resources. Up to eight
// requests run at once; every frame move() mixes them into two outputs:
// motor levels (0..1) for two pads, which the pad system turns into motor
// speeds, and eye and target offsets for eight camera viewports. Only the
// requests of the highest priority present are heard (pad and camera parts
// rank separately); levels of equal priority combine by maximum, camera
// offsets by sum.
//
//   s32 id = sVibration::getInstance()->request(list, priority, padMask | cameraMask << 16, nullptr);
//   ...
//   sVibration::getInstance()->stop(id);
//
// A request may be weakened by distance: its source sits at a fixed
// position and the listener of each pad or viewport is the camera of a
// viewport (the origin while there is no camera).
#include "engine/system/cSystem.h"
#include "engine/core/KzMatrix.h"
#include "engine/core/KzVector3.h"

class rVibration;

class sVibration : public cSystem {
    KZ_DTI_DECLARE(sVibration)
public:
    static constexpr u32 SLOT_NUM = 8;
    static constexpr u32 PAD_NUM = 2;
    static constexpr u32 CAMERA_NUM = 8;

    // Request kinds of the tool ("Request" event).
    enum : u32 { REQ_PLAIN = 0, REQ_POSITION = 1, REQ_UNIT = 2 };

    // Active outputs of a slot (0 = free slot).
    enum : u8 { ACTIVE_PAD = 0x1, ACTIVE_CAMERA = 0x2 };
    // Listener mode (low 4 bits of the modes) and source mode (high 4 bits).
    enum : u8 { LISTENER_NONE = 0, LISTENER_CAMERA = 1, SOURCE_POSITION = 2, SOURCE_UNIT = 3 };
    // Parts of the state word: 1 running, 2 done.
    enum : u32 {
        PART_RUNNING = 1,
        PART_DONE = 2,
        SHIFT_LOW = 0,
        SHIFT_HIGH = 4,
        SHIFT_CAMERA = 8,
        STATE_FADING = 0x1000,
    };

    struct Slot {
        rVibration* mpResource;
        u32 mListNo;
        u32 mPriority;
        s32 mId;
        u8 mPadMask;
        u8 mCameraMask;
        u8 mActive;
        u8 mModes;
        u32 mElapsed;
        // Fade counters are 32 bits: a fade of a minute or more must not wrap.
        u32 mFadeLength;
        u32 mFadeElapsed;
        u32 mState;
        f32 mPadWeight[PAD_NUM];
        f32 mCameraWeight[CAMERA_NUM];
        f32 mLowLevel;
        f32 mHighLevel;
        f32 mTargetRatio;
        KzVector3 mShake;
        KzVector3 mSourcePos;
    };

    struct PadOutput {
        bool mActive;
        f32 mLow;
        f32 mHigh;
    };

    struct CameraOutput {
        bool mActive;
        KzVector3 mEyeOffset;
        KzVector3 mTargetOffset;
    };

    sVibration();
    ~sVibration() override;

    // The vibration system alive now, or null.
    static sVibration* getInstance();

    void createProperty(KzPropertyList* list) override;
    void cleanup() override;
    void move() override;
    // Slot 9: the view matrix of a camera with camera output `index` applied.
    // The camera's view matrix and its positions are passed in; the offsets
    // are taken in the camera's own axes.
    virtual KzMatrix* getVibratedViewMatrix(KzMatrix* out, u32 index, const KzMatrix& view,
                                            const KzVector3& cameraPos, const KzVector3& targetPos,
                                            const KzVector3& cameraUp);
    // Slots 10 and 11: masks used when a caller gives none.
    virtual u32 getDefaultPadMask();
    virtual u32 getDefaultCameraMask();
    // Slot 12: the frame clock in milliseconds (the main object's timer).
    virtual u64 getTime();

    // Starts list `list` of the resource (null: the default resource). masks:
    // bits 0-7 pads, bits 16-23 camera viewports. Answers the request id, or
    // -1 when nothing plays (no resource, unknown or empty list, eight
    // requests playing).
    s32 request(u32 list, u32 priority, u32 masks, rVibration* resource);
    // The same with the source at a fixed position, weakened by distance.
    s32 requestAtPosition(u32 list, u32 priority, const KzVector3& position, u32 masks, rVibration* resource);
    void stop(s32 id);
    void stopAll();
    // Fades every playing request out over the time and ends it.
    void finishAll(f32 seconds);
    // Makes the resource the default one, taking over the caller's reference.
    void setVibration(rVibration* resource);
    rVibration* getVibration() const { return mpVibration; }

    // Pad outputs of this frame.
    u32 getPadLowMotor(u32 pad, u32 floor) const;
    u32 getPadHighMotor(u32 pad, u32 floor) const;
    bool isPadActive(u32 pad) const;
    const PadOutput& getPadOutput(u32 pad) const { return mPadOutput[pad < PAD_NUM ? pad : 0]; }
    const CameraOutput& getCameraOutput(u32 index) const { return mCameraOutput[index < CAMERA_NUM ? index : 0]; }
    const Slot& getSlot(u32 index) const { return mSlot[index < SLOT_NUM ? index : 0]; }

    u32 getPadViewportNo(u32 index) const { return mPadViewportNo[index < PAD_NUM ? index : 0]; }
    void setPadViewportNo(u32 value, u32 index);
    u32 padNumOf() const { return PAD_NUM; }
    u32 getPadVibrationNum() const;
    u32 getCameraVibrationNum() const;
    void setVibrationNum(u32) {}
    u32 getDeltaTime() const { return mDeltaTime; }

    // Tool events.
    void onRequest();
    void onStop() { stopAll(); }
    void onFinish() { finishAll(mVibFinishTime); }

    bool mPadVibrationEnable = true;
    bool mCameraVibrationEnable = true;
    f32 mDeltaTimeScale = 1.0f;
    // Tool request parameters.
    u32 mVibReqType = REQ_PLAIN;
    u32 mVibPad = 1;
    u32 mVibCamera = 1;
    u32 mVibListNo = 0;
    u32 mVibPriority = 0;
    KzVector3 mVibPos{0.0f, 0.0f, 0.0f};
    s32 mVibUnitParentNo = -1;
    f32 mVibFinishTime = 1.0f;

private:
    s32 startRequest(u32 list, u32 priority, u32 masks, rVibration* resource, const KzVector3* position);
    // One frame of a playing slot; false when it ended.
    bool updateSlot(Slot& slot, u32 delta);
    void updateRamp(Slot& slot, f32 scale);
    void updateShake(Slot& slot, f32 scale);
    void refreshWeights(Slot& slot);
    void freeSlot(Slot& slot);
    void clearOutputs();
    // The listener position of a viewport: its camera's position, the origin
    // while there is none.
    KzVector3 listenerPosition(u32 viewport) const;

    u32 mPadViewportNo[PAD_NUM] = {0, 0};
    rVibration* mpVibration = nullptr;
    s32 mVibrationId = 0;
    Slot mSlot[SLOT_NUM];
    u64 mLastTime = 0;
    u32 mDeltaTime = 0;
    PadOutput mPadOutput[PAD_NUM];
    CameraOutput mCameraOutput[CAMERA_NUM];
};
