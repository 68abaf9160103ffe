#include "prog/game/camera/uSurveyInterrupter.h"

#include <atomic>

#include "engine/scene/uFreeCamera.h"
#include "prog/game/camera/sGameCamera.h"

KZ_DTI_DEFINE(uSurveyInterrupter, cUnit, 0, 0);

uSurveyInterrupter* uSurveyInterrupter::spInstance = nullptr;

namespace {
std::atomic<uSurveyInterrupter::ControlTypeQuery> sSurveyControlType{nullptr};
}  // namespace

void uSurveyInterrupter::setControlTypeQuery(ControlTypeQuery query) { sSurveyControlType.store(query); }

uSurveyInterrupter::uSurveyInterrupter() { spInstance = this; }

uSurveyInterrupter::~uSurveyInterrupter() {
    if (spInstance == this) spInstance = nullptr;
}

void uSurveyInterrupter::move() {
    const sGameCamera* system = sGameCamera::getInstance();
    if (system && (system->mFlag & sGameCamera::FLAG_SURVEY_WATCH_OFF)) {
        mFlag &= ~FLAG_PUSHED;
        return;
    }
    // Layouts whose right stick steers something else are left alone.
    u32 type = 0;
    const ControlTypeQuery query = sSurveyControlType.load();
    if (query && query(&type) && (type == 0 || type == 5 || type == 6)) return;
    uFreeCamera::PadState pad;
    const uFreeCamera::PadReader reader = uFreeCamera::getPadReader();
    if (!reader || !reader(0, &pad)) return;
    const f32 x = static_cast<f32>(pad.rx), y = static_cast<f32>(pad.ry);
    if (x * x + y * y >= 268402688.0f) {
        mFlag |= FLAG_PUSHED;
    } else {
        mFlag &= ~FLAG_PUSHED;
    }
}

u32 uSurveyInterrupter::consume() {
    mSurvey = -1.0f;
    if (!(mFlag & FLAG_KEEP)) mFlag &= ~FLAG_PUSHED;
    return mFlag >> 4;
}
