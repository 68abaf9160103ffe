#pragma once
// cTPSCamera: the game's default camera. It sits behind and beside the
// followed player and looks past its shoulder; its frame is built in the
// player's own frame from the base settings ("tcm"), the stage's offsets
// ("tcp") chosen by mode and number, and carried into the world by the
// player's world matrix. The manager's pitch swings the eye about a pivot and
// blends field of view and distance between three key points; a look-at
// ("attention", "tca") turns the view towards a unit or a point.
#include "prog/game/camera/cCameraBase.h"
#include "prog/game/camera/rTPSCamera.h"

class uCoord;

class cTPSCamera : public cCameraBase {
    KZ_DTI_DECLARE(cTPSCamera)
public:
    explicit cTPSCamera(uCameraManage* owner = nullptr) : cCameraBase(ID_TPS, owner) {}
    ~cTPSCamera() override;

    void onEnter() override;
    void onLeave() override;
    void prepare() override;
    bool update(f32 seconds) override;
    rCameraBase* getResource() override { return mpTPSResource; }
    void setCameraNo(s32 no) override;
    rCameraBase::cInterp* getCurrentElement() override { return &mInterp; }
    f32 getFarPlane() override;
    f32 getNearPlane() override;
    f32 getDepthRange() override { return 0.0f; }
    f32 getDepthLevel() override { return 0.0f; }
    f32 getDepthBias() override { return 0.0f; }

    void setResource(rTPSCamera* resource);
    void setParam(rTPSCameraParam* param);
    void setAttention(rTPSCameraAttention* attention);

    s32 getMode() const { return mTempModeOn ? mTempMode : mMode; }
    void setMode(s32 mode, f32 blend);
    void setTempMode(s32 mode, f32 blend);
    void clearTempMode(f32 blend);
    void changeTempMode(s32 mode, f32 blend);
    void reloadInterp();

    void setAttentionUnit(uCoord* unit, const KzVector3& offset, f32 blendIn, f32 blendOut, s32 number, u32 flags);
    void setAttentionPoint(const KzVector3& point, f32 blendIn, f32 blendOut, s32 number, u32 flags);
    void clearAttention();
    // Ends a look-at whose unit died.
    void checkAttentionUnit();
    bool isAttentionActive() const { return (mAttentionOn && mAttentionEngaged) || mAttentionInterp; }
    bool getSurveyLimits(bool female, f32* up, f32* down);
    // The same for the followed player's sex.
    bool getSurveyLimits(f32* up, f32* down);
    f32 clampSurveyPitch(f32* pitch, f32 down, f32 up);
    f32 clampSurveyYaw(f32* yaw);

    // The survey view: the ladder states switch the survey mode (temporary
    // mode 24 for -1, yaw limited); the player's aim control resets the
    // survey or drops its pitch.
    void startSurveyMode(s32 mode, f32 blend);
    void endSurveyMode();
    void resetSurvey();
    void dropSurveyPitch();
    // The camera stick of the current player's pad ((0, 0) while pad input
    // is off) and its survey stick type (bit 0 inverts the pitch overflow,
    // bit 1 the yaw overflow). By default the game pad answers; a test may
    // install its own source (null restores the pad).
    struct SurveyStick {
        f32 x = 0.0f;
        f32 y = 0.0f;
        s32 stickType = 0;
    };
    using SurveyStickSource = bool (*)(SurveyStick* out);
    static void setSurveyStickSource(SurveyStickSource source);

    rTPSCamera::cElement* getBaseElement();
    rTPSCameraParam::cElement* getOffsetElement(s32 mode);
    rTPSCameraAttention::cElement* getAttentionElement();

    f32 mSurveyPitch = 0.0f;
    f32 mSurveyYaw = 0.0f;
    bool mSurveying = false;
    bool mYawLimited = false;
    s32 mMode = 0;
    bool mTempModeOn = false;
    s32 mTempMode = 0;
    bool mAttentionOn = false;
    bool mAttentionEngaged = false;
    bool mAttentionToUnit = false;
    bool mAttentionInterp = false;
    uCoord* mpAttentionUnit = nullptr;
    KzVector3 mAttentionOffset{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mAttentionPoint{0.0f, 0.0f, 0.0f, 0.0f};
    s32 mAttentionNo = 0;
    f32 mAttentionBlendIn = 0.0f;
    f32 mAttentionBlendOut = 0.0f;
    KzVector3 mAttentionTrans{0.0f, 0.0f, 0.0f, 0.0f};
    KzVector3 mAttentionTarget{0.0f, 0.0f, 0.0f, 0.0f};
    u32 mAttentionFlag = 0;
    rCameraBase::cInterp mInterp;

private:
    void computeAttention();
    void updateAttention();
    void computeAimAngles();
    // The right stick's look-around, decay of the kept angles and limits.
    void updateSurvey();
    void clearSurveyState();
    // Flags 20, 3 and 6 while this camera is current.
    void requestBlend();
    bool isCurrent() const;
    bool isFemale() const;
    // The signed turn from the followed character's facing to a point.
    f32 turnTo(const KzVector3& point) const;
    bool updateNormal();
    bool updateAttentionView();

    rTPSCamera* mpTPSResource = nullptr;
    rTPSCameraParam* mpParam = nullptr;
    rTPSCameraAttention* mpAttention = nullptr;
};
