// uModel's limb solvers: two-bone chains bent by the law of cosines so that
// the end joint reaches the target the motion wrote into it. The joint-solver
// pass dispatches them by joint type through setLimbSolver.
#include <cmath>

#include "engine/model/uModel.h"
#include "engine/model/uModelMath.h"

namespace {

constexpr f32 kLimbPi = 3.1415927f;

KzVector3 limbPoint(const KzVector3& p, const KzMatrix& m) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2], 0.0f};
}

KzVector3 limbDirection(const KzVector3& v, const KzMatrix& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2], 0.0f};
}

// A vector too short to give a direction is passed on unscaled, so a
// degenerate bend frame stays finite.
KzVector3 limbUnit(const KzVector3& v) {
    const f32 l = v.length();
    return l < nModelMath::kEpsilon ? v : v * (1.0f / l);
}

f32 limbClampCos(f32 c) { return c < -1.0f ? -1.0f : (c > 1.0f ? 1.0f : c); }
f32 limbAcos(f32 c) { return std::acos(limbClampCos(c)); }

KzVector3 limbXyz(const KzVector3& v) { return {v.x, v.y, v.z, 0.0f}; }

KzMatrix limbFrame(const KzVector3& x, const KzVector3& y, const KzVector3& z, const KzVector3& t) {
    KzMatrix m;
    nModelMath::setRow(m, 0, limbXyz(x));
    nModelMath::setRow(m, 1, limbXyz(y));
    nModelMath::setRow(m, 2, limbXyz(z));
    nModelMath::setRow(m, 3, KzVector3(t.x, t.y, t.z, 1.0f));
    return m;
}

// The inverse of a 3x3 frame by cofactors (rows s, v, t); the identity for a
// determinant of exactly 0.
KzMatrix limbFrameInverse(const KzVector3& s, const KzVector3& v, const KzVector3& t) {
    const KzVector3 c0 = v.cross(t), c1 = t.cross(s), c2 = s.cross(v);
    const f32 det = s.dot(c0);
    if (det == 0.0f) return KzMatrix::identity();
    const f32 k = 1.0f / det;
    // The inverse's columns are the cofactor rows over the determinant.
    return limbFrame(KzVector3(c0.x * k, c1.x * k, c2.x * k), KzVector3(c0.y * k, c1.y * k, c2.y * k),
                     KzVector3(c0.z * k, c1.z * k, c2.z * k), KzVector3(0, 0, 0, 1));
}

KzMatrix limbRotY(f32 a) {
    KzMatrix m = KzMatrix::identity();
    const f32 c = std::cos(a), s = std::sin(a);
    m.m[0][0] = c, m.m[0][2] = -s, m.m[2][0] = s, m.m[2][2] = c;
    return m;
}

KzMatrix limbRotX(f32 a) {
    KzMatrix m = KzMatrix::identity();
    const f32 c = std::cos(a), s = std::sin(a);
    m.m[1][1] = c, m.m[1][2] = s, m.m[2][1] = -s, m.m[2][2] = c;
    return m;
}

KzMatrix limbRotZ(f32 a) {
    KzMatrix m = KzMatrix::identity();
    const f32 c = std::cos(a), s = std::sin(a);
    m.m[0][0] = c, m.m[0][1] = s, m.m[1][0] = -s, m.m[1][1] = c;
    return m;
}

KzMatrix limbQuatMatrix(const KzVector3& q) {
    KzVector3 rows[3];
    nModelMath::quatRows(q, rows);
    return limbFrame(rows[0], rows[1], rows[2], KzVector3(0.0f, 0.0f, 0.0f, 0.0f));
}

void limbSetTranslation(KzMatrix& m, const KzVector3& t) { nModelMath::setRow(m, 3, KzVector3(t.x, t.y, t.z, 1.0f)); }

KzVector3 limbTranslation(const KzMatrix& m) { return {m.m[3][0], m.m[3][1], m.m[3][2], 0.0f}; }

// The hinged chains (hinge and split limbs) share everything up to the solved
// frames: root world position, target placement, hook, angles, bend frame.
struct LimbHingeSolve {
    KzMatrix parent;  // P
    KzMatrix rootQuat;  // QR
    KzMatrix bend;      // F at r'
    KzVector3 root;     // r'
    f32 theta1 = 0.0f, theta2 = 0.0f;
    bool reaches = false;
};

void limbParentFrame(const uModel* model, const uModel::Joint& root, const KzMatrix& frame, KzMatrix* out) {
    KzMatrix p = frame, l;
    bool first = true;
    for (u8 i = root.mParent; i != uModel::NO_JOINT;) {
        const uModel::Joint* a = model->getJoint(i);
        if (!a) break;
        nModelMath::localMatrix(a->mQuat, a->mTrans, &l);
        p = first ? l : nModelMath::mulAffine(p, l);
        first = false;
        i = a->mParent;
    }
    *out = first ? frame : nModelMath::mulAffine(p, frame);
}

// False when the chain gives no triangle to solve (a bone without length or a
// target on the root): the caller then leaves the whole chain as it was.
bool limbHingePrepare(uModel* model, const KzMatrix& frame, uModel::Joint& r, const uModel::Joint& k, uModel::Joint& e,
                      f32 side, bool grandparent, bool pole, LimbHingeSolve* out) {
    const f32 l1 = limbXyz(k.mOffset).length(), l2 = limbXyz(e.mOffset).length();
    if (l1 < nModelMath::kEpsilon || l2 < nModelMath::kEpsilon) return false;
    limbParentFrame(model, r, frame, &out->parent);
    const KzMatrix& p = out->parent;
    const KzVector3 rootPos = limbPoint(r.mOffset, p);
    KzMatrix hintFrame = p;
    const uModel::Joint* rp = r.mParent != uModel::NO_JOINT ? model->getJoint(r.mParent) : nullptr;
    if (grandparent && rp) {
        KzMatrix l;
        hintFrame = nModelMath::rigidInverse(*rp->getLocalMatrix(&l)) * p;
    }
    const KzVector3 h = limbDirection(r.mTrans, hintFrame);
    const KzVector3 e0 = limbTranslation(p) + limbXyz(e.mTrans) * e.mLength;
    const KzVector3 kPoint = pole ? rootPos + (e0 - rootPos).cross(h) * side : rootPos + h;

    const KzMatrix savedEnd = e.mWmat;
    KzMatrix target = limbQuatMatrix(e.mQuat) * frame;
    for (u32 i = 0; i < 3; ++i) target.m[i][3] = 0.0f;
    limbSetTranslation(target, e0);
    e.mWmat = target;
    model->adjustLimbTarget(&e, KzVector3(rootPos.x, rootPos.y, rootPos.z, 1.0f));
    const KzVector3 rr = rootPos;
    const KzVector3 end = limbTranslation(e.mWmat);
    const KzVector3 u = (rr - end) * side;
    const f32 d = u.length();
    if (d < nModelMath::kEpsilon) {
        e.mWmat = savedEnd;
        return false;
    }
    const KzVector3 w = rr - kPoint;
    out->reaches = d < l1 + l2;
    if (out->reaches) {
        const f32 c1 = (l1 * l1 - l2 * l2 + d * d) / (2.0f * l1 * d);
        const f32 c2 = (l1 * l1 - d * d + l2 * l2) / (2.0f * l1 * l2);
        out->theta1 = -side * limbAcos(c1);
        out->theta2 = side * (kLimbPi - limbAcos(c2));
    }
    out->bend = limbFrame(limbUnit(u), limbUnit(u.cross(w.cross(u))), limbUnit(u.cross(w)), rr);
    out->root = rr;
    out->rootQuat = limbQuatMatrix(r.mQuat);
    return true;
}

// The upright legs (foot and leg limbs) bend about the x axis of a frame
// whose y runs from the end placement up to the root. The end's world matrix
// already holds its placement; false leaves the chain to the caller to undo.
bool limbLegSolve(const uModel::Joint& k, uModel::Joint& e, const KzVector3& root, const KzVector3& pole, f32 bendSign, KzMatrix* rootWorld,
                  KzMatrix* middleWorld) {
    const f32 l1 = limbXyz(k.mOffset).length(), l2 = limbXyz(e.mOffset).length();
    const KzVector3 u = root - limbTranslation(e.mWmat);
    const f32 d = u.length();
    if (l1 < nModelMath::kEpsilon || l2 < nModelMath::kEpsilon || d < nModelMath::kEpsilon) return false;
    const KzVector3 w = root - pole;
    f32 theta1 = 0.0f, theta2 = 0.0f;
    const bool reaches = d < l1 + l2;
    if (reaches) {
        const f32 c1 = (l1 * l1 - l2 * l2 + d * d) / (2.0f * l1 * d);
        const f32 c2 = (l1 * l1 - d * d + l2 * l2) / (2.0f * l1 * l2);
        theta1 = -bendSign * limbAcos(c1);
        theta2 = bendSign * (kLimbPi - limbAcos(c2));
    }
    const KzMatrix f = limbFrame(limbUnit(u.cross(w.cross(u))), limbUnit(u), limbUnit(w.cross(u)), root);
    KzMatrix gr = limbRotX(theta1) * f;
    limbSetTranslation(gr, root);
    KzMatrix gk = limbRotX(theta1 + theta2) * f;
    limbSetTranslation(gk, limbPoint(k.mOffset, gr));
    if (!reaches) limbSetTranslation(e.mWmat, limbPoint(e.mOffset, gk));
    *rootWorld = gr;
    *middleWorld = gk;
    return true;
}

KzMatrix limbPlacementInFrame(const uModel::Joint& j, const KzMatrix& frame) {
    KzMatrix l;
    nModelMath::localMatrix(j.mQuat, j.mTrans, &l);
    return nModelMath::mulAffine(l, frame);
}


// The bend of the two-bone limbs (types 23 to 40): the bones of root A and
// middle B laid in the plane of the hinge so that the end reaches `goal`.
// The hinge is A's local bend axis u made perpendicular to B's rest bone, and
// turns with A's animated rotation. Answers false (nothing solved) for a bone
// without length or a goal on the root.
struct LimbTwoBone {
    KzMatrix rootWorld;    // (RA, pA)
    KzMatrix middleWorld;  // (RB, pB)
    KzVector3 end;         // pE
    bool straight = false;
};

bool limbTwoBoneBend(const uModel::Joint& a, const uModel::Joint& b, f32 l2, const KzMatrix& parent,
                     const KzVector3& root, const KzVector3& goal, u8 axis, LimbTwoBone* out) {
    static const KzVector3 kBendAxes[6] = {{0, 0, 1, 0}, {0, 0, -1, 0}, {0, 1, 0, 0},
                                           {0, -1, 0, 0}, {1, 0, 0, 0}, {-1, 0, 0, 0}};
    const KzVector3 bone = limbXyz(b.mOffset);
    const f32 l1 = bone.length();
    const KzVector3 d = root - goal;
    const f32 dist = d.length();
    if (l1 < nModelMath::kEpsilon || l2 < nModelMath::kEpsilon || dist < nModelMath::kEpsilon) return false;
    const KzVector3& u = kBendAxes[axis];
    const KzVector3 v = bone * (-1.0f / l1);
    const KzVector3 s = v.cross(u), t = s.cross(v);
    // The frame (s, v, t) may carry scale when u leans on the bone; its
    // cofactor inverse takes the same scale back out of the solved rows.
    const KzMatrix ki = limbFrameInverse(s, v, t);
    KzMatrix l;
    nModelMath::localMatrix(a.mQuat, a.mTrans, &l);
    const KzVector3 h = limbDirection(limbDirection(s, l), parent);
    // alpha = -acos(ca) and beta = pi - acos(cb), taken through their
    // cosines and sines: cos(alpha + beta) = sa sb - ca cb with sa, sb the
    // sines of the two arc cosines.
    f32 cosA = 1.0f, sinA = 0.0f, cosAB = 1.0f, sinAB = 0.0f;
    out->straight = !(l1 + l2 > dist);
    if (!out->straight) {
        const f32 ca = limbClampCos((l1 * l1 - l2 * l2 + dist * dist) / (2.0f * l1 * dist));
        const f32 cb = limbClampCos((l1 * l1 - dist * dist + l2 * l2) / (2.0f * l1 * l2));
        const f32 sa = std::sqrt(1.0f - ca * ca), sb = std::sqrt(1.0f - cb * cb);
        cosA = ca, sinA = -sa;
        cosAB = -ca * cb + sa * sb;
        sinAB = sa * cb + ca * sb;
    }
    const KzVector3 e = limbUnit(h.cross(d));
    const KzVector3 ax = limbUnit(d.cross(e));
    const KzVector3 dn = d * (1.0f / dist);
    const KzVector3 across = ax.cross(dn);
    const KzVector3 va = dn * cosA + across * sinA;
    const KzVector3 vb = dn * cosAB + across * sinAB;
    const KzVector3 pb = root - va * l1;
    out->end = pb - vb * l2;
    out->rootWorld = nModelMath::mulAffine(ki, limbFrame(ax, va, ax.cross(va), root));
    limbSetTranslation(out->rootWorld, root);
    out->middleWorld = nModelMath::mulAffine(ki, limbFrame(ax, vb, ax.cross(vb), pb));
    limbSetTranslation(out->middleWorld, pb);
    return true;
}

void limbSolveType5(uModel* model, const KzMatrix& base, u8 jointNo, u8, const uModel::LimbSolverCall& call) {
    model->solveHingeLimb(base, jointNo, call.sign, call.flagA, call.flagB);
}

void limbSolveType15(uModel* model, const KzMatrix& base, u8 jointNo, u8, const uModel::LimbSolverCall& call) {
    model->solveSplitLimb(base, jointNo, call.sign, call.flagA);
}

void limbSolveType3(uModel* model, const KzMatrix& base, u8 jointNo, u8, const uModel::LimbSolverCall& call) {
    model->solveFootLimb(base, jointNo, call.sign, call.bend);
}

void limbSolveType7(uModel* model, const KzMatrix& base, u8 jointNo, u8, const uModel::LimbSolverCall& call) {
    model->solveLegLimb(base, jointNo, call.sign, call.bend, call.flagA);
}

void limbSolveType42(uModel* model, const KzMatrix& base, u8 jointNo, u8, const uModel::LimbSolverCall& call) {
    model->solvePoleLimb(base, jointNo, call.sign);
}

void limbSolveType11(uModel* model, const KzMatrix& base, u8 jointNo, u8, const uModel::LimbSolverCall& call) {
    model->solveSplitUpperLeg(base, jointNo, call.sign, call.bend);
}

void limbSolveType13(uModel* model, const KzMatrix& base, u8 jointNo, u8, const uModel::LimbSolverCall& call) {
    model->solveSplitLowerLeg(base, jointNo, call.sign, call.bend);
}

void limbSolveType17(uModel* model, const KzMatrix& base, u8 jointNo, u8, const uModel::LimbSolverCall& call) {
    model->solveReachLimb(base, jointNo, call.sign, call.flagA, call.flagB);
}

void limbSolveTwoBone(uModel* model, const KzMatrix& base, u8 jointNo, u8 type, const uModel::LimbSolverCall&) {
    model->solveTwoBoneIK(base, jointNo, type);
}

void limbSolveTwoBoneTip(uModel* model, const KzMatrix& base, u8 jointNo, u8 type, const uModel::LimbSolverCall&) {
    model->solveTwoBoneIKTip(base, jointNo, type);
}

struct LimbSolverRegistrar {
    LimbSolverRegistrar() { uModel::registerLimbSolvers(); }
};
const LimbSolverRegistrar kLimbSolverRegistrar;

}  // namespace

void uModel::registerLimbSolvers() {
    setLimbSolver(SOLVER_TYPE5, &limbSolveType5);
    setLimbSolver(SOLVER_TYPE15, &limbSolveType15);
    setLimbSolver(SOLVER_TYPE3, &limbSolveType3);
    setLimbSolver(SOLVER_TYPE7, &limbSolveType7);
    setLimbSolver(SOLVER_TYPE42, &limbSolveType42);
    setLimbSolver(SOLVER_TYPE11, &limbSolveType11);
    setLimbSolver(SOLVER_TYPE13, &limbSolveType13);
    setLimbSolver(SOLVER_TYPE17, &limbSolveType17);
    setLimbSolver(SOLVER_TWO_BONE, &limbSolveTwoBone);
    setLimbSolver(SOLVER_TWO_BONE_TIP, &limbSolveTwoBoneTip);
}

void uModel::solveTwoBoneIK(const KzMatrix& frame, u8 no, u8 type) {
    Joint* a = getJointByNo(no);
    Joint* b = getJointByNo(static_cast<u8>(no + 1));
    Joint* c = getJointByNo(static_cast<u8>(no + 2));
    if (!a || !b || !c || type < 23 || type > 40 || (type > 28 && type < 35)) return;
    const f32 l2 = limbXyz(c->mOffset).length();
    if (limbXyz(b->mOffset).length() < nModelMath::kEpsilon || l2 < nModelMath::kEpsilon) return;
    KzMatrix p;
    limbParentFrame(this, *a, frame, &p);
    const KzVector3 root = limbPoint(a->mOffset, p);
    const KzMatrix savedEnd = c->mWmat;
    c->mWmat = limbPlacementInFrame(*c, frame);
    adjustFootTarget(c, KzVector3(root.x, root.y, root.z, 1.0f));
    LimbTwoBone s;
    if (!limbTwoBoneBend(*a, *b, l2, p, root, limbTranslation(c->mWmat), static_cast<u8>((type - 23) % 12), &s)) {
        c->mWmat = savedEnd;
        return;
    }
    if (s.straight) limbSetTranslation(c->mWmat, s.end);
    a->setFromMatrix(nModelMath::relativeRigid(s.rootWorld, p));
    b->setFromMatrix(nModelMath::relativeRigid(s.middleWorld, s.rootWorld));
    c->setFromMatrix(nModelMath::relativeRigid(c->mWmat, s.middleWorld));
}

void uModel::solveTwoBoneIKTip(const KzMatrix& frame, u8 no, u8 type) {
    Joint* a = getJointByNo(no);
    Joint* b = getJointByNo(static_cast<u8>(no + 1));
    Joint* c = getJointByNo(static_cast<u8>(no + 2));
    Joint* tip = getJointByNo(static_cast<u8>(no + 3));
    if (!a || !b || !c || !tip || type < 29 || type > 34) return;
    const f32 l2 = limbXyz(c->mOffset).length();
    if (limbXyz(b->mOffset).length() < nModelMath::kEpsilon || l2 < nModelMath::kEpsilon) return;
    KzMatrix p;
    limbParentFrame(this, *a, frame, &p);
    const KzVector3 root = limbPoint(a->mOffset, p);
    const KzMatrix savedTip = tip->mWmat;
    tip->mWmat = limbPlacementInFrame(*tip, frame);
    adjustFootTarget(tip, KzVector3(root.x, root.y, root.z, 1.0f));
    // The end's animated rotation is taken relative to the tip's target
    // frame; the end is hung so that the tip's rest offset ends on the target.
    KzMatrix endWorld = limbQuatMatrix(c->mQuat) * tip->mWmat;
    for (u32 i = 0; i < 3; ++i) endWorld.m[i][3] = 0.0f;
    const KzVector3 goal = limbTranslation(tip->mWmat) - limbDirection(tip->mOffset, endWorld);
    LimbTwoBone s;
    if (!limbTwoBoneBend(*a, *b, l2, p, root, goal, static_cast<u8>(type - 29), &s)) {
        tip->mWmat = savedTip;
        return;
    }
    limbSetTranslation(endWorld, s.end);
    c->mWmat = endWorld;
    a->setFromMatrix(nModelMath::relativeRigid(s.rootWorld, p));
    b->setFromMatrix(nModelMath::relativeRigid(s.middleWorld, s.rootWorld));
    c->setFromMatrix(nModelMath::relativeRigid(endWorld, s.middleWorld));
    tip->setFromMatrix(nModelMath::relativeRigid(tip->mWmat, endWorld));
}

void uModel::solveHingeLimb(const KzMatrix& frame, u8 no, f32 side, bool grandparent, bool pole) {
    Joint* r = getJointByNo(no);
    Joint* k = getJointByNo(static_cast<u8>(no + 1));
    Joint* e = getJointByNo(static_cast<u8>(no + 2));
    if (!r || !k || !e) return;
    LimbHingeSolve s;
    if (!limbHingePrepare(this, frame, *r, *k, *e, side, grandparent, pole, &s)) return;
    KzMatrix gr = limbRotY(s.theta1) * s.bend;
    limbSetTranslation(gr, s.root);
    KzMatrix gk = limbRotY(s.theta1 + s.theta2) * s.bend;
    limbSetTranslation(gk, limbPoint(k->mOffset, gr));
    // The root's own animated turn rides on the solved frame and is not
    // handed on to the middle joint.
    const KzMatrix rootWorld = s.rootQuat * gr;
    if (!s.reaches) limbSetTranslation(e->mWmat, limbPoint(e->mOffset, gk));
    r->setFromMatrix(rootWorld * nModelMath::rigidInverse(s.parent));
    k->setFromMatrix(gk * nModelMath::rigidInverse(rootWorld));
    e->setFromMatrix(e->mWmat * nModelMath::rigidInverse(gk));
}

void uModel::solveSplitLimb(const KzMatrix& frame, u8 no, f32 side, bool pole) {
    Joint* r = getJointByNo(no);
    Joint* k = getJointByNo(static_cast<u8>(no + 1));
    Joint* x = getJointByNo(static_cast<u8>(no + 2));
    Joint* e = getJointByNo(static_cast<u8>(no + 3));
    if (!r || !k || !x || !e) return;
    LimbHingeSolve s;
    if (!limbHingePrepare(this, frame, *r, *k, *e, side, true, pole, &s)) return;
    KzMatrix gr = limbRotY(s.theta1) * s.bend;
    limbSetTranslation(gr, s.root);
    const KzVector3 b = limbPoint(k->mOffset, gr);
    KzMatrix gk = gr;
    limbSetTranslation(gk, b);
    KzMatrix gx = limbRotY(s.theta1 + s.theta2) * s.bend;
    limbSetTranslation(gx, b);
    const KzMatrix rootWorld = s.rootQuat * gr;
    // A chain out of reach stays straight while the end keeps the target:
    // its local translation stretches to it.
    r->setFromMatrix(rootWorld * nModelMath::rigidInverse(s.parent));
    k->setFromMatrix(gk * nModelMath::rigidInverse(rootWorld));
    x->setFromMatrix(gx * nModelMath::rigidInverse(gk));
    e->setFromMatrix(e->mWmat * nModelMath::rigidInverse(gx));
}

void uModel::solveLegLimb(const KzMatrix& frame, u8 no, f32 side, f32 bendSign, bool pole) {
    Joint* r = getJointByNo(no);
    Joint* k = getJointByNo(static_cast<u8>(no + 1));
    Joint* e = getJointByNo(static_cast<u8>(no + 2));
    if (!r || !k || !e) return;
    KzMatrix p;
    limbParentFrame(this, *r, frame, &p);
    const KzVector3 root = limbPoint(r->mOffset, p);
    const KzMatrix savedEnd = e->mWmat;
    e->mWmat = limbPlacementInFrame(*e, frame);
    const KzVector3 e0 = limbTranslation(e->mWmat);
    const KzVector3 hint = limbXyz(r->mTrans) * side;
    // With the pole flag the knee bends in the plane through the root, the
    // target and the hint taken as a point.
    const KzVector3 k0 = pole ? root + (root - e0).cross(root - limbPoint(hint, p)) : root + limbDirection(hint, p);
    adjustFootTarget(e, KzVector3(root.x, root.y, root.z, 1.0f));
    KzMatrix gr, gk;
    if (!limbLegSolve(*k, *e, root, k0, bendSign, &gr, &gk)) {
        e->mWmat = savedEnd;
        return;
    }
    r->setFromMatrix(gr * nModelMath::rigidInverse(p));
    k->setFromMatrix(gk * nModelMath::rigidInverse(gr));
    e->setFromMatrix(e->mWmat * nModelMath::rigidInverse(gk));
}

void uModel::solveFootLimb(const KzMatrix& frame, u8 no, f32 side, f32 bendSign) {
    Joint* r = getJointByNo(no);
    Joint* k = getJointByNo(static_cast<u8>(no + 1));
    Joint* e = getJointByNo(static_cast<u8>(no + 2));
    Joint* foot = getJointByNo(static_cast<u8>(no + 3));
    if (!r || !k || !e || !foot) return;
    KzMatrix p;
    limbParentFrame(this, *r, frame, &p);
    const KzVector3 root = limbPoint(r->mOffset, p);
    const KzVector3 k0 = root + limbDirection(limbXyz(r->mTrans) * side, p);
    const KzMatrix savedEnd = e->mWmat, savedFoot = foot->mWmat;
    // The motion places the foot; the ankle is put where the foot hangs at
    // its bind offset under it.
    foot->mWmat = limbPlacementInFrame(*e, frame);
    adjustFootTarget(foot, KzVector3(root.x, root.y, root.z, 1.0f));
    const KzMatrix footWorld = foot->mWmat;
    KzMatrix endWorld = limbQuatMatrix(foot->mQuat) * footWorld;
    for (u32 i = 0; i < 3; ++i) endWorld.m[i][3] = 0.0f;
    limbSetTranslation(endWorld, limbTranslation(footWorld) - limbDirection(foot->mOffset, endWorld));
    const KzMatrix endPlaced = endWorld;
    e->mWmat = endWorld;
    KzMatrix gr, gk;
    if (!limbLegSolve(*k, *e, root, k0, bendSign, &gr, &gk)) {
        e->mWmat = savedEnd;
        foot->mWmat = savedFoot;
        return;
    }
    foot->setFromMatrix(footWorld * nModelMath::rigidInverse(endPlaced));
    r->setFromMatrix(gr * nModelMath::rigidInverse(p));
    k->setFromMatrix(gk * nModelMath::rigidInverse(gr));
    e->setFromMatrix(e->mWmat * nModelMath::rigidInverse(gk));
}

void uModel::solvePoleLimb(const KzMatrix& frame, u8 no, f32 side) {
    Joint* r = getJointByNo(no);
    Joint* k = getJointByNo(static_cast<u8>(no + 1));
    Joint* e = getJointByNo(static_cast<u8>(no + 2));
    if (!r || !k || !e) return;
    const f32 l1 = limbXyz(k->mOffset).length(), l2 = limbXyz(e->mOffset).length();
    if (l1 < nModelMath::kEpsilon || l2 < nModelMath::kEpsilon) return;
    KzMatrix p;
    limbParentFrame(this, *r, frame, &p);
    const KzVector3 root = limbPoint(r->mOffset, p);
    const KzVector3 dir = limbDirection(limbXyz(r->mTrans) * side, p);
    const KzMatrix savedEnd = e->mWmat;
    e->mWmat = limbPlacementInFrame(*e, frame);
    const KzVector3 k0 = root + dir.cross(root - limbTranslation(e->mWmat));
    adjustFootTarget(e, KzVector3(root.x, root.y, root.z, 1.0f));
    const KzVector3 b = root - limbTranslation(e->mWmat);
    const f32 d = b.length();
    if (d < nModelMath::kEpsilon) {
        e->mWmat = savedEnd;
        return;
    }
    // The mirrored limb (side -1) points its bones the other way along the
    // frame's x, hence the half turn.
    f32 theta1 = side < 0.0f ? kLimbPi : 0.0f, theta2 = 0.0f;
    const bool reaches = d < l1 + l2;
    if (reaches) {
        const f32 c1 = limbAcos((l1 * l1 - l2 * l2 + d * d) / (2.0f * l1 * d));
        const f32 c2 = limbAcos((l1 * l1 - d * d + l2 * l2) / (2.0f * l1 * l2));
        theta1 = side > 0.0f ? -c1 : kLimbPi + c1;
        theta2 = side > 0.0f ? kLimbPi - c2 : -(kLimbPi - c2);
    }
    const KzVector3 nv = (root - k0).cross(b);
    const KzMatrix f = limbFrame(limbUnit(b), limbUnit(nv), limbUnit(b.cross(nv)), root);
    const KzMatrix gr = limbRotZ(theta1) * f;
    KzMatrix tk = limbRotZ(theta2);
    limbSetTranslation(tk, k->mOffset);
    const KzMatrix gk = tk * gr;
    if (!reaches) limbSetTranslation(e->mWmat, limbPoint(e->mOffset, gk));
    r->setFromMatrix(gr * nModelMath::rigidInverse(p));
    k->setFromMatrix(tk);
    e->setFromMatrix(e->mWmat * nModelMath::rigidInverse(gk));
}

void uModel::solveSplitUpperLeg(const KzMatrix& frame, u8 no, f32 side, f32 bendSign) {
    Joint* r = getJointByNo(no);
    Joint* k = getJointByNo(static_cast<u8>(no + 1));
    Joint* k2 = getJointByNo(static_cast<u8>(no + 2));
    Joint* e = getJointByNo(static_cast<u8>(no + 3));
    if (!r || !k || !k2 || !e) return;
    const f32 l1 = limbXyz(k->mOffset).length() + limbXyz(k2->mOffset).length();
    const f32 l2 = limbXyz(e->mOffset).length();
    if (l1 < nModelMath::kEpsilon || l2 < nModelMath::kEpsilon) return;
    KzMatrix p;
    limbParentFrame(this, *r, frame, &p);
    const KzVector3 root = limbPoint(r->mOffset, p);
    const KzVector3 k0 = root + limbDirection(limbXyz(r->mTrans) * side, p);
    const KzMatrix savedEnd = e->mWmat;
    e->mWmat = limbPlacementInFrame(*e, frame);
    adjustFootTarget(e, KzVector3(root.x, root.y, root.z, 1.0f));
    const KzVector3 b = root - limbTranslation(e->mWmat);
    const f32 d = b.length();
    if (d < nModelMath::kEpsilon) {
        e->mWmat = savedEnd;
        return;
    }
    f32 theta1 = 0.0f, theta2 = 0.0f;
    const bool reaches = d < l1 + l2;
    if (reaches) {
        theta1 = -bendSign * limbAcos((l1 * l1 - l2 * l2 + d * d) / (2.0f * l1 * d));
        theta2 = bendSign * (kLimbPi - limbAcos((l1 * l1 - d * d + l2 * l2) / (2.0f * l1 * l2)));
    }
    const KzVector3 nv = (root - k0).cross(b);
    const KzMatrix f = limbFrame(limbUnit(b.cross(nv)), limbUnit(b), limbUnit(nv), root);
    const KzMatrix g0 = limbRotX(theta1) * f;
    KzMatrix t2 = limbRotX(theta2);
    limbSetTranslation(t2, KzVector3(0.0f, -l1, 0.0f, 0.0f));
    const KzMatrix gk2 = t2 * g0;
    if (!reaches) limbSetTranslation(e->mWmat, limbPoint(e->mOffset, gk2));
    // The hip and the upper thigh share a little of the knee's bend (the hip
    // turning back about its parent's x) while the knee stays on the triangle.
    const KzMatrix pInv = nModelMath::rigidInverse(p);
    const KzMatrix gr = g0 * pInv * limbRotX(-0.2f * theta2) * p;
    KzMatrix t1 = limbRotX(0.35f * theta2);
    limbSetTranslation(t1, k->mOffset);
    const KzMatrix gk = t1 * gr;
    r->setFromMatrix(gr * pInv);
    k->setFromMatrix(t1);
    k2->setFromMatrix(gk2 * nModelMath::rigidInverse(gk));
    e->setFromMatrix(e->mWmat * nModelMath::rigidInverse(gk2));
}

void uModel::solveSplitLowerLeg(const KzMatrix& frame, u8 no, f32 side, f32 bendSign) {
    Joint* r = getJointByNo(no);
    Joint* k = getJointByNo(static_cast<u8>(no + 1));
    Joint* k2 = getJointByNo(static_cast<u8>(no + 2));
    Joint* e = getJointByNo(static_cast<u8>(no + 3));
    if (!r || !k || !k2 || !e) return;
    const f32 l1 = limbXyz(k->mOffset).length();
    const f32 l2 = limbXyz(k2->mOffset).length() + limbXyz(e->mOffset).length();
    if (l1 < nModelMath::kEpsilon || l2 < nModelMath::kEpsilon) return;
    KzMatrix p;
    limbParentFrame(this, *r, frame, &p);
    const KzVector3 root = limbPoint(r->mOffset, p);
    const KzVector3 k0 = root + limbDirection(limbXyz(r->mTrans) * side, p);
    const KzMatrix savedEnd = e->mWmat;
    e->mWmat = limbPlacementInFrame(*e, frame);
    adjustFootTarget(e, KzVector3(root.x, root.y, root.z, 1.0f));
    const KzVector3 b = root - limbTranslation(e->mWmat);
    const f32 d = b.length();
    if (d < nModelMath::kEpsilon) {
        e->mWmat = savedEnd;
        return;
    }
    f32 theta1 = 0.0f, theta2 = 0.0f;
    const bool reaches = d < l1 + l2;
    if (reaches) {
        theta1 = -bendSign * limbAcos((l1 * l1 - l2 * l2 + d * d) / (2.0f * l1 * d));
        theta2 = bendSign * (kLimbPi - limbAcos((l1 * l1 - d * d + l2 * l2) / (2.0f * l1 * l2)));
    }
    const KzVector3 nv = (root - k0).cross(b);
    const KzMatrix f = limbFrame(limbUnit(b.cross(nv)), limbUnit(b), limbUnit(nv), root);
    const KzMatrix gr = limbRotX(theta1) * f;
    // Past 50 degrees the knee keeps 0.3 of the excess and the shin joint
    // takes 0.95 of it, so a deep bend folds the lower leg.
    constexpr f32 kKneeShareStart = 0.87266463f;
    f32 knee = theta2, lower = 0.0f;
    if (theta2 > kKneeShareStart) {
        const f32 x = theta2 - kKneeShareStart;
        knee = theta2 - 0.7f * x;
        lower = 0.25f * x + 0.7f * x;
    }
    KzMatrix tk = limbRotX(knee);
    limbSetTranslation(tk, k->mOffset);
    const KzMatrix gk = tk * gr;
    if (!reaches) limbSetTranslation(e->mWmat, limbPoint(limbXyz(k2->mOffset) + limbXyz(e->mOffset), gk));
    KzMatrix gk2 = limbRotX(lower) * gk;
    limbSetTranslation(gk2, limbTranslation(e->mWmat) - limbDirection(e->mOffset, gk2));
    r->setFromMatrix(gr * nModelMath::rigidInverse(p));
    k->setFromMatrix(tk);
    k2->setFromMatrix(gk2 * nModelMath::rigidInverse(gk));
    e->setFromMatrix(e->mWmat * nModelMath::rigidInverse(gk2));
}

void uModel::solveReachLimb(const KzMatrix& frame, u8 no, f32 side, bool endRotation, bool pole) {
    Joint* r = getJointByNo(no);
    Joint* k = getJointByNo(static_cast<u8>(no + 1));
    Joint* e = getJointByNo(static_cast<u8>(no + 2));
    if (!r || !k || !e) return;
    const f32 l1 = limbXyz(k->mOffset).length(), l2 = limbXyz(e->mOffset).length();
    if (l1 < nModelMath::kEpsilon || l2 < nModelMath::kEpsilon) return;
    KzMatrix p;
    limbParentFrame(this, *r, frame, &p);
    const KzVector3 root = limbPoint(r->mOffset, p);
    const KzVector3 h = limbDirection(r->mTrans, p);
    // The motion gives the reach as a direction scaled by the forearm.
    const KzVector3 e0 = limbTranslation(p) + limbXyz(e->mTrans) * l2;
    const KzVector3 k0 = pole ? root + (e0 - root).cross(h) * side : root + h;
    const KzMatrix savedEnd = e->mWmat;
    KzMatrix target = limbQuatMatrix(e->mQuat) * frame;
    for (u32 i = 0; i < 3; ++i) target.m[i][3] = 0.0f;
    limbSetTranslation(target, e0);
    e->mWmat = target;
    adjustLimbTarget(e, KzVector3(root.x, root.y, root.z, 1.0f));
    const KzVector3 b = (root - limbTranslation(e->mWmat)) * side;
    const f32 d = b.length();
    if (d < nModelMath::kEpsilon) {
        e->mWmat = savedEnd;
        return;
    }
    const KzVector3 a = root - k0;
    f32 theta1 = 0.0f, theta2 = 0.0f;
    const bool reaches = d < l1 + l2;
    if (reaches) {
        theta1 = -side * limbAcos((l1 * l1 - l2 * l2 + d * d) / (2.0f * l1 * d));
        theta2 = side * (kLimbPi - limbAcos((l1 * l1 - d * d + l2 * l2) / (2.0f * l1 * l2)));
    }
    const KzMatrix f = limbFrame(limbUnit(b), limbUnit(b.cross(a.cross(b))), limbUnit(b.cross(a)), root);
    const KzMatrix gr = limbRotY(theta1) * f;
    KzMatrix tk = limbRotY(theta2);
    limbSetTranslation(tk, k->mOffset);
    const KzMatrix gk = tk * gr;
    if (!reaches) limbSetTranslation(e->mWmat, limbPoint(e->mOffset, gk));
    // The root turns once more by its own solved rotation (the shoulder
    // leads the arm); the middle joint keeps the triangle's placement.
    const KzMatrix first = gr * nModelMath::rigidInverse(p);
    r->setFromMatrix(first);
    const KzMatrix second = limbQuatMatrix(r->mQuat) * first;
    r->setFromMatrix(second);
    const KzMatrix rootWorld = second * p;
    if (!endRotation)
        for (u32 i = 0; i < 3; ++i) nModelMath::setRow(e->mWmat, i, nModelMath::row(gk, i));
    k->setFromMatrix(gk * nModelMath::rigidInverse(rootWorld));
    e->setFromMatrix(e->mWmat * nModelMath::rigidInverse(gk));
}
