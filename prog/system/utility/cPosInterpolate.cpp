#include "prog/system/utility/cPosInterpolate.h"

#include "prog/system/utility/angle.h"

void cPosInterpolate::set(const KzVector3& startPos, f32 startAngle, const KzVector3& endPos, f32 endAngle,
                          f32 time, bool keepHeight) {
    mStartPos = startPos;
    mStartAngle = startAngle;
    mEndPos = endPos;
    mEndAngle = endAngle;
    mTimer.set(time, true);
    if (keepHeight) mEndPos.y = mStartPos.y;
}

bool cPosInterpolate::update(f32 dt, KzVector3* pos, f32* angle) {
    const bool finished = mTimer.tiny_timer::update(dt);
    const f32 r = mTimer.getRate();
    if (pos) {
        if (r <= 0.0f) {
            *pos = mStartPos;
        } else if (r >= 1.0f) {
            *pos = mEndPos;
        } else {
            *pos = mStartPos + (mEndPos - mStartPos) * r;
        }
    }
    if (angle) {
        f32 a;
        if (r <= 0.0f) {
            a = mStartAngle;
        } else if (r >= 1.0f) {
            a = mEndAngle;
        } else {
            a = mStartAngle + subAngle(mEndAngle, mStartAngle) * r;
        }
        *angle = normalizeAngle(a);
    }
    return finished;
}
