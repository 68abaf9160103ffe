#include "prog/game/camera/cMotionBlendProc.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "engine/core/KzPropertyList.h"
#include "engine/scene/CameraMath.h"
#include "engine/scene/rCameraList.h"
#include "engine/unit/uCoord.h"
#include "prog/game/camera/cMotionCamera.h"
#include "prog/game/camera/sGameCamera.h"
#include "prog/game/camera/uCameraManage.h"

KZ_DTI_DEFINE(cMotionBlendProc, cCameraProc, 0, 0);
KZ_DTI_DEFINE(cSlopeProc, cCameraProc, 0, 0);

namespace {

struct BlendDistancePair {
    s32 motion;
    f32 distance;
};
constexpr BlendDistancePair kBlendGroup1[11][3] = {
    {{-1, 2500}, {1, 1200}, {2, 0}}, {{-1, 2500}, {1, 1200}, {2, 0}}, {{-1, 1200}, {1, 700}, {2, 0}},
    {{-1, 1200}, {0, 700}, {1, 0}},  {{2, 0}, {0, 0}, {0, 0}},         {{0, 2500}, {1, 700}, {2, 0}},
    {{1, 0}, {0, 0}, {0, 0}},        {{1, 0}, {0, 0}, {0, 0}},         {{1, 0}, {0, 0}, {0, 0}},
    {{1, 0}, {0, 0}, {0, 0}},        {{0, 0}, {0, 0}, {0, 0}},
};
constexpr BlendDistancePair kBlendGroup5[3][3] = {
    {{1, 0}, {0, 0}, {0, 0}}, {{0, 0}, {0, 0}, {0, 0}}, {{4, 0}, {0, 0}, {0, 0}}};

std::atomic<cSlopeProc::GroundQuery> sSlopeGroundQuery{nullptr};
std::atomic<cSlopeProc::OperationQuery> sSlopeOperationQuery{nullptr};

KzVector3 blendTransform(const KzVector3& v, const KzMatrix& m, f32 w) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0] + w * m.m[3][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1] + w * m.m[3][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2] + w * m.m[3][2], 0.0f};
}

}  // namespace

// ---- cMotionBlendProc -------------------------------------------------------------------

cMotionBlendProc::cMotionBlendProc(uCameraManage* owner, s32 variant)
    : cCameraProc(ID_MOTION_BLEND + variant, owner), mPlayingSlot(variant) {
    mPlayer.mCut = 0xFFFFFFFFu;
}

cMotionBlendProc::~cMotionBlendProc() {
    mPlayer.setResource(nullptr);
    for (rCameraList*& slot : mpSlot) {
        if (slot) slot->release();
        slot = nullptr;
    }
}

void cMotionBlendProc::setCameraNo(s32 no) {
    mCameraNo = no;
    mPlayer.mCut = static_cast<u32>(no);
}

void cMotionBlendProc::setMotion(u32 slot, rCameraList* list) {
    if (slot >= 2) return;
    if (list) list->addRef();
    if (mpSlot[slot]) mpSlot[slot]->release();
    mpSlot[slot] = list;
}

bool cMotionBlendProc::isMotionEnd() const {
    const rCameraList* list = mPlayer.getResource();
    if (!list || !list->getEntry(mPlayer.mCut)) return false;
    return mPlayer.mFrame >= static_cast<f32>(list->getFrameCount(mPlayer.mCut)) - 1.0f;
}

bool cMotionBlendProc::startSlot(u32 slot, s32 motion, f32 startFrame, f32 speed) {
    if (slot >= 2) return false;
    mPlayingSlot = static_cast<s32>(slot);
    setCameraNo(motion);
    if (sGameCamera* system = sGameCamera::getInstance()) {
        system->playCameraMotion(&mPlayer, mpSlot[slot]);
    } else if (mpSlot[slot]) {
        mPlayer.setResource(mpSlot[slot]);
    }
    mPlayer.mFrame = startFrame;
    mPlayer.mSpeed = speed;
    return true;
}

void cMotionBlendProc::play(u32 slot, s32 motion, f32 startFrame, f32 speed) {
    if (slot == 0 && mPlayingSlot != 0 && !isMotionEnd()) return;
    startSlot(slot, motion, startFrame, speed);
}

void cMotionBlendProc::setMotionAndPlay(u32 slot, rCameraList* list, s32 motion, f32 startFrame, f32 speed) {
    setMotion(slot, list);
    play(slot, motion, startFrame, speed);
}

s32 cMotionBlendProc::pickByDistance(u32 id, f32 distanceSq) {
    const u32 group = (id >> 12) & 0xF;
    const u32 entry = id & 0xFFF;
    const BlendDistancePair* pairs = nullptr;
    if (group == 1 && entry < 11) pairs = kBlendGroup1[entry];
    if (group == 5 && entry < 3) pairs = kBlendGroup5[entry];
    if (!pairs) return -1;
    for (u32 i = 0; i < 3; ++i) {
        if (distanceSq >= pairs[i].distance * pairs[i].distance) return pairs[i].motion;
    }
    return -1;
}

void cMotionBlendProc::playByDistance(u32 id, const KzVector3& point) {
    const KzVector3 eye = mpOwner ? mpOwner->mWorkPos : KzVector3{0.0f, 0.0f, 0.0f, 0.0f};
    const s32 motion = pickByDistance(id, (point - eye).lengthSq());
    if (mPlayingSlot != 0 && !isMotionEnd()) return;
    startSlot(0, motion, 0.0f, 1.0f);
}

void cMotionBlendProc::prepare() {
    cCameraBase::prepare();
    if (!mpOwner) return;
    mOutDepthRange = mpOwner->mWorkDepthRange;
    mOutDepthLevel = mpOwner->mWorkDepthLevel;
    mOutDepthBias = mpOwner->mWorkDepthBias;
}

bool cMotionBlendProc::update(f32 seconds) {
    if (!mpOwner) return false;
    uCameraManage& m = *mpOwner;
    const f32 rate = uCameraManage::getFrameRate();
    if (const cCameraBase* current = m.getCurrentCamera()) {
        const f32 dt = m.mDeltaTime / rate;
        const s32 kind = current->mCameraID & 0xFF;
        const f32 rateA = kind == ID_FPS || kind == ID_SCOPE ? -2.0f : 2.0f;
        f32 rateB = 16.0f;
        if (kind == ID_MOTION && m.getTarget() && m.getTarget()->getDTI() == &uCoord::DTI &&
            current->isKindOf(&cMotionCamera::DTI) && static_cast<const cMotionCamera*>(current)->mEventBlendFlag == 1)
            rateB = -16.0f;
        mWeightA = std::clamp(mWeightA + dt * rateA, 0.7f, 1.0f);
        mWeightB = std::clamp(mWeightB + dt * rateB, 0.0f, 1.0f);
    }
    const rCameraList* list = mPlayer.getResource();
    const bool playing = list && list->getEntry(mPlayer.mCut) && (!isMotionEnd() || mHold);
    if (!playing) {
        if ((mCameraID & 0xFF) == 5) mPlayingSlot = 0;
        return false;
    }
    mPlayer.mDeltaTime = rate * seconds;
    mPlayer.move();

    KzVector3 p = m.mWorkPos, t = m.mWorkTarget;
    const f32 rollIn = calcViewRoll(p, t, m.mWorkUp);
    const f32 distance = (t - p).length();
    const KzMatrix toLocal = CameraMath::inverse(mFollowMatrix);
    p = blendTransform(p, toLocal, 1.0f);
    t = blendTransform(t, toLocal, 1.0f);
    KzVector3 up;
    if (!calcUpFromRoll(p, t, rollIn, &up)) return false;
    const KzVector3 forward = CameraMath::normalizeOrKeep(t - p);
    const KzVector3 side = CameraMath::normalizeOrKeep(up.cross(forward));
    const KzVector3 upOrtho = CameraMath::normalizeOrKeep(forward.cross(side));
    KzMatrix basis = KzMatrix::identity();
    const KzVector3 rows[3] = {side, upOrtho, forward};
    for (int r = 0; r < 3; ++r) {
        basis.m[r][0] = rows[r].x;
        basis.m[r][1] = rows[r].y;
        basis.m[r][2] = rows[r].z;
    }
    const KzMatrix fromWorld = CameraMath::inverse(basis);
    KzVector3 relTarget = blendTransform(t - p, fromWorld, 0.0f);
    const f32 motionLength = (mPlayer.mTargetPos - mPlayer.mCameraPos).length();
    relTarget = CameraMath::normalizeOrKeep(relTarget) * motionLength;
    const f32 w = mWeightA * mWeightB;
    KzVector3 blendPos = mPlayer.mCameraPos * w;
    KzVector3 blendTarget = relTarget * (1.0f - w) + mPlayer.mTargetPos * w;
    blendPos = blendTransform(blendTransform(blendPos, basis, 0.0f) + p, mFollowMatrix, 1.0f);
    blendTarget = blendTransform(blendTransform(blendTarget, basis, 0.0f) + p, mFollowMatrix, 1.0f);
    KzVector3 outUp;
    if (!calcUpFromRoll(blendPos, blendTarget, rollIn, &outUp)) return false;
    mOutUp = outUp;
    rCameraList::Track fovTrack;
    f32 fovAtStart = mPlayer.mFov;
    if (list->getTrack(mPlayer.mCut, rCameraList::TRACK_FOV, &fovTrack) && fovTrack.width == 1)
        fovTrack.sample(0.0f, &fovAtStart);
    const f32 fovChange = mPlayer.mFov - fovAtStart;
    mOutFov = std::fabs(fovChange) > 1.1920929e-7f ? m.mWorkFov + fovChange : m.mWorkFov;
    mOutPos = blendPos;
    mOutTarget = blendPos + CameraMath::normalizeOrKeep(blendTarget - blendPos) * distance;
    return true;
}

// ---- cSlopeProc --------------------------------------------------------------------------

void cSlopeProc::setGroundQuery(GroundQuery query) { sSlopeGroundQuery.store(query); }

void cSlopeProc::setOperationQuery(OperationQuery query) { sSlopeOperationQuery.store(query); }

void cSlopeProc::createProperty(KzPropertyList* list) {
    cCameraProc::createProperty(list);
    using P = KzProperty;
    list->add(P::field("mElvRate", 0, this, &mElvRate));
    list->add(P::field("mDipRate", 0, this, &mDipRate));
    list->add(P::field("mLagRate", 0, this, &mLagRate));
    list->add(P::field("mIgnoreAngle", 0, this, &mIgnoreAngle));
    list->add(P::field("mRotX", 0x0001, this, &mRotX));
}

void cSlopeProc::prepare() {
    mPrevRotX = mRotX;
    if (!mpOwner) return;
    mpOwner->mBasePitch[0] = 0.0f;
    if (!mpOwner->isFlag(uCameraManage::FLAG_BASE_PITCH)) mpOwner->mBasePitch[1] = 0.0f;
    mOutDepthRange = mpOwner->mWorkDepthRange;
    mOutDepthLevel = mpOwner->mWorkDepthLevel;
    mOutDepthBias = mpOwner->mWorkDepthBias;
}

bool cSlopeProc::update(f32) {
    mRotX = 0.0f;
    if (!mpOwner || !mpOwner->isFlag(uCameraManage::FLAG_SLOPE)) return false;
    const uCoord* chara = mpOwner->getTarget();
    // Characters only: their class ids carry 0x8 in the top digit.
    if (!chara || ((chara->getDTI()->getID() >> 16) & 0xF000) != 0x8000) return false;
    KzVector3 n;
    const GroundQuery ground = sSlopeGroundQuery.load();
    if (ground && ground(chara, &n) && n.x * n.x + n.z * n.z > 1.1920929e-7f) {
        const KzMatrix& world = chara->getWorldMatrix();
        const KzVector3 fwd{world.m[2][0], 0.0f, world.m[2][2], 0.0f};
        if (fwd.lengthSq() > 1.1920929e-7f) {
            const f32 slope = std::acos(std::clamp(n.y, -1.0f, 1.0f));
            if (slope > mIgnoreAngle * 0.017453292f) {
                const KzVector3 flatN = CameraMath::normalizeOrKeep({n.x, 0.0f, n.z, 0.0f});
                const f32 r = CameraMath::normalizeOrKeep(fwd).dot(flatN) * slope;
                mRotX = r < 0.0f ? mElvRate * r : mDipRate * r;
            }
        }
    }
    mRotX = (1.0f - mLagRate) * mPrevRotX + mLagRate * mRotX;
    const OperationQuery operation = sSlopeOperationQuery.load();
    const u32 type = operation ? operation() : 0;
    if (type == 0 || type == 3) {
        mpOwner->mBasePitch[0] = mRotX;
    } else {
        mRotX = 0.0f;
    }
    if (mpOwner->isFlag(uCameraManage::FLAG_BASE_PITCH)) mpOwner->mBasePitch[1] = mRotX;
    return false;
}
