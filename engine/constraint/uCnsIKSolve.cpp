// The IK constraint's solve: chain preparation, targets and frames, the two-
// and three-bone solvers with their arcs, the ground probe and the writing
// of the solved joints.
#include <algorithm>
#include <cmath>

#include "engine/constraint/CnsGround.h"
#include "engine/constraint/CnsMath.h"
#include "engine/constraint/uCnsIK.h"
#include "engine/model/uModelMath.h"

namespace {

constexpr f32 kIkEpsilon = 1.1920929e-7f;
const KzMatrix kIkIdentity = KzMatrix::identity();
constexpr f32 kIkDeg = 0.017453292f;

KzVector3 ikRow(const KzMatrix& m, u32 r) { return {m.m[r][0], m.m[r][1], m.m[r][2], 0.0f}; }
KzVector3 ikPos(const KzMatrix& m) { return ikRow(m, 3); }
void ikSetRow(KzMatrix& m, u32 r, const KzVector3& v, f32 w) {
    m.m[r][0] = v.x, m.m[r][1] = v.y, m.m[r][2] = v.z, m.m[r][3] = w;
}
KzVector3 ikPoint(const KzVector3& v) { return {v.x, v.y, v.z, 1.0f}; }

KzVector3 ikUnit(const KzVector3& v) {
    const f32 l = v.length();
    return l >= kIkEpsilon ? v * (1.0f / l) : KzVector3(v.x, v.y, v.z, 0.0f);
}

// The row an axis code names (0 +X, 1 +Y, 2 +Z, 3 -X, 4 -Y, 5 -Z; any other
// value is read modulo 6).
u32 ikAxisCode(s32 code) { return static_cast<u32>(((code % 6) + 6) % 6); }
KzVector3 ikAxisRow(const KzMatrix& m, s32 code) {
    const u32 c = ikAxisCode(code);
    const KzVector3 r = ikRow(m, c % 3);
    return c >= 3 ? -r : r;
}

f32 ikClamp1(f32 c) { return c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c); }

// v in the axes of m's rows (dot with each).
KzVector3 ikInAxes(const KzVector3& v, const KzMatrix& m) {
    return {v.dot(ikRow(m, 0)), v.dot(ikRow(m, 1)), v.dot(ikRow(m, 2)), 0.0f};
}
// v given in the axes of m's rows, back in world axes.
KzVector3 ikFromAxes(const KzVector3& v, const KzMatrix& m) {
    return ikRow(m, 0) * v.x + ikRow(m, 1) * v.y + ikRow(m, 2) * v.z;
}

// The rotation rows 0-2 normalised (a row shorter than the epsilon is left);
// the lengths go to `lengths` when given.
KzMatrix ikNormalizedRows(const KzMatrix& m, KzVector3* lengths = nullptr) {
    KzMatrix r = m;
    f32 l[3];
    for (u32 i = 0; i < 3; ++i) {
        l[i] = nCnsMath::rowLength(m, i);
        if (l[i] >= kIkEpsilon) nCnsMath::scaleRow(r, i, 1.0f / l[i]);
    }
    if (lengths) *lengths = KzVector3(l[0], l[1], l[2], 0.0f);
    return r;
}

KzMatrix ikRz(f32 a) {
    KzMatrix m = kIkIdentity;
    const f32 c = std::cos(a), s = std::sin(a);
    m.m[0][0] = c, m.m[0][1] = s, m.m[1][0] = -s, m.m[1][1] = c;
    return m;
}

// The rows (c, s), (-s, c) of a bend in the XY plane, with a translation x.
KzMatrix ikBend(f32 c, f32 s, f32 x) {
    KzMatrix m = kIkIdentity;
    m.m[0][0] = c, m.m[0][1] = s, m.m[1][0] = -s, m.m[1][1] = c, m.m[3][0] = x;
    return m;
}

KzVector3 ikQuat(const KzMatrix& m) { return nModelMath::normalize4(nModelMath::matrixQuat(m)); }

// The joint's world matrix from its local pose and its parent's world matrix;
// with scale, each parent axis scale acts along the joint's own axis of the
// same index.
KzMatrix ikJointWorld(uModel* model, const uModel::Joint& joint, bool useScale) {
    const KzMatrix parent = nCnsMath::parentMatrix(model, &joint);
    KzMatrix local;
    nModelMath::localMatrix(joint.mQuat, joint.mTrans, &local);
    if (!useScale) return nModelMath::mulAffine(local, parent);
    KzVector3 pl;
    const KzMatrix pn = ikNormalizedRows(parent, &pl);
    const KzVector3 own = joint.getParent() ? joint.mScale : KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
    const f32 ps[3] = {pl.x, pl.y, pl.z}, os[3] = {own.x, own.y, own.z};
    for (u32 i = 0; i < 3; ++i) nCnsMath::scaleRow(local, i, os[i] * ps[i]);
    local.m[3][0] *= pl.x, local.m[3][1] *= pl.y, local.m[3][2] *= pl.z;
    return nCnsMath::mul(local, pn);
}

// Rotation rows of quaternion q over the translation row of m.
void ikSetRotation(KzMatrix& m, const KzVector3& q) {
    const KzMatrix r = nCnsMath::matrixFromQuat(q);
    for (u32 i = 0; i < 3; ++i) ikSetRow(m, i, ikRow(r, i), 0.0f);
}

}  // namespace

// ---- chain preparation ----

bool uCnsIK::prepareChain(uModel* model, JointInfo* entries, u32 count, s32 dir, s32 up) {
    if (!model) return false;
    for (u32 i = 0; i < count; ++i) {
        JointInfo& e = entries[i];
        e.mpJoint = e.mJntNo >= 0 && e.mJntNo <= 255 ? model->getJointByNo(static_cast<u32>(e.mJntNo)) : nullptr;
        if (!e.mpJoint) return false;
        e.mCnsJoint.mIsEffector = i + 1 == count;
        uModel::Joint& joint = *e.mpJoint;
        if (i > 0) joint.mWmat = ikJointWorld(model, joint, mUseScale);
        const KzVector3 p = ikAxisRow(joint.mWmat, dir), u = ikAxisRow(joint.mWmat, up);
        KzMatrix w = joint.mWmat;
        if (mUseScale) {
            e.mAxisScale = nCnsMath::rowLength(joint.mWmat, ikAxisCode(dir) % 3);
            w = ikNormalizedRows(joint.mWmat, &e.mScaleVec);
        } else {
            e.mAxisScale = 1.0f;
            e.mScaleVec = KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
        }
        KzVector3 pos = ikPos(joint.mWmat);
        if (i > 0) {
            const KzMatrix& prev = entries[i - 1].mIKFrame;
            const KzVector3 x = ikRow(prev, 0);
            pos = ikPos(prev) + x * x.dot(pos - ikPos(prev));
        }
        e.mIKFrame = kIkIdentity;
        e.mIKFrame.setAimXY(p, u, ikPoint(pos));
        e.mFrameOffset = nModelMath::relativeRigid(w, e.mIKFrame);
    }
    for (u32 i = 0; i + 1 < count; ++i) {
        JointInfo& e = entries[i];
        e.mLen = ((ikPos(entries[i + 1].mIKFrame) - ikPos(e.mIKFrame)).length() + e.mOffset) * e.mScaleOffset;
        if (!(e.mLen > kIkEpsilon)) return false;
    }
    if (count) entries[count - 1].mLen = 0.0f;
    return true;
}

// ---- the solve ----

void uCnsIK::solve(uModel::Joint* joint, uModel* model) {
    mSolved = false;
    if (!mEnable || !(mBlendWeight > kIkEpsilon) || !model) return;
    if ((mJointNum != 3 && mJointNum != 4) || !hasDistinctJoints()) return;
    mStatus = 0;
    mDegenerate = false;
    const u32 count = static_cast<u32>(mJointNum);
    if (!prepareChain(model, mJointInfo, count, mDir, mUp)) return;
    JointInfo& root = mJointInfo[0];
    JointInfo& eff = mJointInfo[count - 1];
    const KzVector3 p = ikPos(root.mIKFrame);
    // The chain frame toward the effector; an up-vector target replaces it below.
    KzMatrix f = kIkIdentity;
    auto effectorFrame = [&] { f.setAimXZ(ikPos(eff.mIKFrame) - p, ikRow(root.mIKFrame, 2), ikPoint(p)); };

    const bool ignoreTargets = mEffectorTargetModelEnable && mUpVectorTargetModelEnable &&
                               mEffectorTargetJointNo == mUpVectorTargetJointNo;
    const KzVector3 outside = mEffectorPos;
    if (!mManipulateEffectorPos && !mEffectorTargetModelEnable) mEffectorPos = ikPos(eff.mIKFrame);

    if (mEffectorControl) {
        KzMatrix e = eff.mIKFrame;
        if (mEffectorControl & 8) {
            eff.mpJoint->getLocalMatrix(&e);
            KzMatrix l;
            for (const uModel::Joint* a = eff.mpJoint->getParent(); a; a = a->getParent())
                e = nCnsMath::mul(e, *a->getLocalMatrix(&l));
            e = nCnsMath::mul(e, *model->getJointMatrix(-1));
        }
        mEffectorPos = ikPos(e);
        const KzMatrix& world = *model->getJointMatrix(-1);
        if (mEffectorControl & 4) {
            const uModel::Joint* c = mCenterRefJntNo >= 0 && mCenterRefJntNo <= 255
                                         ? model->getJointByNo(static_cast<u32>(mCenterRefJntNo))
                                         : nullptr;
            const KzVector3 centre =
                (c ? KzVector3(c->mTrans.x, c->mTrans.y, c->mTrans.z, 0.0f) : model->mPos) +
                ikFromAxes(mCenterPosOffset, world);
            KzVector3 v = ikInAxes(mEffectorPos - centre, world);
            v = KzVector3(v.x * mTransScale.x, v.y * mTransScale.y, v.z * mTransScale.z, 0.0f);
            mEffectorPos = centre + ikFromAxes(v, world);
        }
        if (mEffectorControl & 1) {
            const KzVector3 d = mEffectorPos - model->mPos;
            const KzVector3 v = ikRow(mOffsetMat, 0) * d.x + ikRow(mOffsetMat, 2) * d.z;
            const f32 y = std::sqrt(std::max(v.lengthSq() - v.x * v.x - v.z * v.z, 0.0f));
            mEffectorPos.y += v.y < 0.0f ? -y : y;
            mEffectorPos = mEffectorPos + ikPos(mOffsetMat);
        }
        if (mEffectorControl & 2) {
            eff.mpJoint->mWmat = nCnsMath::mul(e, mOffsetMat);
        } else {
            mEffectorRot = e;
        }
    }
    if (mEffectorTargetModelEnable && !ignoreTargets && mpEffectorTargetModel) {
        if (const uModel::Joint* t = mpEffectorTargetModel->getJointByNo(mEffectorTargetJointNo & 0xFF))
            mEffectorPos = ikPos(t->mWmat);
    }
    if (mManipulateEffectorPos) mEffectorPos = outside;

    const KzVector3 t = mEffectorPos - p;
    // A pole on the target line keeps the frame toward the effector.
    auto poleFrame = [&] {
        const KzVector3 up = mUpVectorPos - p;
        if (t.cross(up).lengthSq() < kIkEpsilon) effectorFrame();
        f.setAimXY(t, up, ikPoint(p));
    };
    if (mUpVectorTargetModelEnable && !ignoreTargets) {
        if (mpUpVectorTargetModel) {
            if (const uModel::Joint* u = mpUpVectorTargetModel->getJointByNo(mUpVectorTargetJointNo & 0xFF))
                mUpVectorPos = ikPos(u->mWmat);
        }
        poleFrame();
    } else if (mManipulateUpVector) {
        poleFrame();
    } else if (mUpVectorTargetModelEnable) {
        effectorFrame();
    } else {
        effectorFrame();
        const KzVector3 n = ikRow(root.mIKFrame, 2).cross(t);
        // A target on the line of the root's Z axis has no pole side.
        if (n.lengthSq() < kIkEpsilon) return;
        mUpVectorPos = (p + mEffectorPos) * 0.5f + n * (100.0f / n.length());
    }

    KzMatrix limitFrame = f;
    if (mLimitCoord == 1) {
        const KzVector3 a = mLimitCoordOffset;
        const f32 sx = std::sin(a.x), cx = std::cos(a.x), sy = std::sin(a.y), cy = std::cos(a.y);
        const f32 sz = std::sin(a.z), cz = std::cos(a.z);
        KzMatrix q = kIkIdentity;
        ikSetRow(q, 0, KzVector3(cy * cz, cy * sz, -sy, 0.0f), 0.0f);
        ikSetRow(q, 1, KzVector3(sx * sy * cz - cx * sz, sx * sy * sz + cx * cz, sx * cy, 0.0f), 0.0f);
        ikSetRow(q, 2, KzVector3(cx * sy * cz + sx * sz, cx * sy * sz - sx * cz, cx * cy, 0.0f), 0.0f);
        const KzMatrix m = nCnsMath::mul(q, getJointBaseWorldMatrix(model, static_cast<u32>(root.mJntNo)));
        limitFrame = kIkIdentity;
        limitFrame.setAimXY(ikAxisRow(m, mDir), ikAxisRow(m, mUp), ikPoint(ikPos(m)));
    }
    if (!mManipulateEffectorRot) mEffectorRot = eff.mpJoint->mWmat;
    eff.mSolvedFrame = eff.mIKFrame;

    if (mCollisionEnable && mCollisionMode == 0) {
        const u32 r = checkGround(mEffectorPos, mHitInfo);
        if (r == 1) mStatus |= STATUS_ON_GROUND | STATUS_NEAR_GROUND;
        if (r == 2) mStatus |= STATUS_NEAR_GROUND;
    }
    KzVector3 target = mEffectorPos;
    KzVector3 d = target - ikPos(f);
    mIsEffectorLimited = false;
    KzMatrix g = kIkIdentity;
    if (d.lengthSq() < kIkEpsilon) {
        mStatus = 0;
        return;
    }
    if (mEffectorLimitEnable) {
        const f32 s = root.mAxisScale;
        mIsEffectorLimited = limitEffector(g, d, target, ikRow(f, 2), mEffLimitMode == 0 ? &mLimitMemory : nullptr,
                                           limitFrame, mEffPitchMin, mEffPitchMax, mEffRotMin, mEffRotMax,
                                           mEffDistMin * s, mEffDistMax * s);
    } else {
        g.setAimXZ(d, ikRow(f, 2), ikPoint(ikPos(f)));
    }
    if (!mManipulateEffectorPos) mEffectorPos = target;
    // A target limited onto the root, or a chain whose arcs meet a joint
    // without an in-plane direction, keeps the animated pose this frame.
    if (d.lengthSq() < kIkEpsilon || mDegenerate) {
        mStatus = 0;
        return;
    }
    const bool solved = count == 3 ? solve2Bone(mJointInfo[0], mJointInfo[1], mJointInfo[2], d, g, limitFrame)
                                   : solve3Bone(mJointInfo[0], mJointInfo[1], mJointInfo[2], mJointInfo[3], d, g,
                                                limitFrame);
    if (!solved || mDegenerate) {
        mStatus = 0;
        return;
    }
    applyChain(model, mJointInfo, count);
    mSolved = true;
    root.mCnsJoint.solve(joint, model);
}

// ---- the chain solvers ----

bool uCnsIK::solve2Bone(JointInfo& j0, JointInfo& j1, JointInfo& j2, const KzVector3& d, const KzMatrix& g,
                        const KzMatrix& limitFrame) {
    (void)j2;
    const f32 dist = d.length(), l0 = j0.mLen, l1 = j1.mLen;
    if (!(dist >= kIkEpsilon)) return false;
    if (l0 + l1 <= dist) mStatus |= STATUS_OUT_OF_REACH;
    const f32 ca = ikClamp1((dist * dist + l0 * l0 - l1 * l1) / (2.0f * dist * l0));
    const f32 cb = ikClamp1((l1 * l1 + l0 * l0 - dist * dist) / (2.0f * l1 * l0));
    const f32 sa = std::sqrt(1.0f - ca * ca), sb = std::sqrt(1.0f - cb * cb);
    const f32 s = j1.mReverse ? -sa : sa, t = j1.mReverse ? sb : -sb;
    j0.mSolveRot = ikBend(ca, s, 0.0f);
    j1.mSolveRot = ikBend(-cb, t, l0);
    j0.mSolvedFrame = nModelMath::mulAffine(j0.mSolveRot, g);
    if (!mJointLimitEnable) {
        j1.mSolvedFrame = nModelMath::mulAffine(j1.mSolveRot, j0.mSolvedFrame);
        return true;
    }
    j0.mIsLimited = limitJoint(j0.mSolvedFrame, mLimitCoord == 1 ? limitFrame : j0.mIKFrame, j0.mRotMin, j0.mRotMax,
                               mJointLimitMode == 0 ? &j0.mLimitMemory : nullptr);
    j1.mSolvedFrame = nCnsMath::mul(j1.mSolveRot, j0.mSolvedFrame);
    f32 start = j1.mRotMin, end = j1.mRotMax;
    if (j1.mReverse) {
        start = std::max(start, 0.0f);
    } else {
        end = std::min(end, 0.0f);
    }
    if (j0.mIsLimited || mIsEffectorLimited) {
        const KzVector3 z = ikRow(j0.mSolvedFrame, 2);
        const KzVector3 v = ikUnit(ikPos(j0.mSolvedFrame) + d - ikPos(j1.mSolvedFrame));
        if (1.0f - std::fabs(v.dot(z)) <= kIkEpsilon) return true;
        j1.mSolvedFrame.setAimZX(z, v, ikPoint(ikPos(j1.mSolvedFrame)));
    }
    j1.mIsLimited = limitJoint(j1.mSolvedFrame, j0.mSolvedFrame, start, end,
                               mJointLimitMode == 0 ? &j1.mLimitMemory : nullptr);
    return true;
}

bool uCnsIK::solve3Bone(JointInfo& j0, JointInfo& j1, JointInfo& j2, JointInfo& j3, const KzVector3& d,
                        const KzMatrix& g, const KzMatrix& limitFrame) {
    const f32 dist = d.length(), l0 = j0.mLen, l1 = j1.mLen, l2 = j2.mLen;
    // Equal blend distances leave the distance blend without a slope.
    if (!(dist >= kIkEpsilon) || m3BoneDistMax == m3BoneDistMin) return false;
    if (l0 + l1 + l2 <= dist) mStatus |= STATUS_OUT_OF_REACH;
    const KzVector3 target = ikPos(g) + d;
    const KzVector3 e = ikPos(j3.mIKFrame) - target;
    const f32 l01 = l0 + l1, l12 = l1 + l2;
    const f32 c1 = ikClamp1((l0 * l0 + dist * dist - l12 * l12) / (2.0f * dist * l0));
    const f32 c2 = ikClamp1((l01 * l01 + dist * dist - l2 * l2) / (2.0f * dist * l01));
    f32 a1 = std::atan2(std::sqrt(1.0f - c1 * c1), c1), a2 = std::atan2(std::sqrt(1.0f - c2 * c2), c2);
    if (j1.mReverse) a1 = -a1;
    if (j2.mReverse) a2 = -a2;
    const f32 dc = std::clamp(dist, std::min(m3BoneDistMin, m3BoneDistMax), std::max(m3BoneDistMin, m3BoneDistMax));
    const f32 u = (dc - m3BoneDistMin) / (m3BoneDistMax - m3BoneDistMin);
    const f32 base = (1.0f - u) * m3BoneBlendMin + u * m3BoneBlendMax;
    KzMatrix h = kIkIdentity;
    h.setAimZX(ikRow(g, 2), ikPos(j3.mIKFrame) - ikPos(j0.mIKFrame), KzVector3(0.0f, 0.0f, 0.0f, 1.0f));
    const KzVector3 x = ikRow(j0.mIKFrame, 0);
    const f32 phi = std::atan2(ikRow(h, 1).dot(x), ikRow(h, 0).dot(x));
    const f32 w = a2 == a1 ? 1.0f : std::clamp((phi - a1) / (a2 - a1), 0.0f, 1.0f);
    m3BoneHalfLength = (l0 + l1 + l2 + j3.mLen) * 0.5f;
    const f32 r = std::clamp(e.length() / m3BoneHalfLength, 0.0f, 1.0f);
    const f32 blend = m3BoneFixedBlend ? base : (1.0f - r) * w + r * base;
    const f32 theta = (1.0f - blend) * a1 + blend * a2;
    j0.mSolveRot = ikRz(theta);
    j0.mSolvedFrame = nCnsMath::mul(j0.mSolveRot, g);
    if (mJointLimitEnable)
        j0.mIsLimited = limitJoint(j0.mSolvedFrame, mLimitCoord == 1 ? limitFrame : j0.mIKFrame, j0.mRotMin,
                                   j0.mRotMax, mJointLimitMode == 0 ? &j0.mLimitMemory : nullptr);
    const KzVector3 q = ikPos(j0.mSolvedFrame) + ikRow(j0.mSolvedFrame, 0) * l0;
    const KzVector3 d1 = target - q;
    const f32 n1 = d1.length();
    if (!(n1 >= kIkEpsilon)) return false;
    KzMatrix h1 = kIkIdentity;
    h1.setAimZX(ikRow(g, 2), d1, ikPoint(q));
    const f32 ca = ikClamp1((n1 * n1 + l1 * l1 - l2 * l2) / (2.0f * n1 * l1));
    const f32 cb = ikClamp1((l2 * l2 + l1 * l1 - n1 * n1) / (2.0f * l2 * l1));
    const f32 sa = std::sqrt(1.0f - ca * ca), sb = std::sqrt(1.0f - cb * cb);
    const f32 s = j2.mReverse ? -sa : sa, t = j2.mReverse ? sb : -sb;
    j1.mSolveRot = ikBend(ca, s, 0.0f);
    j2.mSolveRot = ikBend(-cb, t, l1);
    j1.mSolvedFrame = nCnsMath::mul(j1.mSolveRot, h1);
    auto arc = [this](const JointInfo& j, f32* start, f32* end) {
        *start = mJointLimitEnable ? j.mRotMin : -180.0f;
        *end = mJointLimitEnable ? j.mRotMax : 180.0f;
        if (j.mReverse) {
            *start = std::max(*start, 0.0f), *end = std::min(*end, 180.0f);
        } else {
            *start = std::max(*start, -180.0f), *end = std::min(*end, 0.0f);
        }
    };
    f32 start, end;
    arc(j1, &start, &end);
    j1.mIsLimited = limitJoint(j1.mSolvedFrame, j0.mSolvedFrame, start, end, nullptr);
    j2.mSolvedFrame = nCnsMath::mul(j2.mSolveRot, j1.mSolvedFrame);
    if (j1.mIsLimited) {
        const KzVector3 p2 = ikPos(j2.mSolvedFrame);
        j2.mSolvedFrame.setAimZX(ikRow(j1.mSolvedFrame, 2), ikPos(j1.mSolvedFrame) + d1 - p2, ikPoint(p2));
    }
    arc(j2, &start, &end);
    j2.mIsLimited = limitJoint(j2.mSolvedFrame, j1.mSolvedFrame, start, end, nullptr);
    return true;
}

bool uCnsIK::limitJoint(KzMatrix& m, const KzMatrix& frame, f32 start, f32 end, KzVector3* memory) {
    const KzVector3 v = ikInAxes(ikRow(m, 0), frame);
    const f32 rho = std::sqrt(v.x * v.x + v.y * v.y);
    if (!(rho >= kIkEpsilon)) {
        mDegenerate = true;
        return false;
    }
    const f32 ux = v.x / rho, uy = v.y / rho;
    const f32 csx = std::cos(start * kIkDeg), csy = std::sin(start * kIkDeg);
    const f32 cex = std::cos(end * kIkDeg), cey = std::sin(end * kIkDeg);
    const f32 k = csx * cex + csy * cey;
    f32 bx, by;
    if (k > 0.9999f) {
        if (start != end) return false;
        bx = csx, by = csy;
    } else if (k < -0.9999f) {
        bx = cey, by = -cex;
    } else {
        bx = csx + cex, by = csy + cey;
        const f32 l = std::sqrt(bx * bx + by * by);
        bx /= l, by /= l;
        if (!(cey * csx - csy * cex > 0.0f)) bx = -bx, by = -by;
    }
    if (memory && memory->x == 0.0f && memory->y == 0.0f && memory->z == 0.0f) *memory = KzVector3(cex, cey, 0, 0);
    const bool nearerStart = cex * ux + cey * uy < csx * ux + csy * uy;
    const KzVector3 nearer = nearerStart ? KzVector3(csx, csy, 0.0f, 0.0f) : KzVector3(cex, cey, 0.0f, 0.0f);
    if (bx * csx + by * csy <= bx * ux + by * uy) {
        if (memory) *memory = nearer;
        return false;
    }
    KzVector3 c = memory ? KzVector3(memory->x, memory->y, memory->z, 0.0f) : nearer;
    c = ikUnit(c);
    const KzVector3 local(c.x * rho, c.y * rho, c.z * rho + v.z, 0.0f);
    const KzVector3 z = ikRow(m, 2), p = ikPos(m);
    m.setAimXZ(ikFromAxes(local, frame), z, ikPoint(p));
    return true;
}

bool uCnsIK::limitEffector(KzMatrix& g, KzVector3& d, KzVector3& t, const KzVector3& ref, KzVector3* memory,
                           const KzMatrix& limitFrame, f32 pitchMin, f32 pitchMax, f32 rotMin, f32 rotMax,
                           f32 distMin, f32 distMax) {
    KzVector3 v = ikUnit(ikInAxes(d, limitFrame));
    auto clampPitch = [&v](f32 pitch) {
        const f32 z = std::sin(-pitch * kIkDeg), h = std::cos(-pitch * kIkDeg);
        const f32 hl = std::sqrt(v.x * v.x + v.y * v.y);
        if (hl < std::sqrt(kIkEpsilon)) {
            v.z = 0.0f;
            return;
        }
        v = KzVector3(v.x * h / hl, v.y * h / hl, z, 0.0f);
    };
    if (v.z > std::sin(-pitchMin * kIkDeg)) {
        clampPitch(pitchMin);
    } else if (v.z < std::sin(-pitchMax * kIkDeg)) {
        clampPitch(pitchMax);
    }
    g.setAimXZ(ikFromAxes(v, limitFrame), ref, ikPoint(ikPos(limitFrame)));
    const bool limited = limitJoint(g, limitFrame, rotMin, rotMax, memory);
    g.setAimXZ(ikRow(g, 0), ref, ikPoint(ikPos(g)));
    f32 dist = (t - ikPos(g)).dot(ikRow(g, 0));
    if (dist < distMin) {
        dist = distMin;
    } else if (dist > distMax) {
        dist = distMax;
    }
    d = ikRow(g, 0) * dist;
    t = ikPos(g) + d;
    return limited;
}

// ---- writing the joints ----

void uCnsIK::applyChain(uModel* model, JointInfo* entries, u32 count) {
    if (!count || !entries[0].mpJoint) return;
    KzMatrix parent = nCnsMath::parentMatrix(model, entries[0].mpJoint);
    for (u32 i = 0; i < count; ++i) {
        JointInfo& e = entries[i];
        e.mNewWorldMat = nModelMath::mulAffine(e.mFrameOffset, e.mSolvedFrame);
        KzVector3 pl(1.0f, 1.0f, 1.0f, 0.0f);
        const KzMatrix p = mUseScale ? ikNormalizedRows(parent, &pl) : parent;
        e.mNewLocalMat = nModelMath::relativeRigid(e.mNewWorldMat, p);
        if (mUseScale) {
            const f32 l[3] = {pl.x, pl.y, pl.z};
            for (u32 c = 0; c < 3; ++c)
                if (l[c] >= kIkEpsilon) e.mNewLocalMat.m[3][c] /= l[c];
        }
        e.mNewLocalMat.m[3][3] = 1.0f;
        parent = e.mNewWorldMat;
    }
}

void uCnsIK::uCnsJoint::solve(uModel::Joint* joint, uModel* model) {
    uCnsIK* o = mpOwner;
    if (!o || !mpJointInfo || !joint) return;
    if ((o->mJointNum != 3 && o->mJointNum != 4) || !(o->mBlendWeight > kIkEpsilon) || !o->mEnable || !mEnable ||
        !o->hasDistinctJoints() || !o->mSolved)
        return;
    JointInfo& e = *mpJointInfo;
    if (mIsEffector) {
        o->solveEffector(joint, model, e);
        return;
    }
    const f32 w = o->mBlendWeight;
    if (w == 1.0f) {
        joint->mWmat = e.mNewWorldMat;
    } else {
        KzMatrix p = nCnsMath::parentMatrix(model, joint);
        if (o->mUseScale) p = ikNormalizedRows(p);
        const KzMatrix inv = nModelMath::rigidInverse(p);
        const KzMatrix c = nCnsMath::mul(joint->mWmat, inv), n = nCnsMath::mul(e.mNewWorldMat, inv);
        KzVector3 qc = ikQuat(c), qn = ikQuat(n);
        f32 dot = nModelMath::dot4(qc, qn);
        if (dot < 0.0f) qn = KzVector3(-qn.x, -qn.y, -qn.z, -qn.w), dot = -dot;
        f32 wa = 1.0f - w, wb = w;
        if (dot < 0.99999988f) {
            const f32 theta = std::acos(dot), st = std::sin(theta);
            wa = std::sin((1.0f - w) * theta) / st;
            wb = std::sin(w * theta) / st;
        }
        const KzVector3 q(qc.x * wa + qn.x * wb, qc.y * wa + qn.y * wb, qc.z * wa + qn.z * wb, qc.w * wa + qn.w * wb);
        KzVector3 t = ikPos(c);
        if (e.mIndex > 0 && t.lengthSq() > kIkEpsilon) t = t * (o->mJointInfo[e.mIndex - 1].mLen / t.length());
        KzMatrix local = nCnsMath::matrixFromQuat(q);
        ikSetRow(local, 3, t, 1.0f);
        joint->mWmat = nCnsMath::mul(local, p);
    }
    if (o->mUseScale) {
        nCnsMath::scaleRow(joint->mWmat, 0, e.mScaleVec.x);
        nCnsMath::scaleRow(joint->mWmat, 1, e.mScaleVec.y);
        nCnsMath::scaleRow(joint->mWmat, 2, e.mScaleVec.z);
        nCnsMath::scaleRow(joint->mWmat, ikAxisCode(o->mDir) % 3, e.mScaleOffset);
    }
}

void uCnsIK::solveEffector(uModel::Joint* joint, uModel* model, JointInfo& e) {
    KzMatrix& m = joint->mWmat;
    const bool takeRot = mManipulateEffectorRot || mEffectorBehavior == 1;
    if (!(mFitHeel && (mStatus & STATUS_NEAR_GROUND))) {
        if (takeRot) {
            for (u32 i = 0; i < 3; ++i) {
                const f32 l = mUseScale ? nCnsMath::rowLength(m, i) : 1.0f;
                ikSetRow(m, i, ikRow(mEffectorRot, i) * l, 0.0f);
            }
        }
    } else {
        const KzVector3 qc = ikQuat(takeRot ? mEffectorRot : (mUseScale ? ikNormalizedRows(m) : m));
        KzVector3 qf = qc;
        const u32 fd = ikAxisCode(mFitDir), fu = ikAxisCode(mFitUp);
        // Axes on one line give no fit frame: the effector keeps qc.
        if (fd % 3 != fu % 3) {
            const KzVector3 n = fd >= 3 ? -mGroundNormal : mGroundNormal;
            const KzVector3 up = ikAxisRow(m, mFitUp);
            using Aim = void (KzMatrix::*)(const KzVector3&, const KzVector3&, const KzVector3&);
            static constexpr Aim kIkFitBuilders[3][3] = {{nullptr, &KzMatrix::setAimXY, &KzMatrix::setAimXZ},
                                                         {&KzMatrix::setAimYX, nullptr, &KzMatrix::setAimYZ},
                                                         {&KzMatrix::setAimZX, &KzMatrix::setAimZY, nullptr}};
            KzMatrix frame = kIkIdentity;
            (frame.*kIkFitBuilders[fd % 3][fu % 3])(n, up, ikPoint(ikPos(m)));
            qf = ikQuat(frame);
        }
        const f32 h = mHeelHeight * mJointInfo[0].mAxisScale, gd = std::min(h, mGroundDistance);
        KzVector3 q;
        if (h <= 0.1f) {
            q = (mStatus & STATUS_ON_GROUND) ? qf : qc;
        } else {
            const f32 t = (h - gd) / h;
            if (nModelMath::dot4(qc, qf) < 0.0f) qf = KzVector3(-qf.x, -qf.y, -qf.z, -qf.w);
            q = nModelMath::normalize4(KzVector3(qc.x + (qf.x - qc.x) * t, qc.y + (qf.y - qc.y) * t,
                                                 qc.z + (qf.z - qc.z) * t, qc.w + (qf.w - qc.w) * t));
            mStatus |= STATUS_FIT_BLENDED;
        }
        ikSetRotation(m, q);
    }
    if (!mUseScale) return;
    const KzMatrix p = ikNormalizedRows(nCnsMath::parentMatrix(model, joint));
    const KzMatrix rows = ikNormalizedRows(m);
    KzVector3 t = ikInAxes(ikPos(m) - ikPos(p), p);
    if (e.mIndex > 0 && t.lengthSq() > kIkEpsilon) t = t * (mJointInfo[e.mIndex - 1].mLen / t.length());
    KzMatrix local = kIkIdentity;
    const f32 s[3] = {e.mScaleVec.x, e.mScaleVec.y, e.mScaleVec.z};
    for (u32 i = 0; i < 3; ++i) ikSetRow(local, i, ikInAxes(ikRow(rows, i), p) * s[i], 0.0f);
    ikSetRow(local, 3, t, 1.0f);
    m = nCnsMath::mul(local, p);
}

// ---- the ground probe ----

u32 uCnsIK::checkGround(KzVector3& position, sCollision::TriangleInfo& hit) {
    const f32 s = mJointInfo[0].mAxisScale;
    const KzVector3 from = position + KzVector3(0.0f, mCheckUpper * s, 0.0f, 0.0f);
    const KzVector3 to = position - KzVector3(0.0f, mCheckLower * s, 0.0f, 0.0f);
    mGroundDistance = mCheckLower * s;
    mGroundHit = nCnsGround::castSegment(from, to, mCollisionParam, &hit) ? 1 : 0;
    const f32 hoff = mHeelOffset * s, hh = mHeelHeight * s;
    const f32 baseY = mpModel ? mpModel->mPos.y : 0.0f;
    const bool adapt = mGroundDistAdapt && !mManipulateEffectorPos;
    if (mGroundHit) {
        const f32 gy = hit.mPosition.y;
        if (adapt) {
            mGroundDistance = std::max(position.y - hoff - baseY, 0.0f);
            position.y = gy + mGroundDistance + hoff;
            mLastGroundHeight = gy;
            mGroundAdaptLatch = true;
        } else {
            mGroundDistance = std::max(position.y - hoff - gy, 0.0f);
        }
        if (hh < mGroundDistance) return 0;
        mGroundNormal = ikUnit(hit.mNormal);
        if (mGroundDistance != 0.0f) return 2;
        position.y = gy + hoff;
        return 1;
    }
    mGroundDistance = std::max(position.y - hoff - mGroundLevel, 0.0f);
    if (adapt && mGroundAdaptLatch) {
        // Without ground under it the effector keeps its height above the
        // last ground it stood on.
        const f32 a = std::max(position.y - hoff - baseY, 0.0f);
        position.y = mLastGroundHeight + a + hoff;
    }
    if (hh < mGroundDistance) return 0;
    mGroundHit = 1;
    hit.mNormal = mGroundNormal;
    hit.mPosition = KzVector3(position.x, mGroundLevel, position.z, 0.0f);
    if (mGroundDistance != 0.0f) return 2;
    position.y = mGroundLevel + hoff;
    return 1;
}
