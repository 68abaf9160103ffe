#include "prog/system/utility/tiny_timer.h"

#include "engine/app/sMain.h"
#include "engine/core/KzFatalError.h"
#include "engine/unit/cUnit.h"

namespace {
constexpr const char* kFile = "tiny_timer";
}

void tiny_timer::set(f32 time, bool active) {
    KZ_ASSERT_AT(kFile, 40, time >= 0.0f, "time >= 0.0f && \"set time is illegal\"");
    mTotal = mRemaining = time;
    mFlags = active ? u32(ACTIVE) : 0u;
}

bool tiny_timer::update(f32 time) {
    KZ_ASSERT_AT(kFile, 52, time >= 0.0f, "time >= 0.0f && \"update time is illegal\"");
    if (!(mFlags & ACTIVE)) return true;
    if (mFlags & FINISHED) return true;
    if (mFlags & PAUSED) return false;
    mRemaining -= time;
    if (mRemaining > 0.0f) return false;
    mRemaining = 0.0f;
    mFlags |= FINISHED;
    return true;
}

f32 tiny_timer::getRate() const {
    if (mTotal <= 0.0f) return 1.0f;
    const f32 x = mRemaining / mTotal;
    if (x > 1.0f) return 0.0f;
    return 1.0f - (x > 0.0f ? x : 0.0f);
}

namespace {

f32 mainDelta() {
    const sMain* main = sMain::getInstance();
    return main ? main->mDeltaTime : 1.0f;
}

f32 mainFps() {
    const sMain* main = sMain::getInstance();
    return main && main->mFps > 0.0f ? main->mFps : 60.0f;
}

}  // namespace

bool cGameTimer::update() { return tiny_timer::update(mainDelta()); }

bool cGameTimer::updateSeconds() { return tiny_timer::update(mainDelta() / mainFps()); }

bool cGameTimer::updateSecondsFor(const cUnit* unit) {
    return tiny_timer::update((unit ? unit->mDeltaTime : mainDelta()) / mainFps());
}
