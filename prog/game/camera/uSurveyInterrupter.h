#pragma once
// uSurveyInterrupter: watches the right stick and tells the third-person
// camera when the player takes the view over (bit 3 of its flag word). At
// most one exists.
#include "engine/unit/cUnit.h"

class uSurveyInterrupter : public cUnit {
    KZ_DTI_DECLARE(uSurveyInterrupter)
public:
    enum : u32 { FLAG_PUSHED = 1u << 3, FLAG_KEEP = 1u << 4 };
    // The current player's pad control type; the pad system installs it
    // (without it no layout is left alone).
    using ControlTypeQuery = bool (*)(u32* type);
    static void setControlTypeQuery(ControlTypeQuery query);

    uSurveyInterrupter();
    ~uSurveyInterrupter() override;
    static uSurveyInterrupter* getInstance() { return spInstance; }

    void move() override;
    void shiftPosition(const KzVector3*, u32) override {}
    // The survey value to -1, bit 3 cleared unless bit 4 holds it; the flag
    // word shifted right by 4.
    u32 consume();

    u32 mFlag = 1u << 2;
    f32 mSurvey = 0.0f;
    // Survey input beyond the camera's limits (yaw, pitch).
    f32 mOverflowAngle[2] = {0.0f, 0.0f};

private:
    static uSurveyInterrupter* spInstance;
};
