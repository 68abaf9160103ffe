// The tiny IK constraint and its resource.
#include "engine/constraint/uCnsTinyIK.h"

#include <algorithm>
#include <cmath>

#include "engine/constraint/CnsBind.h"
#include "engine/constraint/CnsGround.h"
#include "engine/constraint/CnsMath.h"
#include "engine/constraint/rCnsSimple.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSerializer.h"
#include "engine/model/uModelMath.h"

// Registered under the resource base, as its files name it; the object still
// carries the constraint resource's id and priority, which it does not use.
KZ_DTI_DEFINE(rCnsTinyIK, cResource, 0, 0);
KZ_DTI_DEFINE(uCnsTinyIK, uConstraint, 0, 0);

namespace {

constexpr f32 kTikEpsilon = 1.1920929e-7f;

KzVector3 tikRow(const KzMatrix& m, u32 r) { return {m.m[r][0], m.m[r][1], m.m[r][2], 0.0f}; }
KzVector3 tikPos(const KzMatrix& m) { return tikRow(m, 3); }
void tikSetRow(KzMatrix& m, u32 r, const KzVector3& v, f32 w) {
    m.m[r][0] = v.x, m.m[r][1] = v.y, m.m[r][2] = v.z, m.m[r][3] = w;
}
KzVector3 tikPoint(const KzVector3& v) { return {v.x, v.y, v.z, 1.0f}; }
KzVector3 tikUnit(const KzVector3& v) {
    const f32 l = v.length();
    return l < kTikEpsilon ? KzVector3(v.x, v.y, v.z, 0.0f) : v * (1.0f / l);
}
// The world row an axis code names, negated for a negative code; zero for none.
KzVector3 tikAxisRow(const KzMatrix& m, u32 code) {
    const u32 a = code & 3;
    if (!a) return {0.0f, 0.0f, 0.0f, 0.0f};
    const KzVector3 r = tikRow(m, a - 1);
    return (code & 4) ? -r : r;
}
// The rotation rows with the uniform scale s divided out (s > 0).
KzMatrix tikUnscaled(const KzMatrix& m, f32 s) {
    KzMatrix r = m;
    for (u32 i = 0; i < 3; ++i) nCnsMath::scaleRow(r, i, 1.0f / s);
    return r;
}
KzVector3 tikQuat(const KzMatrix& m) { return nModelMath::normalize4(nModelMath::matrixQuat(m)); }
// Rotation rows of m turned by q in world space (each row times M(q)).
void tikTurn(KzMatrix& m, const KzVector3& q) {
    const KzMatrix r = nCnsMath::matrixFromQuat(q);
    for (u32 i = 0; i < 3; ++i) {
        const KzVector3 row = tikRow(m, i);
        tikSetRow(m, i, tikRow(r, 0) * row.x + tikRow(r, 1) * row.y + tikRow(r, 2) * row.z, 0.0f);
    }
}
void tikSetRotation(KzMatrix& m, const KzVector3& q) {
    const KzMatrix r = nCnsMath::matrixFromQuat(q);
    for (u32 i = 0; i < 3; ++i) tikSetRow(m, i, tikRow(r, i), 0.0f);
}

}  // namespace

// ---- the resource ----

rCnsTinyIK::rCnsTinyIK() { cResource::setAttr(16); }

void rCnsTinyIK::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cResource::createProperty(list);
    list->add(P::group("Common"));
    list->add(P::field("mAttr", 0, this, &mIKAttr));
    list->add(P::field("mIKDir", 0, this, &mIKDir));
    list->add(P::field("mIKUp", 0, this, &mIKUp));
    list->add(P::field("mFitDir", 0, this, &mFitDir));
    list->add(P::field("mFitUp", 0, this, &mFitUp));
    list->add(P::field("mBlendMode", 0, this, &mBlendMode));
    list->add(P::field("mJntRotMode", 0, this, &mJntRotMode));
    list->add(P::field("mEffRotMode", 0, this, &mEffRotMode));
    list->add(P::field("mFitMode", 0, this, &mFitMode));
    list->add(P::field("mFitBlendMode", 0, this, &mFitBlendMode));
    list->add(P::groupEnd());
    list->add(P::group("Joint"));
    list->add(P::array("mJointNo", 0, this, mJointNo, 4));
    list->add(P::groupEnd());
    list->add(P::group("3BoneIK"));
    list->add(P::field("m3BonePushResist", 0, this, &m3BonePushResist));
    list->add(P::field("m3BonePullResist", 0, this, &m3BonePullResist));
    list->add(P::groupEnd());
    list->add(P::group("Ground Check"));
    list->add(P::field("mCollisionMode", 0, this, &mCollisionMode));
    list->add(P::field("mGroundOffset", 0, this, &mGroundOffset));
    list->add(P::field("mGroundBlendDist", 0, this, &mGroundBlendDist));
    list->add(P::field("mCheckGroundLengthUpper", 0, this, &mCheckGroundLengthUpper));
    list->add(P::field("mCheckGroundLengthLower", 0, this, &mCheckGroundLengthLower));
    list->add(P::field("mCashTargetJntNo", 0, this, &mCashTargetJntNo));
    list->add(P::field("mCashRange", 0, this, &mCashRange));
    list->add(P::groupEnd());
    list->add(P::group("Collision Param"));
    list->add(P::field("col_type", P::ATTR_0800, this, &mCollisionParam.mKindMask));
    list->add(P::field("col_group", P::ATTR_0800, this, &mCollisionParam.mGroupMask));
    list->add(P::field("col_filter", P::ATTR_0800, this, &mCollisionParam.mAttrFilter));
    list->add(P::groupEnd());
}

void rCnsTinyIK::copySettings(const rCnsTinyIK& o) {
    mIKAttr = o.mIKAttr;
    for (u32 i = 0; i < 4; ++i) mJointNo[i] = o.mJointNo[i];
    mIKDir = o.mIKDir, mIKUp = o.mIKUp, mFitDir = o.mFitDir, mFitUp = o.mFitUp;
    mBlendMode = o.mBlendMode, mJntRotMode = o.mJntRotMode, mEffRotMode = o.mEffRotMode, mFitMode = o.mFitMode;
    mFitBlendMode = o.mFitBlendMode;
    m3BonePushResist = o.m3BonePushResist, m3BonePullResist = o.m3BonePullResist;
    mCollisionMode = o.mCollisionMode, mGroundOffset = o.mGroundOffset, mGroundBlendDist = o.mGroundBlendDist;
    mCheckGroundLengthUpper = o.mCheckGroundLengthUpper, mCheckGroundLengthLower = o.mCheckGroundLengthLower;
    mCollisionParam.mKindMask = o.mCollisionParam.mKindMask;
    mCollisionParam.mGroupMask = o.mCollisionParam.mGroupMask;
    mCollisionParam.mAttrFilter = o.mCollisionParam.mAttrFilter;
    mCashTargetJntNo = o.mCashTargetJntNo, mCashRange = o.mCashRange;
}

bool rCnsTinyIK::load(KzStream* stream) {
    if (!stream) return false;
    rCnsTinyIK scratch;
    KzDeserializer reader;
    if (reader.load(stream, nCnsFile::OBJECT_VERSION, &scratch, &DTI) != &scratch) return false;
    copySettings(scratch);
    return true;
}

// ---- the unit: settings and binding ----

uCnsTinyIK::uCnsTinyIK() { updateSideAxes(); }

uCnsTinyIK::~uCnsTinyIK() {
    onModelDetached();
    cnsReleaseResource(mpResource);
    nCnsGround::releaseList(&mGroundCache);
}

u32 uCnsTinyIK::sideAxis(u32 direction, u32 up) {
    const u32 d = direction & 3, u = up & 3;
    if (!d || !u || d == u) return 0;
    // e_u x e_d: +third axis when d follows u in X, Y, Z order, else -third.
    const u32 third = 6 - d - u;
    const bool positive = d == u % 3 + 1;
    const bool flip = ((direction ^ up) & 4) != 0;
    return third | ((positive != flip) ? 0u : 4u);
}

void uCnsTinyIK::updateSideAxes() {
    mState = (mState & ~0x3Fu) | sideAxis(getIKDir(), getIKUp()) | sideAxis(getFitDir(), getFitUp()) << 3;
}

void uCnsTinyIK::setIKDir(u32 v) {
    setField(12, 3, v);
    updateSideAxes();
}
void uCnsTinyIK::setIKUp(u32 v) {
    setField(15, 3, v);
    updateSideAxes();
}
void uCnsTinyIK::setFitDir(u32 v) {
    setField(18, 3, v);
    updateSideAxes();
}
void uCnsTinyIK::setFitUp(u32 v) {
    setField(21, 3, v);
    updateSideAxes();
}

void uCnsTinyIK::setJointNo(u32 index, u32 no) {
    if (index >= 4) return;
    mJointNo[index] = static_cast<u8>(no);
    onModelAttached();
}

void uCnsTinyIK::applyResource(cResource* resource) {
    if (!resource || !resource->isKindOf(rCnsTinyIK::DTI)) return;
    bindResource(static_cast<rCnsTinyIK*>(resource));
}

void uCnsTinyIK::bindResource(rCnsTinyIK* r) {
    if (r == mpResource) return;
    cnsReleaseResource(mpResource);
    mpResource = r;
    if (!r) {
        onModelDetached();
        return;
    }
    r->addRef();
    setAttr(r->mIKAttr);
    for (u32 i = 0; i < 4; ++i) mJointNo[i] = static_cast<u8>(r->mJointNo[i]);
    setField(12, 3, r->mIKDir);
    setField(15, 3, r->mIKUp);
    setField(18, 3, r->mFitDir);
    setField(21, 3, r->mFitUp);
    updateSideAxes();
    setBlendMode(r->mBlendMode);
    setJntRotMode(r->mJntRotMode);
    setEffRotMode(r->mEffRotMode);
    setFitMode(r->mFitMode);
    setFitBlendMode(r->mFitBlendMode);
    m3BonePushResist = r->m3BonePushResist, m3BonePullResist = r->m3BonePullResist;
    mCollisionMode = r->mCollisionMode, mGroundOffset = r->mGroundOffset, mGroundBlendDist = r->mGroundBlendDist;
    mCheckGroundLengthUpper = r->mCheckGroundLengthUpper, mCheckGroundLengthLower = r->mCheckGroundLengthLower;
    mCollisionParam.mKindMask = r->mCollisionParam.mKindMask;
    mCollisionParam.mGroupMask = r->mCollisionParam.mGroupMask;
    mCollisionParam.mAttrFilter = r->mCollisionParam.mAttrFilter;
    mCashTargetJntNo = static_cast<u32>(r->mCashTargetJntNo);
    mCashRange = r->mCashRange;
    onModelAttached();
}

u32 uCnsTinyIK::resolveChain(uModel* model, uModel::Joint** joints) const {
    u32 n = 0;
    for (; n < 4 && model; ++n) {
        if (mJointNo[n] == 255 || !uModel::isValidJointNo(model, mJointNo[n])) break;
        uModel::Joint* j = model->getJointByNo(mJointNo[n]);
        if (!j) break;
        if (joints) joints[n] = j;
    }
    return n;
}

void uCnsTinyIK::onModelAttached() {
    onModelDetached();
    if (!mpModel) return;
    uModel::Joint* joints[4] = {};
    const u32 n = resolveChain(mpModel, joints);
    for (u32 k = 1; k < n; ++k) mBoneLength[k - 1] = KzVector3(joints[k]->mOffset.x, joints[k]->mOffset.y,
                                                               joints[k]->mOffset.z, 0.0f).length();
    if (n >= 3 && uModel::Constraint::attach(this, mpModel, mJointNo[n - 1])) mState |= STATE_LINKED;
}

void uCnsTinyIK::onModelDetached() {
    uModel::Constraint::detach(this);
    mState &= ~STATE_LINKED;
}

void uCnsTinyIK::move() {
    // A cache owner that has left the unit system is no longer read.
    if (mpCashShareIK && !mpCashShareIK->isValid()) mpCashShareIK = nullptr;
    uConstraint::move();
}

// ---- solve ----

KzVector3 uCnsTinyIK::fastSlerp(const KzVector3& q, f32 t) {
    static constexpr f32 c[16] = {0.0794982389f, 0.646139622f, 0.173043698f, 0.594565809f,
                                  1.57099438f,   0.564292967f, 0.178365767f, 0.0431994945f,
                                  0.004354103f,  0.014189627f, 0.0156718977f, 0.00584870623f,
                                  0.0143939778f, 0.034651231f, 0.107927963f, 0.0861032382f};
    f32 x = q.w, sign = 1.0f;
    if (x < 0.0f) sign = -1.0f, x = -x;
    const f32 a = ((c[11] * x - c[10]) * x + c[9]) * x - c[8];
    const f32 b = ((c[14] - c[12] * x) * x - c[2]) * x + c[0];
    const f32 cc = ((c[15] - c[13] * x) * x + c[3]) * x - c[1];
    const f32 d = ((c[7] * x - c[6]) * x + c[5]) * x + c[4];
    const f32 k = 1.0f / (1.0f + x);
    auto poly = [&](f32 s) { return ((a * s + b) * s + cc) * s + d; };
    const f32 u = 1.0f - t;
    const f32 w0 = u * k * poly(u * u), w1 = sign * t * k * poly(t * t);
    return {w1 * q.x, w1 * q.y, w1 * q.z, w0 + w1 * q.w};
}

KzVector3 uCnsTinyIK::arc(const KzVector3& from, const KzVector3& to) {
    const KzVector3 u = tikUnit(from), v = tikUnit(to);
    const f32 c = u.dot(v);
    if (c < -0.999f) {
        const KzVector3 e = std::fabs(u.x) < 0.01f   ? KzVector3(1, 0, 0, 0)
                            : std::fabs(u.y) < 0.01f ? KzVector3(0, 1, 0, 0)
                                                     : KzVector3(0, 0, 1, 0);
        const KzVector3 axis = tikUnit(u.cross(e));
        const double half = static_cast<double>(1.5707963705062866);
        const f32 s = static_cast<f32>(std::sin(half));
        return {axis.x * s, axis.y * s, axis.z * s, static_cast<f32>(std::cos(half))};
    }
    const f32 s = std::sqrt(2.0f * (c + 1.0f));
    const KzVector3 x = u.cross(v) * (1.0f / s);
    return {x.x, x.y, x.z, s * 0.5f};
}

void uCnsTinyIK::solve(uModel::Joint*, uModel* model) {
    if (!mEnable) return;
    uModel::Joint* joints[4] = {};
    const u32 n = resolveChain(model, joints);
    if (n == 3 || n == 4) {
        mState |= STATE_SOLVED;
        mChainLength = n;
        solveChain(model, joints, n);
    } else {
        mState &= ~STATE_SOLVED;
        mChainLength = 0;
    }
}

void uCnsTinyIK::solveChain(uModel* model, uModel::Joint** j, u32 count) {
    const f32 w = mBlendWeight;
    const f32 s = model ? model->mScale.x : 1.0f;
    // Without a side axis the bend plane is undefined: the chain is skipped.
    if (w == 0.0f || s == 0.0f || getIKSide() == 0) return;
    const u32 n = count - 1;
    if (getAttr() & ATTR_MEASURE)
        for (u32 k = 1; k <= n; ++k) mBoneLength[k - 1] = KzVector3(j[k]->mTrans.x, j[k]->mTrans.y, j[k]->mTrans.z, 0).length();
    const f32 l1 = mBoneLength[0] * s, l2 = mBoneLength[1] * s, l3 = mBoneLength[2] * s;
    const KzVector3 r = tikPos(j[0]->mWmat);
    mPos[0] = r;
    const KzVector3 end = tikPos(j[n]->mWmat);
    KzVector3 t = (getAttr() & ATTR_EFF_POS) ? KzVector3(mEffPos.x, mEffPos.y, mEffPos.z, 0.0f) : end;
    if (getAttr() & ATTR_GROUND) checkGround(t);
    if (w != 1.0f && getBlendMode() == 1) t = end + (t - end) * w;
    const KzVector3 d = t - r;
    const f32 dist = d.length();
    const KzVector3 side = tikAxisRow(j[0]->mWmat, getIKSide());
    const KzVector3 nrm = tikUnit(d.cross(side));
    const KzVector3 pole = nrm.cross(d);
    const u32 attr = getAttr();
    if (n == 2) {
        if (dist < kTikEpsilon) return;
        if (dist >= l1 + l2) {
            mPos[1] = r + d * (l1 / dist);
            mPos[2] = r + d * ((l1 + l2) / dist);
        } else if (std::fabs(l1 - l2) > dist) {
            mPos[1] = r - d * (l1 / dist);
            mPos[2] = r - d * ((l1 - l2) / dist);
        } else {
            const f32 a = (l1 * l1 - l2 * l2 + dist * dist) / (2.0f * dist);
            const f32 h = std::sqrt(std::max(l1 * l1 - a * a, 0.0f));
            const KzVector3 f0 = r + d * (a / dist);
            mPos[1] = (attr & ATTR_FLIP_MIDDLE) ? f0 - nrm * h : f0 + nrm * h;
            mPos[2] = t;
        }
        postSolve(model, j, 2, pole);
        return;
    }
    const f32 l12 = l1 + l2, lsum = l12 + l3;
    if (dist <= kTikEpsilon) {
        mState = (mState | STATE_COMPRESSED) & ~STATE_STRETCHED;
        return;
    }
    if (dist >= lsum) {
        mPos[1] = r + d * (l1 / dist);
        mPos[2] = r + d * (l12 / dist);
        mPos[3] = r + d * (lsum / dist);
        mState = (mState | STATE_STRETCHED) & ~STATE_COMPRESSED;
        postSolve(model, j, 3, pole);
        return;
    }
    const KzVector3 cur = end - r, bone = end - tikPos(j[2]->mWmat);
    KzMatrix fa = KzMatrix::identity(), fb = KzMatrix::identity();
    const KzVector3 origin(0.0f, 0.0f, 0.0f, 1.0f);
    fa.setAim(getIKDir(), getIKSide(), d, nrm, origin);
    fb.setAim(getIKDir(), getIKSide(), cur, cur.cross(side), origin);
    const KzMatrix carry = nCnsMath::mul(nModelMath::rigidInverse(fb), fa);
    KzVector3 f = tikRow(carry, 0) * bone.x + tikRow(carry, 1) * bone.y + tikRow(carry, 2) * bone.z;
    if (!(attr & ATTR_NO_RESIST)) {
        const f32 nc = cur.length(), e = nc - dist;
        auto turnToward = [&f](const KzVector3& goal, f32 num, f32 den) {
            // No resistance (a zero or negative divisor) lets the bone turn fully.
            const f32 rate = den > 0.0f ? std::clamp(num / den, 0.0f, 1.0f) : 1.0f;
            KzVector3 q = fastSlerp(arc(f, goal), rate);
            KzMatrix m = nCnsMath::matrixFromQuat(q);
            f = tikRow(m, 0) * f.x + tikRow(m, 1) * f.y + tikRow(m, 2) * f.z;
        };
        if (e > 0.0f) {
            turnToward((attr & ATTR_FLIP_END) ? -nrm : nrm, e, m3BonePushResist * nc);
            mState = (mState | STATE_COMPRESSED) & ~STATE_STRETCHED;
        } else if (e < 0.0f) {
            turnToward(tikUnit(d), -e, (lsum - nc) * m3BonePullResist);
            mState = (mState | STATE_STRETCHED) & ~STATE_COMPRESSED;
        } else {
            mState &= ~(STATE_COMPRESSED | STATE_STRETCHED);
        }
    }
    const KzVector3 a2 = t - f, v = a2 - r;
    const f32 u = v.length();
    if (l12 < u) {
        const f32 a = (l12 * l12 - l3 * l3 + dist * dist) / (2.0f * dist);
        const f32 h = std::sqrt(std::max(l12 * l12 - a * a, 0.0f));
        const KzVector3 base = r + d * (a / dist);
        mPos[2] = (attr & ATTR_FLIP_END) ? base + nrm * h : base - nrm * h;
        mPos[1] = r + tikUnit(mPos[2] - r) * l1;
        mPos[3] = t;
    } else if (u > std::fabs(l1 - l2)) {
        const KzVector3 k = tikUnit(v.cross(pole));
        const f32 a = (l1 * l1 - l2 * l2 + u * u) / (2.0f * u);
        const f32 h = std::sqrt(std::max(l1 * l1 - a * a, 0.0f));
        const KzVector3 base = r + v * (a / u);
        mPos[1] = (attr & ATTR_FLIP_MIDDLE) ? base - k * h : base + k * h;
        mPos[2] = a2;
        mPos[3] = t;
    } else {
        // The end bone's start lies within reach of the folded upper bones:
        // the first bone points away from it, the rest run on toward the target.
        mPos[1] = r - tikUnit(v) * l1;
        const KzVector3 on = tikUnit(t - mPos[1]);
        mPos[2] = mPos[1] + on * l2;
        mPos[3] = mPos[2] + on * l3;
    }
    postSolve(model, j, 3, pole);
}

void uCnsTinyIK::postSolve(uModel* model, uModel::Joint** j, u32 n, const KzVector3& pole) {
    if (mpPostSolveObject && mpPostSolve) mpPostSolve(mpPostSolveObject, this);
    applyPose(model, j, n, pole);
    if (mBlendWeight != 1.0f && getBlendMode() == 0) blendResult(model, j, n);
}

void uCnsTinyIK::applyPose(uModel* model, uModel::Joint** j, u32 n, const KzVector3& pole) {
    const f32 s = model ? model->mScale.x : 1.0f;
    const KzMatrix s0 = tikUnscaled(j[n]->mWmat, s);
    KzVector3 old[4];
    for (u32 k = 0; k <= n; ++k) old[k] = tikPos(j[k]->mWmat);
    for (u32 k = 0; k < n; ++k) {
        KzMatrix& m = j[k]->mWmat;
        const KzVector3 v = mPos[k + 1] - mPos[k];
        if (getJntRotMode() == 0) {
            m = tikUnscaled(m, s);
            m.setAim(getIKDir(), getIKSide(), v, pole, tikPoint(mPos[k]));
        } else {
            KzMatrix r = KzMatrix::identity();
            tikSetRotation(r, tikQuat(tikUnscaled(m, s)));
            tikTurn(r, arc(old[k + 1] - old[k], v));
            for (u32 i = 0; i < 3; ++i) tikSetRow(m, i, tikRow(r, i), 0.0f);
            tikSetRow(m, 3, mPos[k], 1.0f);
        }
    }
    KzMatrix& e = j[n]->mWmat;
    bool rebuilt = false;
    if (getEffRotMode() == 1) {
        KzMatrix l;
        j[n]->getLocalMatrix(&l);
        e = nCnsMath::mul(l, j[n - 1]->mWmat);
        for (u32 i = 0; i < 3; ++i) nCnsMath::scaleRow(e, i, s);
    }
    if ((getAttr() & ATTR_FIT) && mGroundState != 0) {
        if (getFitBlendMode() != 1)
            mFitBlendRate = mGroundState == 2 || mGroundBlendDist == 0.0f
                                ? 1.0f
                                : 1.0f - mGroundDistance / (mGroundBlendDist * s);
        const f32 r = mFitBlendRate * (getBlendMode() == 1 ? mBlendWeight : 1.0f);
        const KzVector3 g = mGroundNormal;
        const KzMatrix current = tikUnscaled(e, s);
        switch (getFitMode()) {
            case 0: {
                KzMatrix frame = current;
                frame.setAim(getFitDir(), getFitSide(), g, pole, KzVector3(0.0f, 0.0f, 0.0f, 1.0f));
                tikSetRotation(e, r == 1.0f ? tikQuat(frame) : nModelMath::nlerp(tikQuat(current), tikQuat(frame), r));
                rebuilt = true;
                break;
            }
            case 1: {
                KzVector3 q = arc(tikAxisRow(current, getFitDir()), g);
                if (r != 1.0f) q = nModelMath::nlerp(KzVector3(0, 0, 0, 1), q, r);
                e = current;
                tikTurn(e, q);
                rebuilt = true;
                break;
            }
            case 2: {
                KzMatrix goal = s0;
                tikTurn(goal, arc(KzVector3(0, 1, 0, 0), g));
                tikSetRotation(e, nModelMath::nlerp(tikQuat(current), tikQuat(goal), r));
                rebuilt = true;
                break;
            }
            default:
                break;
        }
    }
    tikSetRow(e, 3, mPos[n], 1.0f);
    if (s != 1.0f) {
        for (u32 k = 0; k < n; ++k)
            for (u32 i = 0; i < 3; ++i) nCnsMath::scaleRow(j[k]->mWmat, i, s);
        if (rebuilt)
            for (u32 i = 0; i < 3; ++i) nCnsMath::scaleRow(e, i, s);
    }
}

void uCnsTinyIK::blendResult(uModel* model, uModel::Joint** j, u32 n) {
    const KzMatrix p0 = nCnsMath::parentMatrix(model, j[0]);
    const f32 w = mBlendWeight;
    KzMatrix writtenParent = p0, newParent = p0;
    for (u32 k = 0; k <= n; ++k) {
        const KzMatrix written = j[k]->mWmat;
        const KzMatrix l = nCnsMath::mul(written, nCnsMath::inverse(writtenParent));
        KzMatrix local = KzMatrix::identity();
        tikSetRotation(local, nModelMath::nlerp(j[k]->mQuat, tikQuat(l), w));
        tikSetRow(local, 3, tikPos(l), 1.0f);
        j[k]->mWmat = nCnsMath::mul(local, newParent);
        writtenParent = written;
        newParent = j[k]->mWmat;
    }
}

// ---- ground ----

u32 uCnsTinyIK::checkGround(KzVector3& t) {
    mState &= ~STATE_CACHE_REFRESHED;
    const f32 s = mpModel ? mpModel->mScale.x : 1.0f;
    const f32 off = mGroundOffset * s, band = mGroundBlendDist * s;
    const KzVector3 from(t.x, t.y - off + mCheckGroundLengthUpper, t.z, 0.0f);
    const KzVector3 to(t.x, t.y - off - mCheckGroundLengthLower, t.z, 0.0f);
    mGroundState = 0;
    if (mCollisionMode == 1) {
        const f32 h = t.y - off - mGroundLevel;
        mGroundDistance = h;
        mGroundNormal = KzVector3(0.0f, 1.0f, 0.0f, 0.0f);
        if (h <= 0.0f) {
            mGroundDistance = 0.0f;
            mGroundState = 2;
            t.y = mGroundLevel + off;
        } else if (band >= h) {
            mGroundState = 1;
        }
        return mGroundState;
    }
    sCollision::TriangleInfo hit;
    bool found = false;
    if (mCollisionMode == 2) {
        found = nCnsGround::castSegmentHint(from, to, mCollisionParam, &mLastHit, &hit);
        if (found) mLastHit = hit;
    } else if (mCollisionMode == 3) {
        uCnsTinyIK* owner = mpCashShareIK ? mpCashShareIK : this;
        found = nCnsGround::castSegmentInList(from, to, owner->mGroundCache, mCollisionParam, &hit);
        if (!found) {
            refreshGroundCache();
            found = nCnsGround::castSegmentInList(from, to, owner->mGroundCache, mCollisionParam, &hit);
        }
    } else {
        found = nCnsGround::castSegment(from, to, mCollisionParam, &hit);
    }
    if (found) {
        const f32 y = hit.mPosition.y;
        const f32 h = t.y - off - y;
        mGroundDistance = h;
        mGroundNormal = KzVector3(hit.mNormal.x, hit.mNormal.y, hit.mNormal.z, 0.0f);
        if (h <= 0.0f) {
            mGroundState = 2;
            mGroundDistance = 0.0f;
            t.y = y + off;
        } else if (band > h) {
            mGroundState = 1;
        }
    }
    return mGroundState;
}

void uCnsTinyIK::refreshGroundCache() {
    uCnsTinyIK* owner = mpCashShareIK ? mpCashShareIK : this;
    uModel* model = owner->mpModel;
    // The centre and the radius come from the owner's model: without one
    // the cache is left as it is.
    if (!model) return;
    owner->mState |= STATE_CACHE_REFRESHED;
    KzVector3 centre(model->mPos.x, model->mPos.y, model->mPos.z, 0.0f);
    if (owner->mCashTargetJntNo < 255) {
        if (const uModel::Joint* j = model->getJointByNo(owner->mCashTargetJntNo)) {
            centre.x = j->mWmat.m[3][0];
            centre.z = j->mWmat.m[3][2];
        }
    }
    nCnsGround::collectSphere(centre, owner->mCashRange * model->mScale.x, owner->mCollisionParam,
                              &owner->mGroundCache);
}

// ---- reflection ----

void uCnsTinyIK::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    using U = uCnsTinyIK;
    uConstraint::createProperty(list);
    KzProperty resource{};
    resource.initCustomAccessor(this, "mpResource", "resource", P::getterOf<P::TYPE_CLASSREF, &U::getResourceObject>(),
                                P::setterOf<P::TYPE_CLASSREF, &U::setResourceObject>(), 0, nullptr, nullptr);
    list->add(resource);
    list->add(P::group("Joint"));
    list->add(P::accessorArray<P::TYPE_U32, &U::getJointNoProperty, &U::setJointNoProperty, &U::getJointNoCount,
                               &U::setJointNoCount>("mJointNo", 0, this));
    list->add(P::groupEnd());
    list->add(P::group("IK Direction"));
    list->add(P::accessor<P::TYPE_U32, &U::getIKDirProperty, &U::setIKDirProperty>("mIKDir", 0, this));
    list->add(P::accessor<P::TYPE_U32, &U::getIKUpProperty, &U::setIKUpProperty>("mIKUp", 0, this));
    list->add(P::accessor<P::TYPE_U32, &U::getFitDirProperty, &U::setFitDirProperty>("mFitDir", 0, this));
    list->add(P::accessor<P::TYPE_U32, &U::getFitUpProperty, &U::setFitUpProperty>("mFitUp", 0, this));
    list->add(P::groupEnd());
    list->add(P::group("Common"));
    list->add(P::accessor<P::TYPE_U32, &U::getAttrProperty, &U::setAttrProperty>("mAttr", 0, this));
    list->add(P::accessor<P::TYPE_U32, &U::getBlendModeProperty, &U::setBlendModeProperty>("mBlendMode", 0, this));
    list->add(P::accessor<P::TYPE_U32, &U::getJntRotModeProperty, &U::setJntRotModeProperty>("mJntRotMode", 0, this));
    list->add(P::accessor<P::TYPE_U32, &U::getEffRotModeProperty, &U::setEffRotModeProperty>("mEffRotMode", 0, this));
    list->add(P::groupEnd());
    list->add(P::group("Fit"));
    list->add(P::accessor<P::TYPE_U32, &U::getFitModeProperty, &U::setFitModeProperty>("mFitMode", 0, this));
    list->add(P::accessor<P::TYPE_U32, &U::getFitBlendModeProperty, &U::setFitBlendModeProperty>("mFitBlendMode", 0,
                                                                                                  this));
    list->add(P::field("mFitBlendRate", 0, this, &mFitBlendRate));
    list->add(P::groupEnd());
    list->add(P::group("Effector"));
    list->add(P::field("mEffPos", 0, this, &mEffPos));
    list->add(P::groupEnd());
    list->add(P::group("3BoneIK"));
    list->add(P::field("m3BonePushResist", 0, this, &m3BonePushResist));
    list->add(P::field("m3BonePullResist", 0, this, &m3BonePullResist));
    list->add(P::groupEnd());
    list->add(P::group("Ground Check"));
    list->add(P::field("mCollisionMode", 0, this, &mCollisionMode));
    list->add(P::field("mGroundLevel", 0, this, &mGroundLevel));
    list->add(P::field("mGroundOffset", 0, this, &mGroundOffset));
    list->add(P::field("mGroundBlendDist", 0, this, &mGroundBlendDist));
    list->add(P::field("mCheckGroundLengthUpper", 0, this, &mCheckGroundLengthUpper));
    list->add(P::field("mCheckGroundLengthLower", 0, this, &mCheckGroundLengthLower));
    list->add(P::objectField("mpCashShareIK", P::ATTR_REFERENCE, this, &mpCashShareIK, &uCnsTinyIK::DTI));
    list->add(P::field("mCashTargetJntNo", 0, this, &mCashTargetJntNo));
    list->add(P::field("mCashRange", 0, this, &mCashRange));
    list->add(P::groupEnd());
    list->add(P::group("Collision Param"));
    list->add(P::field("col_type", P::ATTR_0800, this, &mCollisionParam.mKindMask));
    list->add(P::field("col_group", P::ATTR_0800, this, &mCollisionParam.mGroupMask));
    list->add(P::field("col_filter", P::ATTR_0800, this, &mCollisionParam.mAttrFilter));
    list->add(P::groupEnd());
}
