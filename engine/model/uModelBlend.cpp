// uModel's joint evaluation: every layer with a motion samples the tracks
// bound to each joint and the layers are combined in index order (the first
// writes; later ones blend, add or overwrite by their weights). The simple
// evaluator handles rotation and translation; the full one adds scale,
// mirrored layers and the chain joint types that turn an animated end
// position into a direction and a length for the joint solvers.
#include <emmintrin.h>

#include <cmath>

#include "engine/model/uModel.h"
#include "engine/model/uModelMath.h"

namespace {

using nModelMath::identityQuat;

bool blendIsChainRoot(u8 type) {
    return type == 5 || type == 6 || (type >= 15 && type <= 18) || type == 21 || type == 22 ||
           (type >= 44 && type <= 51);
}

KzMatrix blendLocal(const KzVector3& q, const KzVector3& t) {
    KzMatrix m;
    KzVector3 r[3];
    nModelMath::quatRows(q, r);
    for (u32 i = 0; i < 3; ++i) nModelMath::setRow(m, i, r[i]);
    nModelMath::setRow(m, 3, KzVector3(t.x, t.y, t.z, 1.0f));
    return m;
}

}  // namespace

void uModel::blendJoints() {
    using namespace nModelMath;
    const __m128 xyzMask = _mm_castsi128_ps(_mm_setr_epi32(-1, -1, -1, 0));
    const __m128 one = _mm_setr_ps(1.0f, 1.0f, 1.0f, 0.0f);
    u32 state = 1;
    for (u32 i = 0; i < mBlendNum; ++i) {
        Motion& m = mMotion[i];
        if (!m.hasMotion()) continue;
        if (m.mAttr & Motion::ATTR_OVERWRITE) state |= 4;
        const bool additive = (m.mAttr & Motion::ATTR_ADDITIVE) != 0;
        const bool restZero = additive || isRestPoseIdentity();
        const f32 frame = m.mSampleFrame;
        if (m.mpJointWork) {
            for (u32 j = 0; j < mJointNum; ++j) {
                Joint& joint = mJoint[j];
                if (joint.mAttr & Joint::ATTR_NO_MOTION) continue;
                JointTrackWork& w = m.mpJointWork[j];
                if (state != 1 && !(w.mFlags & 0xF)) continue;
                KzVector3 rot = w.mRot.getTrack() ? w.mRot.sample(frame)
                                : restZero       ? identityQuat()
                                                 : matrixQuat(mpModel->mpLocalMatrix[j]);
                const KzVector3 trans = w.mTrans.getTrack() ? w.mTrans.sample(frame)
                                        : restZero         ? zeroVector()
                                                           : joint.mOffset;
                const __m128 t = _mm_and_ps(_mm_load_ps(&trans.x), xyzMask);
                if (state != 0) {
                    joint.mQuat = rot;
                    _mm_store_ps(&joint.mTrans.x, t);
                    _mm_store_ps(&joint.mScale.x, one);
                    continue;
                }
                const f32 wr = w.mRot.getWeight() * m.mBlend;
                const f32 wt = w.mTrans.getWeight() * m.mBlend;
                const __m128 current = _mm_load_ps(&joint.mTrans.x);
                if (additive) {
                    if (rot.w < 0.0f) rot = KzVector3(-rot.x, -rot.y, -rot.z, -rot.w);
                    joint.mQuat = mul(nlerp(identityQuat(), rot, wr), joint.mQuat);
                    const __m128 offset = _mm_load_ps(&joint.mOffset.x);
                    _mm_store_ps(&joint.mTrans.x,
                                 _mm_add_ps(current, _mm_and_ps(_mm_mul_ps(_mm_sub_ps(t, offset), _mm_set1_ps(wt)),
                                                                xyzMask)));
                } else {
                    _mm_store_ps(&joint.mQuat.x, nlerpPs(_mm_load_ps(&joint.mQuat.x), _mm_load_ps(&rot.x), wr));
                    _mm_store_ps(&joint.mTrans.x, _mm_add_ps(current, _mm_mul_ps(_mm_sub_ps(t, current), _mm_set1_ps(wt))));
                }
            }
        }
        state = 0;
    }
}

void uModel::blendJointsFull() {
    using namespace nModelMath;
    mSolverEnable = false;
    // The frame-local pose table: the model keeps at most 255 joints.
    static thread_local KzVector3 tableRot[256], tableTrans[256];
    u32 state = 1;
    for (u32 i = 0; i < mBlendNum; ++i) {
        Motion& m = mMotion[i];
        if (!m.hasMotion()) continue;
        if (m.mAttr & Motion::ATTR_OVERWRITE) state |= 4;
        const bool additive = (m.mAttr & Motion::ATTR_ADDITIVE) != 0;
        const bool restZero = additive || isRestPoseIdentity();
        const bool mirror = (m.mAttr & Motion::ATTR_MIRROR) != 0;
        KzVector3 anchor = zeroVector();
        if (m.mpJointWork) {
            for (u32 j = 0; j < mJointNum; ++j) {
                Joint& joint = mJoint[j];
                if (joint.mAttr & Joint::ATTR_NO_MOTION) continue;
                const u32 src = mirror && joint.mSymmetry < mJointNum ? joint.mSymmetry : j;
                JointTrackWork& w = m.mpJointWork[src];
                if (state != 1 && !(w.mFlags & 0xF)) continue;
                const Joint& sj = mJoint[src];
                KzVector3 rot = w.mRot.getTrack() ? w.mRot.sample(m.mSampleFrame)
                                : restZero       ? identityQuat()
                                                 : matrixQuat(mpModel->mpLocalMatrix[src]);
                KzVector3 trans = w.mTrans.getTrack() ? w.mTrans.sample(m.mSampleFrame)
                                  : restZero         ? zeroVector()
                                                     : sj.mOffset;
                trans.w = 0.0f;
                KzVector3 scale = w.mScale.getTrack() ? w.mScale.sample(m.mSampleFrame)
                                                      : KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
                scale.w = 0.0f;
                if (src != j) mirrorJointPose(j, &trans, &rot);
                const f32 wr = w.mRot.getWeight() * m.mBlend;
                const f32 wt = w.mTrans.getWeight() * m.mBlend;
                const f32 ws = w.mScale.getWeight() * m.mBlend;
                tableRot[j] = rot;
                tableTrans[j] = trans;
                if (joint.mType != 0) mSolverEnable = true;
                if (blendIsChainRoot(joint.mType)) {
                    KzMatrix chain = KzMatrix::identity();
                    u32 guard = 0;
                    for (u32 a = joint.mParent; a < mJointNum && guard <= mJointNum; a = mJoint[a].mParent, ++guard)
                        chain = chain * blendLocal(tableRot[a], tableTrans[a]);
                    const KzVector3 local(chain.m[3][0], chain.m[3][1], chain.m[3][2], 0.0f);
                    anchor = rotate(mQuat, local) + mPos;
                } else if (joint.mType == 20) {
                    const KzVector3 p = rotate(mQuat, trans) + mPos;
                    const KzVector3 d = p - anchor;
                    const f32 l = d.length();
                    trans = l < kEpsilon ? d : d * (1.0f / l);
                    joint.mLength = state != 0 ? l : (1.0f - wt) * joint.mLength + wt * l;
                }
                if (state != 0) {
                    joint.mQuat = rot;
                    joint.mTrans = trans;
                    joint.mScale = scale;
                } else if (additive) {
                    if (rot.w < 0.0f) rot = KzVector3(-rot.x, -rot.y, -rot.z, -rot.w);
                    joint.mQuat = mul(nlerp(identityQuat(), rot, wr), joint.mQuat);
                    joint.mTrans += (trans - joint.mOffset) * wt;
                    joint.mScale = KzVector3(joint.mScale.x * (1.0f + (scale.x - 1.0f) * ws),
                                             joint.mScale.y * (1.0f + (scale.y - 1.0f) * ws),
                                             joint.mScale.z * (1.0f + (scale.z - 1.0f) * ws), 0.0f);
                } else {
                    joint.mQuat = nlerp(joint.mQuat, rot, wr);
                    joint.mTrans = lerp3(joint.mTrans, trans, wt);
                    joint.mScale = lerp3(joint.mScale, scale, ws);
                }
                if (joint.mType == 20) {
                    const f32 l = joint.mTrans.length();
                    if (l >= kEpsilon) joint.mTrans = joint.mTrans * (1.0f / l);
                }
            }
        }
        state = 0;
    }
}

void uModel::mirrorJointPose(u32 j, KzVector3* trans, KzVector3* rot) const {
    using namespace nModelMath;
    const u32 s = mJoint[j].mSymmetry;
    if (s >= mJointNum || !mpModel) return;
    const u32 ps = mJoint[s].mParent, pj = mJoint[j].mParent;
    // The rotation rows of a joint's second matrix, each of unit length.
    auto basis = [&](u32 x) {
        KzMatrix b = KzMatrix::identity();
        if (x >= mJointNum || !mpModel->mpInverseBindMatrix) return b;
        const u8 index = mpJointNoMap[mJoint[x].mNo];
        if (index >= mJointNum) return b;
        const KzMatrix& src = mpModel->mpInverseBindMatrix[index];
        for (u32 r = 0; r < 3; ++r) {
            KzVector3 v(src.m[r][0], src.m[r][1], src.m[r][2], 0.0f);
            const f32 l = v.length();
            if (l >= kEpsilon) v = v * (1.0f / l);
            setRow(b, r, v);
        }
        return b;
    };
    auto transpose = [](KzMatrix m) {
        for (u32 r = 0; r < 3; ++r)
            for (u32 c = r + 1; c < 3; ++c) std::swap(m.m[r][c], m.m[c][r]);
        return m;
    };
    KzMatrix a = mpModel->mpLocalMatrix ? mpModel->mpLocalMatrix[s] : KzMatrix::identity();
    KzVector3 r[3];
    quatRows(*rot, r);
    for (u32 i = 0; i < 3; ++i) setRow(a, i, r[i]);
    setRow(a, 3, KzVector3(trans->x, trans->y, trans->z, 1.0f));
    KzMatrix mirrorS = KzMatrix::identity();
    mirrorS.m[0][0] = -1.0f;
    const KzMatrix e = transpose(basis(j)) * mirrorS * (basis(s) * a * transpose(basis(ps))) * mirrorS * basis(pj);
    *trans = KzVector3(e.m[3][0], e.m[3][1], e.m[3][2], 0.0f);
    *rot = matrixQuat(e);
}
