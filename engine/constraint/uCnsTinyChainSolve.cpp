// The tiny chain's simulation: the frame step with its fixed sub-steps and
// pass schedules, the pose read-in, the integration, the stretch and angle
// limit, the posture and the joint write-back.
#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/constraint/CnsMath.h"
#include "engine/constraint/uCnsTinyChain.h"
#include "engine/core/KzSinTable.h"
#include "engine/model/uModelMath.h"
#include "engine/scene/sScene.h"
#include "engine/scene/uGrassWind.h"
#include "engine/system/cFrameClock.h"
#include "engine/unit/uCoord.h"

namespace {

using Node = uCnsTinyChain::cChainNode;
using Group = uCnsTinyChain::cChainGroup;

constexpr f32 kTinyEps = 1.1920929e-7f;

KzVector3 tcTranslation(const KzMatrix& m) { return KzVector3(m.m[3][0], m.m[3][1], m.m[3][2], 0.0f); }

void tcSetTranslation(KzMatrix* m, const KzVector3& p) { m->m[3][0] = p.x, m->m[3][1] = p.y, m->m[3][2] = p.z; }

KzVector3 tcAdd(const KzVector3& a, const KzVector3& b) { return KzVector3(a.x + b.x, a.y + b.y, a.z + b.z, a.w); }
KzVector3 tcSub(const KzVector3& a, const KzVector3& b) { return KzVector3(a.x - b.x, a.y - b.y, a.z - b.z, 0.0f); }
KzVector3 tcScale(const KzVector3& a, f32 s) { return KzVector3(a.x * s, a.y * s, a.z * s, 0.0f); }
f32 tcDot(const KzVector3& a, const KzVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
KzVector3 tcCross(const KzVector3& a, const KzVector3& b) {
    return KzVector3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}

// A point (w 1) through a whole matrix.
KzVector3 tcPoint(const KzVector3& p, const KzMatrix& m) {
    KzVector3 r;
    r.x = p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0];
    r.y = p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1];
    r.z = p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2];
    r.w = 0.0f;
    return r;
}

// A direction through rows 0-2.
KzVector3 tcDirection(const KzVector3& v, const KzMatrix& m) {
    return KzVector3(v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
                     v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
                     v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2], 0.0f);
}

// Transposed rotation, negated rotated translation.
KzMatrix tcRigidInverse(const KzMatrix& m) {
    KzMatrix r = KzMatrix::identity();
    for (u32 i = 0; i < 3; ++i)
        for (u32 j = 0; j < 3; ++j) r.m[i][j] = m.m[j][i];
    for (u32 c = 0; c < 3; ++c) r.m[3][c] = -(m.m[3][0] * r.m[0][c] + m.m[3][1] * r.m[1][c] + m.m[3][2] * r.m[2][c]);
    return r;
}

// The joint's local transform: rotation of its quaternion, its translation.
KzMatrix tcLocal(const uModel::Joint* joint) {
    KzMatrix m = nCnsMath::matrixFromQuat(joint->mQuat);
    m.m[3][0] = joint->mTrans.x, m.m[3][1] = joint->mTrans.y, m.m[3][2] = joint->mTrans.z, m.m[3][3] = 1.0f;
    return m;
}

// The rotation taking direction v onto direction u the short way.
KzVector3 tcShortestArc(const KzVector3& v, const KzVector3& u) {
    const f32 t = tcDot(v, u);
    if (t >= -0.999f) {
        const f32 s = std::sqrt(2.0f * (1.0f + t));
        const KzVector3 c = tcCross(v, u);
        return KzVector3(c.x / s, c.y / s, c.z / s, s * 0.5f);
    }
    KzVector3 axisChoice(1.0f, 0.0f, 0.0f, 0.0f);
    if (std::fabs(v.x) >= 0.01f) {
        axisChoice = std::fabs(v.y) >= 0.01f ? KzVector3(0.0f, 0.0f, 1.0f, 0.0f) : KzVector3(0.0f, 1.0f, 0.0f, 0.0f);
    }
    KzVector3 axis = tcCross(v, axisChoice);
    const f32 l = std::sqrt(tcDot(axis, axis));
    if (l >= kTinyEps) axis = tcScale(axis, 1.0f / l);
    const f64 h = static_cast<f64>(static_cast<f32>(3.14159265358979323846 / 2.0));
    const f32 sh = static_cast<f32>(std::sin(h)), ch = static_cast<f32>(std::cos(h));
    return KzVector3(axis.x * sh, axis.y * sh, axis.z * sh, ch);
}

// Rows 0-2 of m times the quaternion's rotation (fourth components kept).
void tcRotateRows(KzMatrix* m, const KzVector3& q) {
    const KzMatrix r = nCnsMath::matrixFromQuat(q);
    KzMatrix out = *m;
    for (u32 i = 0; i < 3; ++i)
        for (u32 c = 0; c < 3; ++c) out.m[i][c] = m->m[i][0] * r.m[0][c] + m->m[i][1] * r.m[1][c] + m->m[i][2] * r.m[2][c];
    *m = out;
}

}  // namespace

// ---- pose read-in and root frame ------------------------------------------------

void Group::rootFrame(KzMatrix* root, KzMatrix* pose, bool* found) const {
    uModel* model = mpUnit->mpModel;
    const KzMatrix& world = model->getWorldMatrix();
    const Node* first = node(0);
    *found = true;
    uModel::Joint* joint = nullptr;
    if (first->mAttach == 0 || first->mAttach == 2) {
        *root = *pose = world;
        return;
    }
    const bool own = first->mAttach != 3;
    joint = jointOf(own ? first->mJointNo : first->mRefJntNo);
    if (!joint) {
        *found = false;
        *root = *pose = world;
        return;
    }
    if (!own || (mpUnit->mAttr & ATTR_WORLD_JOINTS)) {
        *root = parentWorld(joint);
        tcSetTranslation(root, tcTranslation(joint->mWmat));
        *pose = joint->mWmat;
        return;
    }
    const KzMatrix parent = parentWorld(joint);
    KzMatrix frame = KzMatrix::identity();
    frame.m[3][0] = joint->mTrans.x, frame.m[3][1] = joint->mTrans.y, frame.m[3][2] = joint->mTrans.z;
    if (mAttribute & FORCE_MIRROR_ROOT) frame.m[0][0] = -1.0f;
    *root = nCnsMath::mul(frame, parent);
    *pose = nCnsMath::mul(tcLocal(joint), parent);
}

void Group::readPose() {
    if (!isActive() || mNodeNum == 0 || !mpUnit->mpModel) return;
    // Every bound joint must still be there; a model whose joints changed
    // lets the group go instead of reading past them.
    for (u32 i = 0; i < mNodeNum; ++i) {
        if (!jointOf(node(i)->mJointNo)) {
            mLost = true;
            return;
        }
    }
    bool found;
    KzMatrix pose;
    rootFrame(&mRootMat, &pose, &found);
    mRootDelta.w = 1.0f;
    node(0)->mPosePos = tcTranslation(pose);
    const bool worldJoints = (mpUnit->mAttr & ATTR_WORLD_JOINTS) != 0;
    const bool poseSpring = (mAttribute & FORCE_SPRING) && (mAttribute & FORCE_SPRING_TO_POSE);
    for (u32 i = 0; i < mNodeNum; ++i) {
        Node* n = node(i);
        n->mHitFlags = 0;
        if (i >= 1 && (poseSpring || (n->mPoseChain & 1))) {
            uModel::Joint* joint = jointOf(n->mJointNo);
            pose = worldJoints ? joint->mWmat : nCnsMath::mul(tcLocal(joint), pose);
            n->mPosePos = tcTranslation(pose);
        }
        if (n->mAttach == 1) {
            if (n->mRotMode) {
                for (u32 r = 0; r < 3; ++r)
                    for (u32 c = 0; c < 4; ++c) n->mMat.m[r][c] = pose.m[r][c];
            }
            n->setPosition(tcTranslation(pose));
        } else if (n->mAttach == 3) {
            if (uModel::Joint* ref = jointOf(n->mRefJntNo)) n->setPosition(tcTranslation(ref->mWmat));
        }
    }
}

void Group::refreshRootFrame() {
    if (!isActive() || mNodeNum == 0 || !mpUnit->mpModel) return;
    uModel* model = mpUnit->mpModel;
    const KzMatrix& world = model->getWorldMatrix();
    Node* first = node(0);
    switch (first->mAttach) {
    case 0:
        mRootMat = world;
        mRootDelta = KzVector3(0.0f, 0.0f, 0.0f, 0.0f);
        return;
    case 2:
        mRootMat = world;
        tcSetTranslation(&mRootMat, first->getPosition());
        break;
    default: {
        KzMatrix pose;
        bool found;
        rootFrame(&mRootMat, &pose, &found);
        break;
    }
    }
    mRootDelta = tcSub(tcTranslation(mRootMat), first->getPosition());
}

// ---- integration ------------------------------------------------------------------

void Group::integrate() {
    if (!isActive() || (mAttribute & FORCE_NO_INTEGRATION)) return;
    const uCnsTinyChain* u = mpUnit;
    const f32 dt = u->mStepDelta;
    const f32 r = dt / u->mPrevStepDelta;
    const f32 gs = u->mGravityScaling * dt * dt;
    const f32 gx = mGravity.x * gs, gy = mGravity.y * gs, gz = mGravity.z * gs;
    const f32 kw = u->mWindScaling * mWindCoef;
    const f32 ks = u->mSpringScaling * mSpringCoef;
    const f32 damp = (1.0f - u->mGlobalDamping) * (1.0f - mDamping);
    const bool timeScaled = (u->mAttr & ATTR_TIME_SCALED) != 0;
    const f32 k = timeScaled ? (1.0f - damp) * (dt / u->mStepTime) * 0.5f : 0.0f;
    const bool capped = (mAttribute & FORCE_SPEED_CAP) != 0;
    const f32 cap = mLimitForce * dt;
    const bool carrier = (u->mAttr & ATTR_TRANS_PARENT) && u->mStepCount == 1;
    const bool carrierMatrix = carrier && (u->mAttr & ATTR_TRANS_PARENT_MATRIX);
    const f32 blend = u->mTransParentBlend;
    // The carrier's motion, worked out once for the group (only in the
    // frame's first sub-step).
    KzMatrix carry;
    KzVector3 carrierShift(0.0f, 0.0f, 0.0f, 0.0f);
    if (carrierMatrix) {
        const KzMatrix inv = u->mScaled ? nCnsMath::generalInverse(u->mPrevTransParentMat)
                                        : tcRigidInverse(u->mPrevTransParentMat);
        carry = nCnsMath::mul(inv, u->mTransParentMat);
    } else if (carrier) {
        carrierShift = tcScale(tcSub(tcTranslation(u->mTransParentMat), tcTranslation(u->mPrevTransParentMat)), blend);
    }
    auto moveByCarrier = [&](KzVector3 p) {
        if (!carrierMatrix) return tcAdd(p, carrierShift);
        const KzVector3 moved = tcPoint(p, carry);
        return KzVector3(p.x + (moved.x - p.x) * blend, p.y + (moved.y - p.y) * blend, p.z + (moved.z - p.z) * blend,
                         0.0f);
    };
    sScene* scene = (u->mAttr & ATTR_GRASS_WIND) ? sScene::getInstance() : nullptr;
    const bool spring = (mAttribute & FORCE_SPRING) && ks != 0.0f;
    const bool restSpring = spring && !(mAttribute & FORCE_SPRING_TO_POSE);
    // Adding a zero wind changes nothing: the wind terms run only when a
    // wind can be there.
    const KzVector3& local = u->mLocalWind;
    const bool localWind = kw != 0.0f && (local.x != 0.0f || local.y != 0.0f || local.z != 0.0f);
    const bool grassWind = kw != 0.0f && scene;
    const f32 carryScale = 1.0f - u->mGlobalTransForceCoef * mTransForceCoef;
    const f32 rd = r * damp;
    const f32 kv = (1.0f - k) * r, kInv = 1.0f / (1.0f + k);
    KzMatrix frame;
    if (restSpring) frame = mRootMat;
    f32 cx = 0.0f, cy = 0.0f, cz = 0.0f;  // the root carry
    // The node's point and old point are kept as named scalars: a vector
    // built through memory lane by lane is then read back four-wide, and
    // that read waits for the narrow writes to drain.
    for (u32 i = 0; i < mNodeNum; ++i) {
        Node* n = node(i);
        f32* p = n->mMat.m[3];
        f32 px = p[0], py = p[1], pz = p[2];
        n->mPrePos = KzVector3(px, py, pz, 0.0f);
        if (n->mAttach != 0) continue;
        f32 ox = n->mOldPos.x, oy = n->mOldPos.y, oz = n->mOldPos.z;
        if (carrier) {
            const KzVector3 movedPos = moveByCarrier(KzVector3(px, py, pz, 0.0f));
            const KzVector3 movedOld = moveByCarrier(KzVector3(ox, oy, oz, 0.0f));
            px = movedPos.x, py = movedPos.y, pz = movedPos.z;
            ox = movedOld.x, oy = movedOld.y, oz = movedOld.z;
        }
        if (i == 1 && node(0)->mAttach != 0) {
            Node* first = node(0);
            const KzVector3 base = carrier ? moveByCarrier(first->mOldPos) : first->mOldPos;
            const f32* fp = first->mMat.m[3];
            const f32 fx0 = fp[0], fy0 = fp[1], fz0 = fp[2];
            cx = (fx0 - base.x) * carryScale, cy = (fy0 - base.y) * carryScale, cz = (fz0 - base.z) * carryScale;
            first->mOldPos = KzVector3(fx0, fy0, fz0, 0.0f);
        }
        px += cx, py += cy, pz += cz;
        ox += cx, oy += cy, oz += cz;
        f32 fx = 0.0f, fy = 0.0f, fz = 0.0f;
        if (spring && i >= 1) {
            if (restSpring) {
                const uModel::Joint* joint = jointOf(n->mJointNo);
                if (joint) {
                    if (!(n->mAttr & 1)) {
                        const KzVector3 target = tcPoint(joint->mTrans, frame);
                        fx += (target.x - px) * ks, fy += (target.y - py) * ks, fz += (target.z - pz) * ks;
                    }
                    frame = nCnsMath::mul(tcLocal(joint), node(i - 1)->mMat);
                }
            } else if (!(n->mAttr & 1)) {
                fx += (n->mPosePos.x - px) * ks, fy += (n->mPosePos.y - py) * ks, fz += (n->mPosePos.z - pz) * ks;
            }
        }
        if (grassWind || localWind) {
            const f32 e = n->mWindCoef * kw * dt * dt;
            if (grassWind) {
                const KzVector3 pos(px, py, pz, 0.0f);
                uGrassWind* winds[8];
                const KzAABB box{KzVector3(px - n->mR, py - n->mR, pz - n->mR, 0.0f),
                                 KzVector3(px + n->mR, py + n->mR, pz + n->mR, 0.0f)};
                const u32 count = scene->gatherUnits(8, box, winds, 0xFFFFFFFFu, 0xFFFFFFFFu);
                for (u32 w = 0; w < count && w < 8; ++w) {
                    KzVector3 wind(0.0f, 0.0f, 0.0f, 0.0f);
                    winds[w]->sampleWind(&wind, pos);
                    fx += wind.x * e, fy += wind.y * e, fz += wind.z * e;
                }
            }
            const f32 h = e * 0.5f;
            fx += local.x * h, fy += local.y * h, fz += local.z * h;
        }
        const f32 vx = px - ox, vy = py - oy, vz = pz - oz;
        f32 sx, sy, sz;
        if (!timeScaled) {
            sx = vx * rd + gx + fx, sy = vy * rd + gy + fy, sz = vz * rd + gz + fz;
        } else {
            sx = (gx + vx * kv) * kInv + fx, sy = (gy + vy * kv) * kInv + fy, sz = (gz + vz * kv) * kInv + fz;
        }
        n->mOldPos = KzVector3(px, py, pz, 0.0f);
        if (capped) {
            const f32 len2 = sx * sx + sy * sy + sz * sz;
            if (len2 > cap * cap && len2 != 0.0f) {
                const f32 scale = cap / std::sqrt(len2);
                sx *= scale, sy *= scale, sz *= scale;
            }
        }
        p[0] = px + sx, p[1] = py + sy, p[2] = pz + sz;
    }
}

// ---- stretch, angle limit, posture ----------------------------------------------------

void Group::solveStretch() {
    const u32 n = mNodeNum;
    if (n < 2) return;
    const bool tipFirst = (mAttribute & FORCE_TIP_FIRST) != 0;
    const bool stretchOnly = (mAttribute & FORCE_STRETCH_ONLY) != 0;
    const bool lowerOnly = (mAttribute & FORCE_LOWER_ONLY) != 0;
    const bool restLength = (mAttribute & FORCE_REST_LENGTH) != 0;
    // Each segment starts from the node the previous one just corrected.
    // That node's point stays in registers from one segment to the next, so
    // the chain of corrections never waits on its own stores.
    const f32* start = node(tipFirst ? n - 1 : 0)->mMat.m[3];
    f32 sx = start[0], sy = start[1], sz = start[2];
    for (u32 k = 1; k < n; ++k) {
        const u32 i = tipFirst ? n - k : k;
        Node* a = node(i - 1);
        Node* b = node(i);
        f32* pa = a->mMat.m[3];
        f32* pb = b->mMat.m[3];
        f32 ax, ay, az, bx, by, bz;
        if (tipFirst) {
            ax = pa[0], ay = pa[1], az = pa[2];
            bx = sx, by = sy, bz = sz;
        } else {
            ax = sx, ay = sy, az = sz;
            bx = pb[0], by = pb[1], bz = pb[2];
        }
        const f32 dx = ax - bx, dy = ay - by, dz = az - bz;
        const f32 rest2 = a->mLength * a->mLength;
        const f32 den = dx * dx + dy * dy + dz * dz + rest2;
        // A segment with no rest length and no length has nothing to correct.
        const f32 g = den != 0.0f ? rest2 / den - 0.5f : 0.0f;
        if (den != 0.0f && !(stretchOnly && g >= 0.0f)) {
            const f32 gd = g * a->mElasticCoef;
            const f32 ex = dx * gd, ey = dy * gd, ez = dz * gd;  // the half correction
            const bool aFree = a->mAttach == 0, bFree = b->mAttach == 0;
            if (aFree && bFree) {
                if (lowerOnly) {
                    bx -= 2.0f * ex, by -= 2.0f * ey, bz -= 2.0f * ez;
                    pb[0] = bx, pb[1] = by, pb[2] = bz;
                } else {
                    const f32 sum = a->mMass + b->mMass;
                    const f32 inv = sum != 0.0f ? 2.0f / sum : 0.0f;
                    const f32 wa = sum != 0.0f ? b->mMass * inv : 1.0f;
                    const f32 wb = sum != 0.0f ? a->mMass * inv : 1.0f;
                    if (!restLength) {
                        ax += wa * ex, ay += wa * ey, az += wa * ez;
                        bx -= wb * ex, by -= wb * ey, bz -= wb * ez;
                        pa[0] = ax, pa[1] = ay, pa[2] = az;
                        pb[0] = bx, pb[1] = by, pb[2] = bz;
                    } else if (!tipFirst) {
                        a->mOldPos = tcSub(a->mOldPos, KzVector3(wa * ex, wa * ey, wa * ez, 0.0f));
                        bx -= 2.0f * ex, by -= 2.0f * ey, bz -= 2.0f * ez;
                        pb[0] = bx, pb[1] = by, pb[2] = bz;
                        b->mOldPos = tcSub(b->mOldPos, KzVector3(wa * ex, wa * ey, wa * ez, 0.0f));
                    }
                }
            } else if (aFree) {
                ax += 2.0f * ex, ay += 2.0f * ey, az += 2.0f * ez;
                pa[0] = ax, pa[1] = ay, pa[2] = az;
            } else if (bFree) {
                bx -= 2.0f * ex, by -= 2.0f * ey, bz -= 2.0f * ez;
                pb[0] = bx, pb[1] = by, pb[2] = bz;
            }
        }
        if (tipFirst) {
            sx = ax, sy = ay, sz = az;
        } else {
            sx = bx, sy = by, sz = bz;
        }
    }
}

void Group::solveAngleLimit() {
    const uCnsTinyChain* u = mpUnit;
    KzMatrix frame = mRootMat;
    if (u->mNonUniformScale && u->mpModel) {
        const KzVector3& s = u->mpModel->mScale;
        nCnsMath::scaleRow(frame, 0, 1.0f / (s.x + kTinyEps));
        nCnsMath::scaleRow(frame, 1, 1.0f / (s.y + kTinyEps));
        nCnsMath::scaleRow(frame, 2, 1.0f / (s.z + kTinyEps));
    } else if (u->mScaled) {
        for (u32 r = 0; r < 3; ++r) nCnsMath::scaleRow(frame, r, 1.0f / u->mModelScale);
    }
    const f32 kr = 1.0f - u->mReflectScaling * mReflectCoef;
    for (u32 i = 1; i < mNodeNum; ++i) {
        Node* a = node(i - 1);
        Node* b = node(i);
        const u32 mode = a->mAngleMode;
        if (mode != 0) {
            KzVector3 axis[3];
            for (u32 j = 0; j < 3; ++j) {
                const f32* row = a->mAngleAxis.m[j];
                for (u32 c = 0; c < 4; ++c) {
                    (&axis[j].x)[c] = row[0] * frame.m[0][c] + row[1] * frame.m[1][c] + row[2] * frame.m[2][c] +
                                      row[3] * frame.m[3][c];
                }
            }
            const KzVector3 d = tcSub(b->getPosition(), a->getPosition());
            f32 c[3] = {tcDot(axis[0], d), tcDot(axis[1], d), tcDot(axis[2], d)};
            if (mode == 2) c[2] = 0.0f;
            const f32 l = std::sqrt(c[0] * c[0] + c[1] * c[1] + c[2] * c[2]);
            if (l <= kTinyEps) continue;
            const f32 n0 = c[0] / l, n1 = c[1] / l, n2 = c[2] / l;
            bool correct = true;
            f32 target[3] = {c[0], c[1], c[2]};
            if (a->mLimitCos <= n0) {
                correct = mode == 2;
            } else {
                const f32 s = a->mLimitSin / (std::sqrt(n1 * n1 + n2 * n2) + kTinyEps);
                const f32 lambda = (mAttribute & FORCE_REST_LENGTH) ? a->mLength : l;
                target[0] = a->mLimitCos * lambda, target[1] = n1 * s * lambda, target[2] = n2 * s * lambda;
            }
            if (correct) {
                KzVector3 delta(0.0f, 0.0f, 0.0f, 0.0f);
                for (u32 j = 0; j < 3; ++j) delta = tcAdd(delta, tcScale(axis[j], target[j]));
                delta = tcSub(delta, d);
                KzVector3 pa = a->getPosition(), pb = b->getPosition();
                if (!(mAttribute & FORCE_LOWER_ONLY) && a->isFree()) {
                    if (b->isFree()) {
                        const f32 sum = a->mMass + b->mMass;
                        const f32 sa = sum != 0.0f ? b->mMass / sum : 0.5f;
                        const f32 sb = sum != 0.0f ? a->mMass / sum : 0.5f;
                        pa = tcSub(pa, tcScale(delta, sa));
                        pb = tcAdd(pb, tcScale(delta, sb));
                        a->mOldPos = tcSub(a->mOldPos, tcScale(delta, sa * kr));
                        b->mOldPos = tcAdd(b->mOldPos, tcScale(delta, sb * kr));
                    } else {
                        pa = tcSub(pa, delta);
                        a->mOldPos = tcSub(a->mOldPos, tcScale(delta, kr));
                    }
                } else if (b->isFree()) {
                    pb = tcAdd(pb, delta);
                    b->mOldPos = tcAdd(b->mOldPos, tcScale(delta, kr));
                }
                a->setPosition(pa);
                b->setPosition(pb);
                a->mHitFlags |= 8;
            }
        }
        if (i + 1 == mNodeNum) continue;
        const KzVector3 seg = tcSub(b->getPosition(), a->getPosition());
        const f32 len = std::sqrt(tcDot(seg, seg));
        // A segment of no length gives no direction: the frame stays.
        if (len <= kTinyEps) continue;
        const KzVector3 v = tcDirection(a->mRestDir, frame);
        const KzVector3 q = tcShortestArc(v, tcScale(seg, 1.0f / len));
        frame = nCnsMath::mul(frame, nCnsMath::matrixFromQuat(q));
    }
}

void Group::updatePosture() {
    if (!isActive() || mNodeNum == 0) return;
    const uCnsTinyChain* u = mpUnit;
    const bool compensated = u->isScaleCompensated();
    const KzVector3 scale = u->mpModel ? u->mpModel->mScale : KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
    KzMatrix frame = mRootMat;
    if (compensated) {
        for (u32 r = 0; r < 3; ++r) nCnsMath::setRowLength(frame, r, 1.0f);
    }
    for (u32 i = 1; i < mNodeNum; ++i) {
        Node* a = node(i - 1);
        Node* b = node(i);
        KzVector3 d = tcSub(b->getPosition(), a->getPosition());
        if (compensated) {
            d = KzVector3(d.x / (scale.x + kTinyEps), d.y / (scale.y + kTinyEps), d.z / (scale.z + kTinyEps), 0.0f);
        }
        const f32 len = std::sqrt(tcDot(d, d));
        b->mCurLength = len;
        if (len <= kTinyEps) {
            a->mSegRot = KzVector3(0.0f, 0.0f, 0.0f, 1.0f);
        } else {
            KzVector3 v = tcDirection(a->mRestDir, frame);
            if (!compensated && u->mScaled) {
                const f32 l = std::sqrt(tcDot(v, v));
                if (l >= kTinyEps) v = tcScale(v, 1.0f / l);
            }
            a->mSegRot = tcShortestArc(v, tcScale(d, 1.0f / len));
        }
        tcRotateRows(&frame, a->mSegRot);
        for (u32 r = 0; r < 3; ++r)
            for (u32 c = 0; c < 4; ++c) a->mMat.m[r][c] = frame.m[r][c];
    }
    if (compensated) {
        for (u32 i = 0; i + 1 < mNodeNum; ++i) {
            KzMatrix& m = node(i)->mMat;
            for (u32 r = 0; r < 3; ++r) {
                m.m[r][0] *= scale.x + kTinyEps;
                m.m[r][1] *= scale.y + kTinyEps;
                m.m[r][2] *= scale.z + kTinyEps;
            }
        }
    }
    if (mNodeNum > 1 && node(mNodeNum - 1)->mRotMode == 0) {
        Node* tip = node(mNodeNum - 1);
        const Node* before = node(mNodeNum - 2);
        for (u32 r = 0; r < 3; ++r)
            for (u32 c = 0; c < 4; ++c) tip->mMat.m[r][c] = before->mMat.m[r][c];
        tip->mSegRot = KzVector3(0.0f, 0.0f, 0.0f, 1.0f);
    }
}

// ---- write-back ---------------------------------------------------------------------------

void Group::solveChild(u32 index, uModel::Joint* joint, uModel* model) {
    uCnsTinyChain* u = mpUnit;
    if (!u || !joint || index >= mNodeNum || (u->mAttr & ATTR_OFF)) return;
    Node* n = node(index);
    if (!u->mEnable) {
        if (u->mAttr & ATTR_KEEP_ON_RESET) {
            n->mMat = joint->mWmat;
            n->mOldPos = tcTranslation(joint->mWmat);
        }
        return;
    }
    if ((u->mAttr & ATTR_FORCED_UPDATE) && !u->mForcedUpdate) return;
    if (!u->mStepped && !(u->mAttr & ATTR_NO_STEP)) u->step(model);
    if (!isActive()) return;
    const f32 w = u->mBlendWeight;
    if (w == 1.0f) {
        joint->mWmat = n->mMat;
        if (mRootDelta.w == 0.0f) {
            joint->mWmat.m[3][0] += mRootDelta.x, joint->mWmat.m[3][1] += mRootDelta.y;
            joint->mWmat.m[3][2] += mRootDelta.z, joint->mWmat.m[3][3] += mRootDelta.w;
        }
        return;
    }
    if (w == 0.0f) return;
    const KzMatrix parent = parentWorld(joint);
    const KzMatrix inv = u->mScaled ? nCnsMath::generalInverse(parent) : tcRigidInverse(parent);
    const KzMatrix chainLocal = nCnsMath::mul(n->mMat, inv);
    KzVector3 qc = nModelMath::matrixQuat(chainLocal);
    const KzVector3& qa = joint->mQuat;
    if (nModelMath::dot4(qc, qa) < 0.0f) qc = KzVector3(-qc.x, -qc.y, -qc.z, -qc.w);
    const KzVector3 q = nModelMath::normalize4(KzVector3(qa.x + (qc.x - qa.x) * w, qa.y + (qc.y - qa.y) * w,
                                                         qa.z + (qc.z - qa.z) * w, qa.w + (qc.w - qa.w) * w));
    KzMatrix local = nCnsMath::matrixFromQuat(q);
    KzVector3 t = joint->mTrans;
    if (index != 0) {
        f32 rest = std::sqrt(tcDot(t, t));
        if (!u->isScaleCompensated()) rest *= u->mModelScale;
        const f32 f = (n->mCurLength / (rest + kTinyEps) - 1.0f) * w + 1.0f;
        t = tcScale(t, f);
    }
    local.m[3][0] = t.x, local.m[3][1] = t.y, local.m[3][2] = t.z, local.m[3][3] = 1.0f;
    joint->mWmat = nCnsMath::mul(local, parent);
}

// ---- the frame step ----------------------------------------------------------------------

void uCnsTinyChain::setupPassSchedule() {
    const u32 counts[6] = {mSolveStrNum, mSolveAngNum, mSolveMdlColNum, mSolveSelColNum, mSolveScrColNum, mSolveChnColNum};
    mPassNum = *std::max_element(counts, counts + 6);
    const f32 n = static_cast<f32>(mPassNum);
    auto period = [n](u32 count) { return count ? n / static_cast<f32>(count) : 0.0f; };
    mStrPeriod = period(mSolveStrNum);
    mAngPeriod = period(mSolveAngNum);
    mMdlPeriod = period(mSolveMdlColNum);
    mSelPeriod = period(mSolveSelColNum);
    mScrPeriod = period(mSolveScrColNum);
    mChnPeriod = period(mSolveChnColNum);
}

void uCnsTinyChain::applyWarp(const KzMatrix& previous, const KzMatrix& current) {
    const KzMatrix carry = nCnsMath::mul(tcRigidInverse(previous), current);
    for (u32 g = 0; g < mGroupNum; ++g) {
        cChainGroup* group = chainGroup(g);
        for (u32 i = 0; i < group->mNodeNum; ++i) {
            cChainNode* n = group->node(i);
            n->setPosition(tcPoint(n->getPosition(), carry));
            n->mOldPos = tcPoint(n->mOldPos, carry);
        }
    }
}

void uCnsTinyChain::updateWind() {
    if (mWindNum == 0) return;
    const u32 count = std::min(mWindNum, WIND_MAX);
    const cFrameClock* clock = cFrameClock::getInstance();
    const u32 frame = clock ? clock->getFrameTimer() : 0;
    KzVector3 wind(0.0f, 0.0f, 0.0f, 0.0f);
    for (u32 i = 0; i < count; ++i) {
        const u32 cycle = mWindCycle[i];
        if (cycle == 0) {
            wind = tcAdd(wind, mWindAmp[i]);
            continue;
        }
        const u32 k = ((frame % cycle) * 4096u / cycle) & 4095u;
        wind = tcAdd(wind, tcScale(mWindAmp[i], sinTable()[k]));
    }
    mLocalWind = wind;
}

void uCnsTinyChain::collideChains() {
    for (u32 a = 0; a < mGroupNum; ++a) {
        cChainGroup* first = chainGroup(a);
        if (!first->isActive() || !(first->mAttribute & cChainGroup::COL_CHAIN)) continue;
        for (u32 b = a + 1; b < mGroupNum; ++b) {
            cChainGroup* second = chainGroup(b);
            if (second->isActive() && (second->mAttribute & cChainGroup::COL_CHAIN)) first->collideChain(second);
        }
    }
}

void uCnsTinyChain::runSequential() {
    for (u32 g = 0; g < mGroupNum; ++g) {
        cChainGroup* group = chainGroup(g);
        if (!group->isActive()) continue;
        if (!(mAttr & ATTR_NO_STRETCH)) {
            for (u32 k = 0; k < mSolveStrNum; ++k) group->solveStretch();
        }
        if (group->mAttribute & cChainGroup::FORCE_ANGLE_LIMIT) {
            for (u32 k = 0; k < mSolveAngNum; ++k) group->solveAngleLimit();
        }
        if (mAttr & ATTR_NO_COLLISION) continue;
        if (group->mAttribute & cChainGroup::COL_SELF) {
            for (u32 k = 0; k < mSolveSelColNum; ++k) group->collideSelf();
        }
        if (group->mAttribute & cChainGroup::COL_NODE) group->collideNodeWorld();
        if ((group->mAttribute & cChainGroup::COL_MODEL) && mpModelColRes) {
            for (u32 k = 0; k < mSolveMdlColNum; ++k) group->collideModel();
        }
        if (group->mAttribute & cChainGroup::COL_SCROLL) {
            for (u32 k = 0; k < mSolveScrColNum; ++k) group->collideScroll();
        }
    }
    if (mAttr & ATTR_NO_COLLISION) return;
    for (u32 k = 0; k < mSolveChnColNum; ++k) collideChains();
}

void uCnsTinyChain::planInterleaved(std::vector<u32>* plan) {
    setupPassSchedule();
    plan->assign(mPassNum, 0);
    const u32 counts[PASS_KIND_NUM] = {mSolveStrNum, mSolveAngNum, mSolveSelColNum,
                                       mSolveMdlColNum, mSolveScrColNum, mSolveChnColNum};
    // A kind of count c runs where (i + 1) c / N passes a whole number: the
    // period N / c added up exactly, so that rounding never drops a run.
    for (u32 i = 0; i < mPassNum; ++i) {
        for (u32 kind = 0; kind < PASS_KIND_NUM; ++kind) {
            if (counts[kind] && (i + 1) * counts[kind] / mPassNum > i * counts[kind] / mPassNum) {
                (*plan)[i] |= 1u << kind;
            }
        }
    }
}

void uCnsTinyChain::runInterleaved() {
    std::vector<u32> plan;
    planInterleaved(&plan);
    for (u32 passes : plan) {
        for (u32 g = 0; g < mGroupNum; ++g) {
            cChainGroup* group = chainGroup(g);
            if (group->isActive() && (passes & PASS_STRETCH)) group->solveStretch();
        }
        for (u32 g = 0; g < mGroupNum; ++g) {
            cChainGroup* group = chainGroup(g);
            if (group->isActive() && (passes & PASS_ANGLE) && (group->mAttribute & cChainGroup::FORCE_ANGLE_LIMIT)) {
                group->solveAngleLimit();
            }
        }
        if (mAttr & ATTR_NO_COLLISION) continue;
        for (u32 g = 0; g < mGroupNum; ++g) {
            cChainGroup* group = chainGroup(g);
            if (group->isActive() && (passes & PASS_SELF) && (group->mAttribute & cChainGroup::COL_SELF)) {
                group->collideSelf();
            }
        }
        // The collision-node response runs in every iteration.
        for (u32 g = 0; g < mGroupNum; ++g) {
            cChainGroup* group = chainGroup(g);
            if (group->isActive() && (group->mAttribute & cChainGroup::COL_NODE)) group->collideNodeWorld();
        }
        for (u32 g = 0; g < mGroupNum && mpModelColRes && (passes & PASS_MODEL); ++g) {
            cChainGroup* group = chainGroup(g);
            if (group->isActive() && (group->mAttribute & cChainGroup::COL_MODEL)) group->collideModel();
        }
        for (u32 g = 0; g < mGroupNum; ++g) {
            cChainGroup* group = chainGroup(g);
            if (group->isActive() && (passes & PASS_SCROLL) && (group->mAttribute & cChainGroup::COL_SCROLL)) {
                group->collideScroll();
            }
        }
        if (passes & PASS_CHAIN) collideChains();
    }
}

void uCnsTinyChain::step(uModel* model) {
    mStepped = true;
    if ((mAttr & ATTR_TIME_SCALED) && mTimeScale <= 0.001f) return;
    const cFrameClock* clock = cFrameClock::getInstance();
    const f32 fps = clock && clock->getFrameRate() > 0.0f ? clock->getFrameRate() : 60.0f;
    const f32 delta = clock ? clock->getDeltaTime() : 1.0f;
    mTimeRest += std::min(delta / fps, 0.05f);
    f32 threshold = (mAttr & ATTR_VARIABLE_FIRST_STEP) ? 0.0f : mStepTime;
    if (mStabilizeNum != 0) {
        mTimeRest = mStepTime;
        threshold = 0.0f;
    }
    // A step length of 0 or less could never use the time up: no sub-step.
    if (mStepTime <= 0.0f) mTimeRest = 0.0f;
    if (mStepTime <= 0.0f || threshold >= mTimeRest) {
        if (!(mAttr & ATTR_KEEP_ROOT)) {
            for (u32 g = 0; g < mGroupNum; ++g) chainGroup(g)->refreshRootFrame();
        }
        return;
    }
    uModel* owner = model ? model : mpModel;
    if (mWarp && owner) {
        applyWarp(mPrevModelMat, owner->getWorldMatrix());
        mWarp = 0;
    }
    for (u32 g = 0; g < mGroupNum; ++g) chainGroup(g)->readPose();
    if (cUnit* parent = mpTransParent.get()) {
        if (parent->isKindOf(uCoord::DTI)) {
            if (const KzMatrix* m = static_cast<uCoord*>(parent)->getJointMatrix(-1)) mTransParentMat = *m;
        }
    }
    mStepCount = 0;
    do {
        ++mStepCount;
        mStepDelta = std::min(mTimeRest, mStepTime);
        if (mAttr & ATTR_TIME_SCALED) mStepDelta *= mTimeScale;
        updateWind();
        for (u32 g = 0; g < mGroupNum; ++g) chainGroup(g)->integrate();
        if (mAttr & ATTR_INTERLEAVED) {
            runInterleaved();
        } else {
            runSequential();
        }
        mPrevTimeScale = mTimeScale;
        mPrevStepDelta = mStepDelta;
        if (mStabilizeNum != 0) {
            if (--mStabilizeNum == 0) mTimeRest = 0.0f;
        } else {
            threshold = mStepTime;
            mTimeRest -= mStepDelta;
            if (mTimeRest <= 0.0f) mTimeRest = 0.0f;
        }
    } while (mTimeRest > threshold);
    for (u32 g = 0; g < mGroupNum; ++g) chainGroup(g)->updatePosture();
    if (mAttr & ATTR_TRANS_PARENT) mPrevTransParentMat = mTransParentMat;
    if (owner) mPrevModelMat = owner->getWorldMatrix();
}
