#include "prog/system/utility/cInputRepeat.h"

#include <cmath>

#include "engine/app/sMain.h"
#include "engine/app/sMouse.h"

namespace {
cInputRepeat::MouseModeQuery gMouseModeQuery = nullptr;
constexpr f32 kStep = 240.0f;
}  // namespace

void cInputRepeat::setMouseModeQuery(MouseModeQuery query) { gMouseModeQuery = query; }

cInputRepeat::MouseModeQuery cInputRepeat::getMouseModeQuery() { return gMouseModeQuery; }

void cInputRepeat::update() {
    const bool mouseMode = gMouseModeQuery && gMouseModeQuery();
    const sMouse* mouse = sMouse::getInstance();
    const sMain* main = sMain::getInstance();
    update(mouseMode, mouse ? mouse->mState.wheel : 0, main ? main->mDeltaTime : 1.0f);
}

void cInputRepeat::update(bool mouseMode, s32 wheel, f32 deltaTime) {
    if (!mouseMode) {
        clearAll();
        return;
    }
    if (wheel != 0) {
        const bool up = wheel > 0;
        if ((up && mValue < 0.0f) || (!up && mValue > 0.0f)) clearAll();
        mValue += static_cast<f32>(wheel);
        mTimer = 0.0f;
        if (up) {
            if (mValue > mLimit) mValue = mLimit;
        } else if (mValue < -mLimit) {
            mValue = -mLimit;
        }
    } else {
        mTimer += deltaTime;
        const u32 steps = static_cast<u32>(getHoldSteps());
        f32 interval = mStages[0].interval;
        for (const Stage& stage : mStages) {
            if (stage.steps <= steps) interval = stage.interval;
        }
        if (mTimer >= deltaTime * interval) {
            mTimer = 0.0f;
            const f32 step = deltaTime * kStep;
            if (mValue > 0.0f) {
                mValue = mValue > step ? mValue - step : 0.0f;
            } else if (mValue < 0.0f) {
                mValue = mValue < -step ? mValue + step : 0.0f;
            }
        }
    }
    mFlags = mValue > 0.0f ? u32(REPEAT_UP) : mValue < 0.0f ? u32(REPEAT_DOWN) : 0u;
}

s32 cInputRepeat::getHoldSteps() const { return static_cast<s32>(std::fabs(mValue) * (1.0f / kStep)); }
