#include "prog/game/chara/cNeckControl.h"

#include <algorithm>
#include <cmath>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "prog/game/chara/CharaJointMath.h"
#include "prog/system/utility/angle.h"

KZ_DTI_DEFINE(cNeckControl, uModel::Constraint, 0, 0);
KZ_DTI_DEFINE_NAMED(cNeckControl::NeckControlInfo, "cNeckControl::NeckControlInfo", KzObject, 0, 0, true);
KZ_DTI_DEFINE(cNeckControlOne, uModel::Constraint, 0, 0);

namespace {
constexpr f32 kNeckPi = 3.1415927f;
constexpr f32 kNeckOneDegree = 0.017453292f;
constexpr f32 kNeckRadToDeg = 57.295776f;
constexpr f32 kNeckFrameRate = 30.0f;

KzVector3 neckRow(const KzMatrix& m, u32 r) { return KzVector3(m.m[r][0], m.m[r][1], m.m[r][2], 0.0f); }
f32 neckDot(const KzVector3& a, const KzVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
KzVector3 neckCross(const KzVector3& a, const KzVector3& b) {
    return KzVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
KzVector3 neckUnit(const KzVector3& v) {
    const f32 l = std::sqrt(neckDot(v, v));
    return l > 0.0f ? v * (1.0f / l) : v;
}
// The angle about `axis` from `from` to `to`, both seen in the plane across the axis.
f32 neckSignedAngle(const KzVector3& axisIn, const KzVector3& from, const KzVector3& to) {
    const KzVector3 axis = neckUnit(axisIn);
    const KzVector3 f = from - axis * neckDot(axis, from);
    const KzVector3 t = to - axis * neckDot(axis, to);
    return std::atan2(neckDot(axis, neckCross(f, t)), neckDot(f, t));
}
// A point of a frame: its position plus its axes times the local offset.
KzVector3 neckPointOf(const KzMatrix& m, const KzVector3& offset) {
    return neckRow(m, 3) + neckRow(m, 0) * offset.x + neckRow(m, 1) * offset.y + neckRow(m, 2) * offset.z;
}
bool neckIsIdentity(const KzMatrix& m) {
    const KzMatrix id = KzMatrix::identity();
    for (u32 r = 0; r < 4; ++r)
        for (u32 c = 0; c < 4; ++c)
            if (m.m[r][c] != id.m[r][c]) return false;
    return true;
}
// The joint's rotation turned about an axis through its position.
void neckTurn(KzMatrix& m, const KzVector3& axis, f32 angle) {
    const KzVector3 a = neckUnit(axis);
    nCharaJoint::turnAxes(m, nCharaJoint::axisRotation(a.x, a.y, a.z, angle));
}
}  // namespace

f32 cNeckEase::advance(f32 dt) {
    time = std::min(time + dt, duration);
    const f32 t = duration > 0.0f ? time / duration : 1.0f;
    return from + (to - from) * 0.5f * (std::cos((t + 1.0f) * kNeckPi) + 1.0f);
}

// ---- the chain controller ----

void cNeckControl::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    uModel::Constraint::createProperty(list);
    list->add(P::objectField("\x83\x49\x81\x5B\x83\x69\x81\x5B", P::ATTR_NOSAVE, this, &mpOwner, &uModel::DTI));  // オーナー
    list->add(P::field("\x83\x41\x83\x4E\x83\x65\x83\x42\x83\x75", 0, this, &mActive));  // アクティブ
    list->add(P::accessorArray<P::TYPE_CLASSREF, &cNeckControl::getRecordObject, nullptr, &cNeckControl::getRecordCount,
                               nullptr>("\x8E\xF1\x90\xA7\x8C\xE4 \x83\x7B\x81\x5B\x83\x93", P::ATTR_NOSAVE, this));  // 首制御 ボーン
    list->add(P::accessor<P::TYPE_F32, &cNeckControl::getLimitUpDeg, &cNeckControl::resumLimits>("\x89\xF1\x93\x5D\x8A\x70\x93\x78\x8D\x87\x8C\x76 \x8F\xE3", P::ATTR_ACCESSOR, this));  // 回転角度合計 上
    list->add(P::accessor<P::TYPE_F32, &cNeckControl::getLimitDownDeg, &cNeckControl::resumLimits>("\x89\xF1\x93\x5D\x8A\x70\x93\x78\x8D\x87\x8C\x76 \x89\xBA", P::ATTR_ACCESSOR, this));  // 回転角度合計 下
    list->add(P::accessor<P::TYPE_F32, &cNeckControl::getLimitLeftDeg, &cNeckControl::resumLimits>("\x89\xF1\x93\x5D\x8A\x70\x93\x78\x8D\x87\x8C\x76 \x8D\xB6", P::ATTR_ACCESSOR, this));  // 回転角度合計 左
    list->add(P::accessor<P::TYPE_F32, &cNeckControl::getLimitRightDeg, &cNeckControl::resumLimits>("\x89\xF1\x93\x5D\x8A\x70\x93\x78\x8D\x87\x8C\x76 \x89\x45", P::ATTR_ACCESSOR, this));  // 回転角度合計 右
    list->add(P::group("\x83\x5E\x81\x5B\x83\x51\x83\x62\x83\x67"));  // ターゲット
    list->add(P::accessor<P::TYPE_U32, &cNeckControl::getModeProperty, &cNeckControl::setMode>("\x83\x82\x81\x5B\x83\x68", P::ATTR_ACCESSOR, this));  // モード
    list->add(P::objectField("\x83\x82\x83\x66\x83\x8B", P::ATTR_NOSAVE, this, &mpTarget, &uModel::DTI));  // モデル
    list->add(P::field("\x83\x7B\x81\x5B\x83\x93\x94\xD4\x8D\x86", 0, this, &mTargetBone));  // ボーン番号
    list->add(P::field("\x83\x5E\x81\x5B\x83\x51\x83\x62\x83\x67\x8D\xC0\x95\x57", 0, this, &mTargetPos));  // ターゲット座標
    list->add(P::field("\x83\x49\x83\x74\x83\x5A\x83\x62\x83\x67", 0, this, &mOffset));  // オフセット
    list->add(P::groupEnd());
    list->add(P::field("\x95\xE2\x8A\xD4\x83\x58\x83\x65\x83\x62\x83\x76", 0, this, &mInterpStep));  // 補間ステップ
    list->add(P::field("\x83\x4B\x83\x93\x8C\xA9\x94\xE4\x97\xA6", 0, this, &mStareRatio));  // ガン見比率
    list->add(P::field("\x89\xF1\x93\x5D\x91\xAC\x93\x78", 0, this, &mTurnSpeed));  // 回転速度
    list->add(P::field("\x89\xF1\x93\x5D\x91\xAC\x93\x78 \x8F\xAC", 0, this, &mSmallTurn));  // 回転速度 小
    list->add(P::field("\x8D\xF5\x93\x47\x8A\x70\x93\x78 \x8F\xE3", 0, this, &mSearchUp));  // 索敵角度 上
    list->add(P::field("\x8D\xF5\x93\x47\x8A\x70\x93\x78 \x89\xBA", 0, this, &mSearchDown));  // 索敵角度 下
    list->add(P::field("\x8D\xF5\x93\x47\x8A\x70\x93\x78 \x8D\xB6", 0, this, &mSearchLeft));  // 索敵角度 左
    list->add(P::field("\x8D\xF5\x93\x47\x8A\x70\x93\x78 \x89\x45", 0, this, &mSearchRight));  // 索敵角度 右
    list->add(P::field("\x90\x85\x95\xBD\x8E\xC0\x8A\x70\x93\x78", P::ATTR_READONLY, this, &mHorizontal));  // 水平実角度
    list->add(P::field("\x90\x85\x95\xBD\x8D\x87\x8C\x76\x8A\x70\x93\x78", P::ATTR_READONLY, this, &mHorizontalTotal));  // 水平合計角度
    // One entry per controlled joint: the share of the turn each one takes.
    for (Pair& pair : mPairs)
        list->add(P::field("\x90\x85\x95\xBD\x8C\xC2\x95\xCA\x8A\x70\x93\x78", P::ATTR_READONLY, this, &pair.h));  // 水平個別角度
    list->add(P::field("\x90\x82\x92\xBC\x8E\xC0\x8A\x70\x93\x78", P::ATTR_READONLY, this, &mVertical));  // 垂直実角度
    list->add(P::field("\x90\x82\x92\xBC\x8D\x87\x8C\x76\x8A\x70\x93\x78", P::ATTR_READONLY, this, &mVerticalTotal));  // 垂直合計角度
    for (Pair& pair : mPairs)
        list->add(P::field("\x90\x82\x92\xBC\x8C\xC2\x95\xCA\x8A\x70\x93\x78", P::ATTR_READONLY, this, &pair.v));  // 垂直個別角度
    list->add(P::group("\x96\xDA\x90\xFC"));  // 目線
    list->add(P::field("\x96\xDA\x90\xFC\x8C\xB3\x83\x49\x83\x74\x83\x5A\x83\x62\x83\x67", 0, this, &mEyeOffset));  // 目線元オフセット
    list->add(P::field("\x96\xDA\x90\xFC\x8C\xB3", P::ATTR_READONLY, this, &mEyeOrigin));  // 目線元
    list->add(P::field("\x96\xDA\x90\xFC\x90\xE6", P::ATTR_READONLY, this, &mEyeTarget));  // 目線先
    list->add(P::groupEnd());
}

void cNeckControl::resumLimits(f32) {
    mLimitUp = mLimitDown = mLimitLeft = mLimitRight = 0.0f;
    for (const NeckControlInfo& r : mRecords) {
        mLimitUp += r.mLimitUp, mLimitDown += r.mLimitDown;
        mLimitLeft += r.mLimitLeft, mLimitRight += r.mLimitRight;
    }
}

cNeckControl::~cNeckControl() {
    if (!mpOwner) return;
    for (const NeckControlInfo& r : mRecords)
        if (uModel::Joint* j = mpOwner->getJointByNo(r.mBoneNo); j && j->mpConstraint == this) j->mpConstraint = nullptr;
}

void cNeckControl::setup(uModel* owner, const NeckControlInfo* records, u32 count, const KzVector3& eyeOffset,
                         f32 stareRatio) {
    mpOwner = owner;
    mJointCount = records ? std::min(count, JOINT_MAX) : 0;
    mRecords.assign(records, records + mJointCount);
    resumLimits(0.0f);
    for (const NeckControlInfo& r : mRecords)
        if (uModel::Joint* j = owner ? owner->getJointByNo(r.mBoneNo) : nullptr) j->setConstraint(this);
    mPairs.assign(mJointCount, Pair{});
    mEyeOffset = eyeOffset;
    eyeFromFirstJoint();
    mEyeTarget = mEyeOrigin;
    mActive = true;
    mSearchTimer.reset();
    mSearchState = SEARCH_OFF;
    mStareRatio = stareRatio;
}

void cNeckControl::eyeFromFirstJoint() {
    const uModel::Joint* j = mpOwner && mJointCount ? mpOwner->getJointByNo(mRecords[0].mBoneNo) : nullptr;
    if (j) mEyeOrigin = neckPointOf(j->mWmat, mEyeOffset);
}

void cNeckControl::setEnable(bool on, f32 seconds) {
    if (on == mActive) return;
    mActive = on;
    if (seconds > 0.0f) requestBlend(seconds);
}

void cNeckControl::setTarget(uModel* chara, f32 seconds) {
    mpTarget = chara;
    if (chara) mTargetPos = KzVector3(NO_POINT, NO_POINT, NO_POINT, 0.0f);
    mMode = MODE_CHARA;
    if (seconds >= 0.0f) requestBlend(seconds);
}

void cNeckControl::setTargetPosition(const KzVector3& point, f32 seconds) {
    mTargetPos = point;
    if (hasPoint(point)) mpTarget = nullptr;
    mMode = MODE_POINT;
    if (seconds >= 0.0f) requestBlend(seconds);
}

f32 cNeckControl::turnStep(f32 diff) const {
    const f32 m = std::fabs(diff);
    const f32 v = m >= mTurnSpeed ? mTurnSpeed : (m >= mSmallTurn ? m : 0.0f);
    const f32 dt = mpOwner ? mpOwner->mDeltaTime : 1.0f;
    return std::min(dt * v, m);
}

void cNeckControl::update(f32 seconds) {
    if (mJointCount == 0 || !mpOwner) return;
    bool hasTarget = false;
    KzVector3 target;
    if (mActive || mInterpStep != 0) {
        if (mMode == MODE_CHARA && mpTarget) {
            const uModel::Joint* j = mpTarget->getJointByNo(static_cast<u32>(mTargetBone));
            target = neckPointOf(j ? j->mWmat : mpTarget->getWorldMatrix(), mOffset);
            hasTarget = true;
        } else if (mMode == MODE_POINT && hasPoint(mTargetPos)) {
            target = mTargetPos;
            hasTarget = true;
        }
    }
    f32 wantH = 0.0f, wantV = 0.0f, bearing = 0.0f;
    if (!hasTarget) {
        if (mEyeTarget.x != mEyeOrigin.x || mEyeTarget.y != mEyeOrigin.y || mEyeTarget.z != mEyeOrigin.z) {
            eyeFromFirstJoint();
            mEyeTarget = mEyeOrigin;
        }
    } else {
        mEyeTarget = target;
        if (const uModel::Joint* first = mpOwner->getJointByNo(mRecords[0].mBoneNo)) {
            const KzMatrix& f = first->mWmat;
            const KzVector3 to = target - mEyeOrigin;
            wantH = (neckSignedAngle(neckRow(f, 1), neckRow(f, 2), to) + mHorizontal) * mStareRatio;
            wantV = (neckSignedAngle(neckRow(f, 0), neckRow(f, 2), to) + mVertical) * mStareRatio;
        }
        if (const uModel::Joint* root = mpOwner->getJointByNo(0))
            bearing = neckSignedAngle(neckRow(root->mWmat, 1), neckRow(root->mWmat, 2), target - neckRow(root->mWmat, 3));
    }

    const bool outOfRange = bearing <= -mSearchRight || bearing >= mSearchLeft;
    if (outOfRange && mSearchState == SEARCH_ARMED) {
        mSearchState = SEARCH_WAITING;
        mSearchTimer.set(mSearchWait, true);
    } else if (!outOfRange && mSearchState == SEARCH_WAITING) {
        mSearchState = SEARCH_ARMED;
    }

    if (mInterpStep != 0) {
        if (mInterpStep == 1) {
            if (mHorizontal == 0.0f && mVertical == 0.0f) {
                mInterpStep = 0;
                return;
            }
            mEaseH.start(mHorizontal, 0.0f, mBlendSeconds);
            mEaseV.start(mVertical, 0.0f, mBlendSeconds);
            mInterpStep = 2;
        }
        mHorizontal = mEaseH.advance(seconds);
        mVertical = mEaseV.advance(seconds);
        if (mEaseH.done() && mEaseV.done()) {
            mInterpStep = 0;
            mBlendSeconds = 0.0f;
            mMarker = 0.0f;
        }
    } else if (!outOfRange) {
        const f32 dh = normalizeAngle(wantH - mHorizontal);
        mHorizontal += std::copysign(turnStep(dh), dh);
        bool limited = false;
        if (mHorizontal <= -mLimitRight) mHorizontal = -mLimitRight, limited = true;
        if (mHorizontal >= mLimitLeft) mHorizontal = mLimitLeft, limited = true;
        if (!limited) {
            const f32 v = std::clamp(wantV, -mLimitUp, mLimitDown);
            const f32 ratio = wantH == 0.0f ? 1.0f : std::min(std::fabs(v / wantH), 1.0f);
            const f32 dv = normalizeAngle(v - mVertical);
            mVertical += std::copysign(turnStep(dv) * ratio, dv);
            mVertical = std::clamp(mVertical, -mLimitUp, mLimitDown);
        }
    } else if (mSearchState == SEARCH_OFF || mSearchTimer.isFinished()) {
        const f32 h0 = mHorizontal, v0 = mVertical;
        const f32 ratio = h0 == 0.0f ? 0.0f : std::min(std::fabs(v0 / h0), 1.0f);
        const f32 hs = turnStep(h0);
        mHorizontal = hs == 0.0f ? 0.0f : (h0 > 0.0f ? std::max(h0 - hs, 0.0f) : std::min(h0 + hs, 0.0f));
        const f32 vs = turnStep(v0) * ratio;
        mVertical = vs == 0.0f ? 0.0f : (v0 > 0.0f ? std::max(v0 - vs, 0.0f) : std::min(v0 + vs, 0.0f));
    }
    distribute(mHorizontal, mVertical);
    mSearchTimer.updateSeconds();
}

// The loops below run over a handful of joints. Vectorised, they read the
// arrays with wide loads right after narrow stores of the previous step,
// which costs far more than the scalar loop.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("no-tree-vectorize")))
#endif
void cNeckControl::distribute(f32 horizontal, f32 vertical) {
    const u32 n = mJointCount;
    // The shares are gathered in local arrays and stored once: the records
    // and the pairs live in separate vectors the compiler cannot tell apart,
    // so sums kept in the pairs would go back through memory at every step.
    const NeckControlInfo* records = mRecords.data();
    f32 c[JOINT_MAX], w[JOINT_MAX], share[2][JOINT_MAX];
    for (u32 axis = 0; axis < 2; ++axis) {
        const f32 total = axis == 0 ? horizontal : vertical;
        const f32 s = total < 0.0f ? -1.0f : 1.0f;
        f32* out = share[axis];
        for (u32 k = 0; k < n; ++k) {
            const NeckControlInfo& r = records[k];
            c[k] = axis == 0 ? (s > 0.0f ? r.mLimitLeft : r.mLimitRight) : (s > 0.0f ? r.mLimitDown : r.mLimitUp);
            w[k] = 0.0f;
            out[k] = 0.0f;
        }
        f32 rest = total;
        for (u32 i = 0; i < n; ++i) {
            if (c[i] == 0.0f) continue;
            const f32 q = records[i].mTurnStartRatio;
            f32 sum = 0.0f;
            for (u32 k = 0; k <= i; ++k) {
                w[k] = c[k] * q;
                c[k] *= 1.0f - q;
                sum += w[k];
            }
            if (sum != 0.0f)
                for (u32 k = 0; k <= i; ++k) w[k] /= sum;
            const f32 a = sum < s * rest ? s * sum : rest;
            for (u32 k = 0; k <= i; ++k) out[k] += w[k] * a;
            rest -= a;
        }
        // The horizontal residue below a degree stays unshared; the vertical one never does.
        if (axis == 0 ? std::fabs(rest) > kNeckOneDegree : rest != 0.0f) {
            f32 capacity = 0.0f;
            for (u32 k = 0; k < n; ++k) capacity += c[k];
            if (capacity > 0.0f)
                for (u32 k = 0; k < n; ++k) out[k] += c[k] / capacity * rest;
        }
    }
    f32 totalH = 0.0f, totalV = 0.0f;
    for (u32 k = 0; k < n; ++k) {
        mPairs[k].h = share[0][k], mPairs[k].v = share[1][k];
        totalH += share[0][k], totalV += share[1][k];
    }
    mHorizontalTotal = totalH, mVerticalTotal = totalV;
}

void cNeckControl::applyJoint(uModel::Joint* joint) {
    if (!joint || !(mActive || mInterpStep != 0)) return;
    for (u32 i = 0; i < mJointCount; ++i) {
        if ((mRecords[i].mBoneNo & 0xFF) != joint->mNo) continue;
        KzMatrix& m = joint->mWmat;
        // The up axis is already of unit length: it turns without being normalised.
        nCharaJoint::turnAxes(m, nCharaJoint::axisRotation(0.0f, 1.0f, 0.0f, mPairs[i].h));
        neckTurn(m, neckRow(m, 0), mPairs[i].v);
        if (i == 0) mEyeOrigin = neckPointOf(m, mEyeOffset);
        return;
    }
}

// ---- the single-joint controller ----

void cNeckControlOne::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    uModel::Constraint::createProperty(list);
    list->add(P::group("\x83\x56\x83\x58\x83\x65\x83\x80"));  // システム
    list->add(P::accessor<P::TYPE_U32, &cNeckControlOne::getAxisModeProperty, &cNeckControlOne::setAxisModeProperty>(
        "\x8F\x88\x97\x9D\x8E\xB2\x83\x82\x81\x5B\x83\x68", P::ATTR_ACCESSOR, this));  // 処理軸モード
    list->add(P::objectField("\x83\x49\x81\x5B\x83\x69\x81\x5B\x83\x7C\x83\x43\x83\x93\x83\x5E", P::ATTR_NOSAVE, this, &mpOwner, &uModel::DTI));  // オーナーポインタ
    list->add(P::field("\x8A\x4A\x8E\x6E\x93\x5F\x82\xCC\x83\x7B\x81\x5B\x83\x93\x94\xD4\x8D\x86", 0, this, &mStartBone));  // 開始点のボーン番号
    list->add(P::field("\x8A\x4A\x8E\x6E\x93\x5F\x82\xCC\x83\x49\x83\x74\x83\x5A\x83\x62\x83\x67", 0, this, &mStartOffset));  // 開始点のオフセット
    list->add(P::groupEnd());
    list->add(P::group("\x90\xA7\x8C\xE4\x90\xDD\x92\xE8"));  // 制御設定
    list->add(P::field("\x8D\xC5\x91\xE5\x8D\xB6\x90\x85\x95\xBD\x90\xF9\x89\xF1\x8A\x70\x93\x78", 0, this, &mMaxLeft));  // 最大左水平旋回角度
    list->add(P::field("\x8D\xC5\x91\xE5\x89\x45\x90\x85\x95\xBD\x90\xF9\x89\xF1\x8A\x70\x93\x78", 0, this, &mMaxRight));  // 最大右水平旋回角度
    list->add(P::field("\x8D\xC5\x91\xE5\x8F\xE3\x90\x82\x92\xBC\x90\xF9\x89\xF1\x8A\x70\x93\x78", 0, this, &mMaxUp));  // 最大上垂直旋回角度
    list->add(P::field("\x8D\xC5\x91\xE5\x89\xBA\x90\x82\x92\xBC\x90\xF9\x89\xF1\x8A\x70\x93\x78", 0, this, &mMaxDown));  // 最大下垂直旋回角度
    list->add(P::field("\x90\x85\x95\xBD\x90\xF9\x89\xF1\x91\xAC\x93\x78", 0, this, &mSpeedH));  // 水平旋回速度
    list->add(P::field("\x90\x82\x92\xBC\x90\xF9\x89\xF1\x91\xAC\x93\x78", 0, this, &mSpeedV));  // 垂直旋回速度
    list->add(P::groupEnd());
    list->add(P::field("\x83\x58\x83\x65\x81\x5B\x83\x5E\x83\x58", 0, this, &mStatus));  // ステータス
    list->add(P::field("\x83\x74\x83\x89\x83\x4F", 0, this, &mFlag));  // フラグ
    list->add(P::field("\x83\x66\x83\x6F\x83\x62\x83\x4F\x83\x74\x83\x89\x83\x4F", 0, this, &mFlag));  // デバッグフラグ
    list->add(P::event<&cNeckControlOne::toggleActive>("shift active", this));
    list->add(P::event<&cNeckControlOne::toggleActiveNoInterpolate>("shift active no Interpolate", this));
    list->add(P::group("\x83\x5E\x81\x5B\x83\x51\x83\x62\x83\x67"));  // ターゲット
    list->add(P::accessor<P::TYPE_U32, &cNeckControlOne::getTargetModeProperty, &cNeckControlOne::setTargetMode>(
        "\x83\x5E\x81\x5B\x83\x51\x83\x62\x83\x67\x83\x82\x81\x5B\x83\x68", P::ATTR_ACCESSOR, this));  // ターゲットモード
    list->add(P::group("\x83\x86\x83\x6A\x83\x62\x83\x67\x83\x5E\x81\x5B\x83\x51\x83\x62\x83\x67"));  // ユニットターゲット
    list->add(P::objectField("\x83\x5E\x81\x5B\x83\x51\x83\x62\x83\x67\x83\x86\x83\x6A\x83\x62\x83\x67", P::ATTR_NOSAVE, this, &mpTargetUnit, &uModel::DTI));  // ターゲットユニット
    list->add(P::field("\x92\x8D\x8E\x8B\x82\xB7\x82\xE9\x83\x7B\x81\x5B\x83\x93\x94\xD4\x8D\x86", 0, this, &mGazeBone));  // 注視するボーン番号
    list->add(P::groupEnd());
    list->add(P::group("\x8D\xC0\x95\x57\x83\x5E\x81\x5B\x83\x51\x83\x62\x83\x67"));  // 座標ターゲット
    list->add(P::field("\x83\x5E\x81\x5B\x83\x51\x83\x62\x83\x67\x8D\xC0\x95\x57", 0, this, &mTargetPos));  // ターゲット座標
    list->add(P::groupEnd());
    list->add(P::field("\x92\x8D\x8E\x8B\x93\x5F\x82\xCC\x83\x49\x83\x74\x83\x5A\x83\x62\x83\x67", 0, this, &mGazeOffset));  // 注視点のオフセット
    list->add(P::groupEnd());
    list->add(P::group("\x8F\x88\x97\x9D\x8F\xEE\x95\xF1"));  // 処理情報
    list->add(P::field("\x8C\xBB\x8D\xDD\x90\x85\x95\xBD\x90\xF9\x89\xF1\x8A\x70\x93\x78", P::ATTR_READONLY, this, &mAngleH));  // 現在水平旋回角度
    list->add(P::field("\x8C\xBB\x8D\xDD\x90\x82\x92\xBC\x90\xF9\x89\xF1\x8A\x70\x93\x78", P::ATTR_READONLY, this, &mAngleV));  // 現在垂直旋回角度
    list->add(P::field("\x83\x5E\x81\x5B\x83\x51\x83\x62\x83\x67\x82\xD6\x82\xCC\x90\x85\x95\xBD\x8A\x70\x93\x78\x8D\xB7", P::ATTR_READONLY, this, &mDiffH));  // ターゲットへの水平角度差
    list->add(P::field("\x83\x5E\x81\x5B\x83\x51\x83\x62\x83\x67\x82\xD6\x82\xCC\x90\x82\x92\xBC\x8A\x70\x93\x78\x8D\xB7", P::ATTR_READONLY, this, &mDiffV));  // ターゲットへの垂直角度差
    list->add(P::groupEnd());
}

void cNeckControlOne::attach() {
    if (!mpOwner || mSpeedH <= 0.0f || mSpeedV <= 0.0f) return;
    if (uModel::Joint* j = mpOwner->getJointByNo(mStartBone)) j->setConstraint(this);
    mStatus |= STATUS_ATTACHED;
}

void cNeckControlOne::setActive(bool on, f32 seconds) {
    if (on) {
        mStatus |= STATUS_ACTIVE;
        return;
    }
    mStatus &= ~(STATUS_ACTIVE | STATUS_TURNED);
    mStartPoint = mTargetPoint = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    if (seconds <= 0.0f) {
        mAngleH = mAngleV = 0.0f;
        return;
    }
    mEaseH.start(mAngleH, 0.0f, seconds * kNeckFrameRate);
    mEaseV.start(mAngleV, 0.0f, seconds * kNeckFrameRate);
}

void cNeckControlOne::updateTargetPoints() {
    mStatus &= ~(STATUS_TURNED | STATUS_EASING);
    mStartPoint = mTargetPoint = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
    if (mTargetMode == TARGET_UNIT && mpTargetUnit) {
        const u32 state = mpTargetUnit->getState();
        const uModel::Joint* j = mpTargetUnit->getJointByNo(mGazeBone);
        if ((state == cUnit::STATE_NEW || state == cUnit::STATE_ACTIVE) && j) mTargetPoint = neckPointOf(j->mWmat, mGazeOffset);
    } else if (mTargetMode == TARGET_POINT) {
        mTargetPoint = mTargetPos + mGazeOffset;
    }
    if (mTargetPoint.x == 0.0f && mTargetPoint.y == 0.0f && mTargetPoint.z == 0.0f) return;
    if (const uModel::Joint* start = mpOwner->getJointByNo(mStartBone)) mStartPoint = neckPointOf(start->mWmat, mStartOffset);
}

void cNeckControlOne::update() {
    if (isIdle()) return;
    if (!(mStatus & STATUS_ACTIVE)) {
        const f32 dt = mpOwner->mDeltaTime;
        if (mAngleH != 0.0f) mAngleH = mEaseH.advance(dt), mStatus |= STATUS_EASING;
        if (mAngleV != 0.0f) mAngleV = mEaseV.advance(dt), mStatus |= STATUS_EASING;
        if ((mStatus & STATUS_EASING) && mAngleH == 0.0f && mAngleV == 0.0f) mStatus &= ~STATUS_EASING;
        return;
    }
    updateTargetPoints();
    const uModel::Joint* start = mpOwner->getJointByNo(mStartBone);
    if (!start) return;
    if (mTargetPoint.x == 0.0f && mTargetPoint.y == 0.0f && mTargetPoint.z == 0.0f) return;
    const KzMatrix& f = neckIsIdentity(mReference) ? start->mWmat : mReference;
    const KzVector3 dir = mAxisMode == 0 ? neckRow(f, 2) : neckRow(f, 1);
    const KzVector3 axisH = mAxisMode == 0 ? neckRow(f, 1) : -neckRow(f, 2);
    const KzVector3 to = mTargetPoint - mStartPoint;
    // Flag bit 0: this update takes both differences whole.
    const bool snap = (mFlag & 1u) != 0;
    auto follow = [&](f32 diff, f32 deadZone, f32 speed, f32& angle) {
        if (std::fabs(diff) * kNeckRadToDeg <= deadZone) return;
        if (snap) {
            mFlag &= ~1u;
            angle = diff;
        } else {
            angle += std::clamp(diff, -speed, speed);
            mStatus |= STATUS_TURNED;
        }
    };
    mDiffH = normalizeAngle(neckSignedAngle(axisH, dir, to));
    follow(mDiffH, mDeadZoneH, mSpeedH, mAngleH);
    mAngleH = std::clamp(mAngleH, -mMaxRight, mMaxLeft);
    mDiffV = normalizeAngle(neckSignedAngle(-neckRow(f, 0), dir, to));
    follow(mDiffV, mDeadZoneV, mSpeedV, mAngleV);
    mAngleV = std::clamp(mAngleV, -mMaxDown, mMaxUp);
}

void cNeckControlOne::applyJoint(uModel::Joint* joint) {
    if (isIdle() || !joint) return;
    if (mAngleH == 0.0f && mAngleV == 0.0f) {
        mReference = KzMatrix::identity();
        return;
    }
    if (joint->mNo != (mStartBone & 0xFF)) return;
    KzMatrix m = joint->mWmat;
    neckTurn(m, mAxisMode == 0 ? neckRow(m, 1) : -neckRow(m, 2), mAngleH);
    neckTurn(m, -neckRow(m, 0), mAngleV);
    mReference = m;
    joint->mWmat = m;
}
