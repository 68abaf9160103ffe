// uModel's joint-solver pass: the waist adjustment, the limb solvers chosen
// by each joint's type, the parent rotation cancel blend.
#include <cmath>

#include "engine/model/uModel.h"
#include "engine/model/uModelMath.h"

uModel::LimbSolverFunc uModel::sLimbSolvers[SOLVER_NUM] = {};

uModel::LimbSolverCall uModel::getLimbSolverCall(u8 type) {
    switch (type) {
        case 3: return {SOLVER_TYPE3, 1.0f, 1.0f, false, false};
        case 4: return {SOLVER_TYPE3, -1.0f, 1.0f, false, false};
        case 5: return {SOLVER_TYPE5, 1.0f, 0.0f, true, false};
        case 6: return {SOLVER_TYPE5, -1.0f, 0.0f, true, false};
        case 7: return {SOLVER_TYPE7, 1.0f, 1.0f, false, false};
        case 8: return {SOLVER_TYPE7, -1.0f, 1.0f, false, false};
        case 9: return {SOLVER_TYPE7, 1.0f, -1.0f, false, false};
        case 10: return {SOLVER_TYPE7, -1.0f, -1.0f, false, false};
        case 11: return {SOLVER_TYPE11, 1.0f, 1.0f, false, false};
        case 12: return {SOLVER_TYPE11, -1.0f, 1.0f, false, false};
        case 13: return {SOLVER_TYPE13, 1.0f, 1.0f, false, false};
        case 14: return {SOLVER_TYPE13, -1.0f, 1.0f, false, false};
        case 15: return {SOLVER_TYPE15, 1.0f, 0.0f, false, false};
        case 16: return {SOLVER_TYPE15, -1.0f, 0.0f, false, false};
        case 17: return {SOLVER_TYPE17, 1.0f, 0.0f, true, false};
        case 18: return {SOLVER_TYPE17, -1.0f, 0.0f, false, false};
        case 21: return {SOLVER_TYPE5, 1.0f, 0.0f, false, false};
        case 22: return {SOLVER_TYPE5, -1.0f, 0.0f, false, false};
        case 41: return {SOLVER_TYPE7, 1.0f, 1.0f, true, false};
        case 42: return {SOLVER_TYPE42, -1.0f, 0.0f, false, false};
        case 43: return {SOLVER_TYPE42, 1.0f, 0.0f, false, false};
        case 44: return {SOLVER_TYPE5, 1.0f, 0.0f, true, true};
        case 45: return {SOLVER_TYPE5, -1.0f, 0.0f, true, true};
        case 46: return {SOLVER_TYPE5, 1.0f, 0.0f, false, true};
        case 47: return {SOLVER_TYPE5, -1.0f, 0.0f, false, true};
        case 48: return {SOLVER_TYPE15, 1.0f, 0.0f, true, false};
        case 49: return {SOLVER_TYPE15, -1.0f, 0.0f, true, false};
        case 50: return {SOLVER_TYPE17, 1.0f, 0.0f, true, true};
        case 51: return {SOLVER_TYPE17, -1.0f, 0.0f, false, true};
        default: break;
    }
    if ((type >= 23 && type <= 28) || (type >= 35 && type <= 40)) return {SOLVER_TWO_BONE, 0.0f, 0.0f, false, false};
    if (type >= 29 && type <= 34) return {SOLVER_TWO_BONE_TIP, 0.0f, 0.0f, false, false};
    return {SOLVER_NONE, 0.0f, 0.0f, false, false};
}

void uModel::setLimbSolver(LimbSolver solver, LimbSolverFunc func) {
    if (solver > SOLVER_NONE && solver < SOLVER_NUM) sLimbSolvers[solver] = func;
}

void uModel::solveJoints() {
    if (!mpModel || mpModel->mJointNum == 0 || !mJoint) return;
    using namespace nModelMath;
    f32 t = 1.0f - mBasePlane.y;
    if (t < 0.0f) t = 0.0f;
    const f32 target = evalBezierEase(mWaistAdjustCurve, t) * mWaistAdjustFactor - mWaistOffset;
    f32 w = mWaistAdjust;
    if (w < target) {
        w += mWaistAdjustSpeed;
        if (w > target) w = target;
    }
    if (w > target) {
        w -= mWaistAdjustSpeed;
        if (w < target) w = target;
    }
    mWaistAdjust = w;
    mSolverBase = mLocalMatrix;
    mSolverBase.m[3][1] -= w;
    const u32 count = mJointNum;
    for (u32 i = 0; i < count; ++i) {
        Joint& joint = mJoint[i];
        const LimbSolverCall call = getLimbSolverCall(joint.mType);
        if (call.solver != SOLVER_NONE && sLimbSolvers[call.solver])
            sLimbSolvers[call.solver](this, mSolverBase, joint.mNo, joint.mType, call);
        if (!(joint.mAttr & Joint::ATTR_ROT_INVERSE) || joint.mParent >= mJointNum) continue;
        const KzVector3 q = joint.mQuat;
        const KzVector3 inv = inverse(mJoint[joint.mParent].mQuat);
        KzVector3 r = mul(inv, q);
        if (dot4(q, r) < 0.0f) r = KzVector3(-r.x, -r.y, -r.z, -r.w);
        const f32 k = mRotInverseWeight;
        const KzVector3 m(q.x + (r.x - q.x) * k, q.y + (r.y - q.y) * k, q.z + (r.z - q.z) * k, q.w + (r.w - q.w) * k);
        // A blend without length keeps the joint's rotation.
        const f32 n = dot4(m, m);
        if (n > 0.0f) {
            const f32 s = 1.0f / std::sqrt(n);
            joint.setQuat(KzVector3(m.x * s, m.y * s, m.z * s, m.w * s));
        }
    }
    mJoint[0].mTrans.y -= w;
}
