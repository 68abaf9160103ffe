// The chain simulation's state and stages, shared by the chain constraint,
// the chain unit and the chain job object.
#include "engine/constraint/ChainSim.h"

#include <cmath>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>

#include "engine/collision/sCollision.h"
#include "engine/collision/sCollisionCollider.h"
#include "engine/core/KzAllocator.h"
#include "engine/core/KzGlobalRandom.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/geometry/KzGeomPrimitives.h"
#include "engine/model/rModel.h"

namespace {
constexpr f32 kChainEps = nChainSim::kEpsilon;

std::mutex gChainRandomLock;
const nChainWorld::Query* gChainWorldQuery = nChainWorld::collisionQuery();

KzVector3 chainRow(const KzMatrix& m, u32 r) { return {m.m[r][0], m.m[r][1], m.m[r][2], 0.0f}; }
void chainSetRow(KzMatrix& m, u32 r, const KzVector3& v, f32 w) {
    m.m[r][0] = v.x, m.m[r][1] = v.y, m.m[r][2] = v.z, m.m[r][3] = w;
}
f32 chainRowLength4(const KzMatrix& m, u32 r) {
    const f32* p = m.m[r];
    return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2] + p[3] * p[3]);
}
KzVector3 chainNormalize(const KzVector3& v) {
    const f32 l2 = v.lengthSq();
    if (l2 < kChainEps) return v;
    return v * (1.0f / std::sqrt(l2));
}
KzVector3 chainTranslation(const KzMatrix& m) { return {m.m[3][0], m.m[3][1], m.m[3][2], 0.0f}; }
// Rows 0-2 of a times b's rotation rows; row 3 of a kept.
KzMatrix chainMulRotation(const KzMatrix& a, const KzMatrix& b) {
    KzMatrix r = a * b;
    for (u32 c = 0; c < 4; ++c) r.m[3][c] = a.m[3][c];
    return r;
}
KzVector3 chainWorldPos(const uModel* model) { return chainTranslation(model->getWorldMatrix()); }
KzMatrix chainModelRotation(const uModel* model) { return nChainSim::quatMatrix(model->mQuat); }

// Depth (number of ancestors) of a joint index, cycles cut at 256 steps.
u32 chainDepth(const uModel* model, u32 index) {
    u32 d = 0;
    for (u32 p = model->mJoint[index].mParent; p < model->mJointNum && d < 256; p = model->mJoint[p].mParent) ++d;
    return d;
}

const uModel::Joint* chainJointByNo(const uModel* model, u32 no) {
    if (!model || !model->mJoint || no > 255 || !model->getJointNoMap()) return nullptr;
    const u8 index = model->getJointNoMap()[no];
    return index < model->mJointNum ? &model->mJoint[index] : nullptr;
}
}  // namespace

// ---- maths ----

u32 nChainSim::randomDraw() {
    std::lock_guard<std::mutex> hold(gChainRandomLock);
    return kzGlobalRandom().next();
}

f32 nChainSim::randomUnit() { return static_cast<f32>(randomDraw() & 0xFFFF) / 65536.0f; }

KzVector3 nChainSim::shortestRotation(const KzVector3& v, const KzVector3& w) {
    const f32 c = v.dot(w);
    if (c >= -0.999f) {
        const f32 s = std::sqrt((1.0f + c) * 2.0f);
        const KzVector3 a = v.cross(w) * (1.0f / s);
        return {a.x, a.y, a.z, s * 0.5f};
    }
    KzVector3 ref{0.0f, 0.0f, 1.0f, 0.0f};
    if (std::fabs(v.x) < 0.01f) {
        ref = {1.0f, 0.0f, 0.0f, 0.0f};
    } else if (std::fabs(v.y) < 0.01f) {
        ref = {0.0f, 1.0f, 0.0f, 0.0f};
    }
    const KzVector3 axis = chainNormalize(v.cross(ref));
    const f32 s = std::sin(kPi * 0.5f);
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(kPi * 0.5f)};
}

KzMatrix nChainSim::quatMatrix(const KzVector3& q) {
    const f32 x = q.x, y = q.y, z = q.z, w = q.w;
    KzMatrix m = KzMatrix::identity();
    m.m[0][0] = 1.0f - 2.0f * (y * y + z * z);
    m.m[0][1] = 2.0f * (x * y + w * z);
    m.m[0][2] = 2.0f * (x * z - w * y);
    m.m[1][0] = 2.0f * (x * y - w * z);
    m.m[1][1] = 1.0f - 2.0f * (x * x + z * z);
    m.m[1][2] = 2.0f * (y * z + w * x);
    m.m[2][0] = 2.0f * (x * z + w * y);
    m.m[2][1] = 2.0f * (y * z - w * x);
    m.m[2][2] = 1.0f - 2.0f * (x * x + y * y);
    return m;
}

KzVector3 nChainSim::matrixQuat(const KzMatrix& mat) {
    const auto& m = mat.m;
    const f32 t = m[0][0] + m[1][1] + m[2][2];
    if (t > 0.0f) {
        const f32 s = std::sqrt(t + 1.0f);
        const f32 k = 0.5f / s;
        return {(m[1][2] - m[2][1]) * k, (m[2][0] - m[0][2]) * k, (m[0][1] - m[1][0]) * k, s * 0.5f};
    }
    u32 a = m[0][0] < m[1][1] ? 1 : 0;
    if (m[a][a] < m[2][2]) a = 2;
    const u32 u = (a + 1) % 3, v = (u + 1) % 3;
    const f32 s = std::sqrt(m[a][a] - m[u][u] - m[v][v] + 1.0f);
    const f32 f = 0.5f / s;
    f32 q[3];
    q[a] = s * 0.5f;
    q[u] = (m[a][u] + m[u][a]) * f;
    q[v] = (m[a][v] + m[v][a]) * f;
    return {q[0], q[1], q[2], (m[u][v] - m[v][u]) * f};
}

KzVector3 nChainSim::slerp(const KzVector3& a, const KzVector3& bIn, f32 t) {
    KzVector3 b = bIn;
    f32 d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (d < 0.0f) {
        d = -d;
        b = {-b.x, -b.y, -b.z, -b.w};
    }
    f32 wa = 1.0f - t, wb = t;
    if (d < 0.99999988f) {
        const f32 th = std::acos(d);
        const f32 s = std::sin(th);
        wa = std::sin((1.0f - t) * th) / s;
        wb = std::sin(t * th) / s;
    }
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

KzVector3 nChainSim::rotateByRows(const KzVector3& v, const KzMatrix& m) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2], 0.0f};
}

KzVector3 nChainSim::transformPointHomogeneous(const KzVector3& p, const KzMatrix& m) {
    const KzVector3 r = rotateByRows(p, m) + chainTranslation(m);
    const f32 w = p.x * m.m[0][3] + p.y * m.m[1][3] + p.z * m.m[2][3] + m.m[3][3];
    if (w == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
    return r * (1.0f / w);
}

// ---- world queries ----

void nChainWorld::install(const Query* query) { gChainWorldQuery = query; }

const nChainWorld::Query* nChainWorld::get() { return sCollision::getInstance() ? gChainWorldQuery : nullptr; }

// ---- pose block ----

bool ChainPoseBlock::isScaled(const uModel* model) { return (model->mMotionCalcFlag & uModel::Motion::ATTR_SCALE) != 0; }

bool ChainPoseBlock::alloc(const uModel* model, KzAllocator* heap) {
    free();
    mpHeap = heap;
    if (!model) return true;
    const u32 n = model->mJointNum;
    mJointCount = n;
    const size_t poses = sizeof(JointPose) * (n ? n : 1), mats = sizeof(KzMatrix) * (n ? n : 1);
    mpAnimated = static_cast<JointPose*>(heap->alloc(poses, 16));
    mpResult = static_cast<JointPose*>(heap->alloc(poses, 16));
    mpTable1 = static_cast<KzMatrix*>(heap->alloc(mats, 16));
    mpTable2 = static_cast<KzMatrix*>(heap->alloc(mats, 16));
    mpJointMap = static_cast<u8*>(heap->alloc(256, 16));
    if (!mpAnimated || !mpResult || !mpTable1 || !mpTable2 || !mpJointMap) {
        free();
        return false;
    }
    std::memset(static_cast<void*>(mpAnimated), 0, poses);
    std::memset(static_cast<void*>(mpResult), 0, poses);
    if (model->getJointNoMap()) {
        std::memcpy(mpJointMap, model->getJointNoMap(), 256);
    } else {
        std::memset(mpJointMap, 0xFF, 256);
    }
    const rModel* res = model->getModel();
    for (u32 j = 0; j < n; ++j) {
        const bool has = res && j < res->mJointNum;
        mpTable1[j] = has && res->mpLocalMatrix ? res->mpLocalMatrix[j] : KzMatrix::identity();
        mpTable2[j] = has && res->mpInverseBindMatrix ? res->mpInverseBindMatrix[j] : KzMatrix::identity();
    }
    return true;
}

void ChainPoseBlock::free() {
    if (mpHeap) {
        if (mpAnimated) mpHeap->free(mpAnimated);
        if (mpResult) mpHeap->free(mpResult);
        if (mpTable1) mpHeap->free(mpTable1);
        if (mpTable2) mpHeap->free(mpTable2);
        if (mpJointMap) mpHeap->free(mpJointMap);
    }
    mpAnimated = mpResult = nullptr;
    mpTable1 = mpTable2 = nullptr;
    mpJointMap = nullptr;
    mJointCount = 0;
    mReady = false;
}

void ChainPoseBlock::captureJoint(const uModel* model, u32 j, bool scaled) {
    const KzMatrix& w = model->mJoint[j].mWmat;
    JointPose& a = mpAnimated[j];
    mpResult[j].world = w;
    a.world = w;
    a.scale = scaled ? KzVector3(chainRowLength4(w, 0), chainRowLength4(w, 1), chainRowLength4(w, 2), 0.0f)
                     : KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
    a.localRot = model->mJoint[j].mQuat;
    a.trans = chainTranslation(w);
}

void ChainPoseBlock::capture(const uModel* model) {
    mReady = false;
    if (!model || !mpAnimated || !model->mJoint) return;
    const bool scaled = isScaled(model);
    const u32 state = model->getState();
    if (state != cUnit::STATE_NEW && state != cUnit::STATE_ACTIVE) return;
    const u32 n = model->mJointNum < mJointCount ? model->mJointNum : mJointCount;
    for (u32 j = 0; j < n; ++j) captureJoint(model, j, scaled);
    mReady = true;
}

void ChainPoseBlock::shift(const KzVector3& d) {
    JointPose* arrays[2] = {mpAnimated, mpResult};
    for (JointPose* a : arrays) {
        if (!a) continue;
        for (u32 j = 0; j < mJointCount; ++j) {
            a[j].world.m[3][0] += d.x, a[j].world.m[3][1] += d.y, a[j].world.m[3][2] += d.z;
            a[j].trans += d;
        }
    }
}

const JointPose* ChainPoseBlock::animatedByNo(u32 no) const {
    if (!mpAnimated || no > 255) return nullptr;
    const u8 i = mpJointMap[no];
    return i < mJointCount ? &mpAnimated[i] : nullptr;
}

JointPose* ChainPoseBlock::resultByNo(u32 no) {
    if (!mpResult || no > 255) return nullptr;
    const u8 i = mpJointMap[no];
    return i < mJointCount ? &mpResult[i] : nullptr;
}

void ChainPoseBlock::setResult(u32 no, const KzMatrix& m) {
    if (JointPose* p = resultByNo(no)) p->world = m;
}

void ChainPoseBlock::computeLocalRotations(f32 blend) {
    if (!mReady) return;
    for (u32 j = 0; j < mJointCount; ++j) {
        KzMatrix a = mpTable2[j];
        const f32 s[3] = {mpAnimated[j].scale.x, mpAnimated[j].scale.y, mpAnimated[j].scale.z};
        for (u32 r = 0; r < 3; ++r)
            for (u32 c = 0; c < 4; ++c) a.m[r][c] *= s[r];
        mpResult[j].localRot = nChainSim::matrixQuat(a * mpResult[j].world);
    }
    applyLocalRotations(blend);
}

void ChainPoseBlock::applyLocalRotations(f32 a) {
    if (!mReady) return;
    for (u32 j = 0; j < mJointCount; ++j) {
        KzVector3 q = mpResult[j].localRot;
        f32 d = q.w;
        if (d < 0.0f) {
            q = {-q.x, -q.y, -q.z, -q.w};
            d = -d;
        }
        f32 s0 = 1.0f - a, s1 = a;
        if (d < 0.99999988f) {
            const f32 th = std::acos(d);
            const f32 s = std::sin(th);
            s0 = std::sin((1.0f - a) * th) / s;
            s1 = std::sin(a * th) / s;
        }
        const KzVector3 b{q.x * s0, q.y * s0, q.z * s0, q.w * s0 + s1};
        const KzVector3& p = mpAnimated[j].localRot;
        mpResult[j].localRot = {b.w * p.x + b.x * p.w + b.y * p.z - b.z * p.y,
                                b.w * p.y - b.x * p.z + b.y * p.w + b.z * p.x,
                                b.w * p.z + b.x * p.y - b.y * p.x + b.z * p.w,
                                b.w * p.w - b.x * p.x - b.y * p.y - b.z * p.z};
        mpResult[j].world = mpAnimated[j].world * nChainSim::quatMatrix(b);
    }
}

void ChainPoseBlock::writeBack(uModel* model) const {
    if (!mReady || !model || !model->mJoint) return;
    const u32 n = model->mJointNum < mJointCount ? model->mJointNum : mJointCount;
    for (u32 j = 0; j < n; ++j) model->mJoint[j].mWmat = mpResult[j].world;
}

// ---- shape records ----

ColShapeWork::ColShapeWork() {
    flags = shape = 0;
    scale = {1.0f, 1.0f, 1.0f, 0.0f};
    current = target = KzMatrix::identity();
    targetRot = startRot = savedRot = {0.0f, 0.0f, 0.0f, 1.0f};
    targetPos = currentPos = savedPos = posStep = {0.0f, 0.0f, 0.0f, 0.0f};
    fraction = 0.0f;
    fractionStep = 1.0f;
    geometry = nullptr;
    attribute = 0;
}

void nChainShapes::updateTargets(ColShapeWork* shapes, u32 n, const ColInfo* infos, const uModel* colModel,
                                 u32 solve) {
    for (u32 i = 0; i < n; ++i) {
        ColShapeWork& s = shapes[i];
        if (!(s.flags & ColInfo::FLAG_ATTACHED)) {
            s.scale = {1.0f, 1.0f, 1.0f, 0.0f};
            continue;
        }
        const uModel::Joint* joint = chainJointByNo(colModel, infos[i].jointNo);
        if (!joint) continue;
        KzMatrix j = joint->mWmat;
        if (s.shape == ColInfo::SHAPE_ROTATED_BOX) {
            KzMatrix r;
            r.setRotationXYZ(KzVector3(infos[i].angles[0], infos[i].angles[1], infos[i].angles[2]),
                             KzVector3(0.0f, 0.0f, 0.0f, 1.0f));
            j = r * j;
        }
        s.target = j;
        s.scale = {chainRowLength4(j, 0), chainRowLength4(j, 1), chainRowLength4(j, 2), 0.0f};
        KzMatrix unit = j;
        for (u32 r = 0; r < 3; ++r) {
            const f32 l = r == 0 ? s.scale.x : r == 1 ? s.scale.y : s.scale.z;
            if (l >= kChainEps)
                for (u32 c = 0; c < 3; ++c) unit.m[r][c] /= l;
        }
        s.targetRot = nChainSim::matrixQuat(unit);
        s.targetPos = chainTranslation(j);
        if (solve) {
            s.posStep = (s.targetPos - s.currentPos) * (1.0f / static_cast<f32>(solve));
            s.fractionStep = 1.0f / static_cast<f32>(solve);
        } else {
            s.posStep = {0.0f, 0.0f, 0.0f, 0.0f};
            s.fractionStep = 0.0f;
        }
        s.fraction = 0.0f;
    }
}

void nChainShapes::rewind(ColShapeWork* shapes, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        ColShapeWork& s = shapes[i];
        if (!(s.flags & ColInfo::FLAG_ATTACHED)) continue;
        s.currentPos = s.savedPos;
        s.startRot = s.savedRot;
        s.fraction = 0.0f;
    }
}

void nChainShapes::advance(ColShapeWork* shapes, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        ColShapeWork& s = shapes[i];
        if (!(s.flags & ColInfo::FLAG_ATTACHED)) continue;
        s.currentPos += s.posStep;
        s.fraction += s.fractionStep;
        s.current = nChainSim::quatMatrix(nChainSim::slerp(s.startRot, s.targetRot, s.fraction));
        chainSetRow(s.current, 3, s.currentPos, 1.0f);
    }
}

void nChainShapes::commit(ColShapeWork* shapes, u32 n) {
    for (u32 i = 0; i < n; ++i) {
        ColShapeWork& s = shapes[i];
        if (!(s.flags & ColInfo::FLAG_ATTACHED)) continue;
        s.savedRot = s.startRot = s.targetRot;
        s.savedPos = s.currentPos = s.targetPos;
        s.current = s.target;
    }
}

// ---- stages ----

bool nChainSim::contactWithGeometry(const KzGeometry* g, const KzSphere& sphere, const KzCapsule* capsule,
                                    ClosestPointResult* r, bool* velocity) {
    bool unused = false;
    if (!velocity) velocity = &unused;
    switch (g->getType()) {
        case KZ_GEOM_SPHERE: {
            const KzSphere& s = static_cast<const KzGeomSphere*>(g)->mSphere;
            *velocity = !capsule;
            return capsule ? calcContactCapsuleSphere(*capsule, s, r, nullptr) : calcContactSphereSphere(sphere, s, r, nullptr);
        }
        case KZ_GEOM_CAPSULE: {
            const KzCapsule& c = static_cast<const KzGeomCapsule*>(g)->mCapsule;
            *velocity = !capsule;
            return capsule ? calcContactCapsuleCapsule(*capsule, c, r, nullptr)
                           : calcContactCapsuleSphere(c, sphere, nullptr, r);
        }
        case KZ_GEOM_AABB: {
            const KzAABB& b = static_cast<const KzGeomAABB*>(g)->mAABB;
            *velocity = false;
            return capsule ? calcContactAABBCapsule(b, *capsule, nullptr, r) : calcContactSphereAABB(sphere, b, r, nullptr);
        }
        case KZ_GEOM_OBB: {
            const KzOBB& b = static_cast<const KzGeomOBB*>(g)->mOBB;
            *velocity = capsule != nullptr;
            return capsule ? calcContactOBBCapsule(b, *capsule, nullptr, r) : calcContactOBBSphere(b, sphere, nullptr, r);
        }
        default:
            return false;
    }
}

const JointPose* ChainStage::animatedOf(u32 i) const {
    const u32 no = work[i].jointNo;
    if (!animated || !jointMap || no > 255 || jointMap[no] >= poseCount) return nullptr;
    return &animated[jointMap[no]];
}

JointPose* ChainStage::resultOf(u32 i) const {
    const u32 no = work[i].jointNo;
    if (!result || !jointMap || no > 255 || jointMap[no] >= poseCount) return nullptr;
    return &result[jointMap[no]];
}

void ChainStage::springNetwork() {
    const u32 n = info->jointNum;
    const bool loose = cp->mLooseRange > kChainEps;
    for (u32 i = 0; i < n; ++i) {
        const ChainJointInfo& ji = info->joints[i];
        if (ji.isFixed()) continue;
        ChainJointWork& w = work[i];
        KzVector3 a{0.0f, -(cp->mGravity * ji.mass * info->gravityScale), 0.0f, 0.0f};
        const f32 bend = ji.bendStiffness * cp->mBendRegistRatio;
        for (u32 k = 0; k < w.linkNum; ++k) {
            const ChainJointWork& t = work[w.target[k]];
            const KzVector3 d = t.pos - w.pos;
            const f32 l2 = d.lengthSq();
            KzVector3 dir = w.restDir[k];
            f32 stretch = 0.0f;
            if (l2 > kChainEps) {
                const f32 l = std::sqrt(l2);
                dir = d * (1.0f / l);
                stretch = l - w.restLen[k];
            }
            if (loose && w.kind[k] == ChainJointWork::KIND_SIDE) {
                const f32 s = w.restLen[k] * cp->mLooseRange;
                if (std::fabs(stretch) < s) {
                    stretch = 0.0f;
                } else {
                    stretch = stretch > 0.0f ? stretch - s : stretch + s;
                }
            }
            a += dir * (stretch * ji.stiffness);
            if (w.kind[k] == ChainJointWork::KIND_PARENT && bend != 0.0f) {
                const KzVector3 g = t.pos - nChainSim::rotateByRows(w.restDir[k], t.mat) * w.scaledLen[k];
                a += (g - w.pos) * bend;
            }
            a -= (w.vel - t.vel) * ji.linkDamping;
        }
        w.acc = w.exforce + a;
    }
}

void ChainStage::followAnimation() {
    const u32 n = info->jointNum;
    KzVector3 centre{0.0f, 0.0f, 0.0f, 0.0f};
    u32 fixed = 0;
    for (u32 i = 0; i < n; ++i) {
        const JointPose* p = animatedOf(i);
        if (!info->joints[i].isFixed() || !p) continue;
        centre += p->trans;
        ++fixed;
    }
    f32 radius = 0.0f;
    if (fixed) {
        centre = centre * (1.0f / static_cast<f32>(fixed));
        f32 rsq = 0.0f;
        for (u32 i = 0; i < n; ++i)
            if (const JointPose* p = animatedOf(i)) rsq = std::fmax(rsq, (p->trans - centre).lengthSq());
        radius = std::sqrt(rsq) * 1.1f;
    }
    // Without a centre or a spread there is no pose to follow: the pull and
    // the carry are left out, gravity and the external force remain.
    const bool pose = fixed != 0 && radius > 0.0f;
    for (u32 i = 0; i < n; ++i) {
        const ChainJointInfo& ji = info->joints[i];
        if (ji.isFixed()) continue;
        ChainJointWork& w = work[i];
        KzVector3 a = w.exforce;
        const JointPose* p = animatedOf(i);
        if (pose && p) {
            const f32 weight = 1.0f - (p->trans - centre).length() / radius;
            const KzVector3 carry =
                cp->mTransApplyWorld ? cp->modelMoveDelta * (ji.mass * ji.stiffness) : KzVector3(0.0f, 0.0f, 0.0f);
            a += carry * weight + (p->trans - w.pos) * ((1.0f - ji.followDamping) * weight);
        }
        a.y -= cp->mGravity * ji.mass * info->gravityScale;
        a.w = 0.0f;
        w.acc = a;
    }
}

void ChainStage::typeStage() {
    if (info->type == ChainInfo::TYPE_SPRING) {
        springNetwork();
    } else if (info->type == ChainInfo::TYPE_FOLLOW) {
        followAnimation();
    }
}

void ChainStage::angleLimits() {
    const u32 n = info->jointNum;
    for (u32 i = 0; i < n; ++i) {
        const ChainJointInfo& ji = info->joints[i];
        ChainJointWork& w = work[i];
        if (ji.isFixed() || ji.keepsOrientation() || !ji.angleLimit || w.linkNum == 0 ||
            w.kind[0] != ChainJointWork::KIND_PARENT)
            continue;
        const u32 pi = static_cast<u32>(w.target[0]);
        const ChainJointWork& p = work[pi];
        KzMatrix f = p.mat;
        if (info->joints[pi].keepsOrientation() || p.role == ChainJointWork::ROLE_TOP) {
            const JointPose* pose = animatedOf(pi);
            if (pose) f = pose->world;
        }
        for (u32 r = 0; r < 3; ++r) {
            const f32 l = chainRowLength4(f, r);
            if (l >= kChainEps)
                for (u32 c = 0; c < 3; ++c) f.m[r][c] /= l;
        }
        const KzVector3 d = p.pos - w.pos;
        const f32 len = d.length();
        if (len < kChainEps) continue;
        const KzVector3 dn = d * (1.0f / len);
        const KzVector3 local{dn.dot(chainRow(f, 0)), dn.dot(chainRow(f, 1)), dn.dot(chainRow(f, 2)), 0.0f};
        const KzVector3& rest = w.restDir[0];
        const KzMatrix rot = nChainSim::quatMatrix(nChainSim::shortestRotation(rest, local));
        KzVector3 e = rot.getEulerAnglesZXY();
        f32 ang[3] = {e.x, e.y, e.z};
        for (u32 k = 0; k < 3; ++k) ang[k] = std::fmin(std::fmax(ang[k], ji.limitMin[k]), ji.limitMax[k]);
        KzMatrix limited;
        limited.setRotation(4, KzVector3(ang[0], ang[1], ang[2], 0.0f));
        const KzVector3 uLocal = nChainSim::rotateByRows(rest, limited);
        const KzVector3 uWorld = nChainSim::rotateByRows(uLocal, f);
        const KzVector3 newPos = p.pos - uWorld * len;
        KzMatrix m = chainMulRotation(nChainSim::quatMatrix(nChainSim::shortestRotation(rest, chainNormalize(uLocal))), f);
        chainSetRow(m, 3, newPos, 1.0f);
        w.mat = m;
        const KzVector3 corr = newPos - w.pos;
        w.pos = newPos;
        const f32 c2 = corr.lengthSq();
        if (c2 > kChainEps) {
            const KzVector3 u = corr * (1.0f / std::sqrt(c2));
            const f32 k = w.acc.dot(u);
            if (k < 0.0f) w.acc -= u * k;
        }
    }
}

namespace {
// The response of one contact: friction on the measure, the joint pushed out
// along the normal from its test position, the push added to its velocity.
void chainContact(ChainJointWork& w, ChainJointWork* partner, const KzVector3& testPos, const ClosestPointResult& r,
                  f32 mu, bool measureVelocity) {
    if (mu > 0.0f) {
        const KzVector3& m = measureVelocity ? w.vel : w.acc;
        const f32 k = r.normal.dot(m);
        if (k > 0.0f) {
            const KzVector3 d = (m - r.normal * k) * mu;
            w.acc -= d;
            if (partner) partner->acc -= d;
        }
    }
    const KzVector3 np = testPos + r.normal * r.distance;
    w.vel += np - w.pos;
    w.pos = np;
}

// A shape's geometry placed by its current frame, as a world geometry value
// in `out` (a small union of the four kinds); false for an unknown kind.
struct ChainPlacedShape {
    KzGeomSphere sphere;
    KzGeomCapsule capsule;
    KzGeomAABB box;
    KzGeomOBB obb;
};
const KzGeometry* chainPlaceShape(const ColShapeWork& s, const KzGeometry* g, ChainPlacedShape& out) {
    if (!g) return nullptr;
    const KzMatrix& m = s.current;
    switch (s.shape) {
        case ColInfo::SHAPE_SPHERE: {
            if (g->getType() != KZ_GEOM_SPHERE) return nullptr;
            const KzSphere& v = static_cast<const KzGeomSphere*>(g)->mSphere;
            const KzVector3 c = nChainSim::transformPointHomogeneous(v.pos, m);
            out.sphere.mSphere.pos = {c.x, c.y, c.z, v.pos.w};
            return &out.sphere;
        }
        case ColInfo::SHAPE_CAPSULE: {
            if (g->getType() != KZ_GEOM_CAPSULE) return nullptr;
            const KzCapsule& v = static_cast<const KzGeomCapsule*>(g)->mCapsule;
            out.capsule.mCapsule.p0 = nChainSim::transformPointHomogeneous(v.p0, m);
            out.capsule.mCapsule.p1 = nChainSim::transformPointHomogeneous(v.p1, m);
            out.capsule.mCapsule.r = v.r;
            return &out.capsule;
        }
        case ColInfo::SHAPE_BOX: {
            if (g->getType() != KZ_GEOM_AABB) return nullptr;
            const KzAABB& v = static_cast<const KzGeomAABB*>(g)->mAABB;
            const KzVector3 t = chainTranslation(m);
            out.box.mAABB.minpos = KzVector3(v.minpos.x * s.scale.x, v.minpos.y * s.scale.y, v.minpos.z * s.scale.z) + t;
            out.box.mAABB.maxpos = KzVector3(v.maxpos.x * s.scale.x, v.maxpos.y * s.scale.y, v.maxpos.z * s.scale.z) + t;
            return &out.box;
        }
        case ColInfo::SHAPE_ROTATED_BOX: {
            if (g->getType() != KZ_GEOM_AABB) return nullptr;
            const KzAABB& v = static_cast<const KzGeomAABB*>(g)->mAABB;
            const KzVector3 c = (v.minpos + v.maxpos) * 0.5f;
            const KzVector3 h = (v.maxpos - v.minpos) * 0.5f;
            KzOBB& o = out.obb.mOBB;
            o.coord = KzMatrix::identity();
            for (u32 r = 0; r < 3; ++r) chainSetRow(o.coord, r, chainRow(m, r), 0.0f);
            chainSetRow(o.coord, 3,
                        nChainSim::transformPointHomogeneous(KzVector3(c.x * s.scale.x, c.y * s.scale.y, c.z * s.scale.z), m),
                        1.0f);
            o.extent = {h.x * s.scale.x, h.y * s.scale.y, h.z * s.scale.z, 0.0f};
            return &out.obb;
        }
        default:
            return nullptr;
    }
}

template <class Obstacles>
void chainCollide(ChainStage& st, u32 hitTag, Obstacles&& each) {
    const u32 n = st.info->jointNum;
    for (u32 i = 0; i < n; ++i) {
        const ChainJointInfo& ji = st.info->joints[i];
        if (ji.isFixed()) continue;
        ChainJointWork& w = st.work[i];
        if (ji.colForm == 2) {
            for (u32 k = 0; k < w.linkNum; ++k) {
                ChainJointWork& t = st.work[w.target[k]];
                if (w.jointNo < t.jointNo) continue;
                const KzVector3 start = w.pos;
                KzCapsule cap{};
                cap.p0 = start;
                cap.p1 = t.pos;
                cap.r = ji.radius;
                const KzSphere none{};
                each([&](const KzGeometry* g, u32 tag) {
                    ClosestPointResult r;
                    r.prepare();
                    bool velocity = false;
                    if (!nChainSim::contactWithGeometry(g, none, &cap, &r, &velocity)) return;
                    chainContact(w, &t, start, r, ji.friction, velocity);
                    *st.lastHit = hitTag ? hitTag : tag;
                });
            }
        } else {
            const KzVector3 start = w.pos;
            const KzSphere sphere{KzVector3(start.x, start.y, start.z, ji.radius)};
            each([&](const KzGeometry* g, u32 tag) {
                ClosestPointResult r;
                r.prepare();
                bool velocity = false;
                if (!nChainSim::contactWithGeometry(g, sphere, nullptr, &r, &velocity)) return;
                chainContact(w, nullptr, start, r, ji.friction, velocity);
                *st.lastHit = hitTag ? hitTag : tag;
            });
        }
    }
}
}  // namespace

void ChainStage::collideShapes() {
    if (!shapes || !shapeNum) return;
    chainCollide(*this, 0, [&](auto&& test) {
        for (u32 s = 0; s < shapeNum; ++s) {
            ChainPlacedShape placed;
            const KzGeometry* g =
                chainPlaceShape(shapes[s], shapeGeometry ? shapeGeometry[s] : shapes[s].geometry, placed);
            if (g) test(g, shapes[s].attribute);
        }
    });
}

void ChainStage::collideColliders() {
    if (!colliderHits || !colliderHitNum) return;
    chainCollide(*this, nChainSim::HIT_COLLIDER, [&](auto&& test) {
        for (u32 h = 0; h < colliderHitNum; ++h)
            if (colliderHits[h]) test(colliderHits[h], 0);
    });
}

void ChainStage::collideWorld() {
    const nChainWorld::Query* q = nChainWorld::get();
    if (!q || !candidates) return;
    const u32 n = info->jointNum;
    auto respond = [&](ChainJointWork& w, ChainJointWork* t, f32 mu, const KzVector3& point, const KzVector3& normal) {
        if (mu > 0.0f && w.vel.dot(normal) < 0.0f) {
            const KzVector3 tangent = (w.vel - normal * w.vel.dot(normal)) * mu;
            w.vel -= tangent;
            if (t) t->vel -= (t->vel - normal * t->vel.dot(normal)) * mu;
        }
        *lastHit = nChainSim::HIT_WORLD;
        const KzVector3 c = normal * (point - w.pos).dot(normal);
        w.pos += c;
        w.vel += c;
        if (t) t->vel += c;
    };
    for (u32 i = 0; i < n; ++i) {
        const ChainJointInfo& ji = info->joints[i];
        if (ji.isFixed()) continue;
        ChainJointWork& w = work[i];
        KzVector3 point, normal;
        if (ji.colForm == 2) {
            for (u32 k = 0; k < w.linkNum; ++k) {
                ChainJointWork& t = work[w.target[k]];
                if (w.jointNo < t.jointNo || !q->sweepCapsule) continue;
                if (q->sweepCapsule(candidates, w.pos - w.vel, t.pos - w.vel, w.vel, ji.radius, &point, &normal))
                    respond(w, &t, ji.friction, point, normal);
            }
        } else if (q->sweepSphere && q->sweepSphere(candidates, w.pos - w.vel, w.pos, ji.radius, &point, &normal)) {
            respond(w, nullptr, ji.friction, point, normal);
        }
    }
}

void ChainStage::integrate(f32 h) {
    const u32 n = info->jointNum;
    for (u32 i = 0; i < n; ++i) {
        const ChainJointInfo& ji = info->joints[i];
        if (ji.isFixed()) continue;
        ChainJointWork& w = work[i];
        w.vel += w.acc * (ji.mass > 0.0f ? h / ji.mass : h);
        w.pos += w.vel * h;
    }
}

void ChainStage::iterate(f32 dt) {
    const u32 n = info->jointNum;
    if (cp->mSolve == 0 || n == 0) return;
    const f32 h = dt / static_cast<f32>(cp->mSolve * n);
    // The passes' stages are chosen once: a chain without a limited joint
    // skips the limit walk.
    bool limits = false;
    for (u32 i = 0; i < n && !limits; ++i) limits = info->joints[i].angleLimit != 0;
    void (ChainStage::*type)() = info->type == ChainInfo::TYPE_SPRING   ? &ChainStage::springNetwork
                                 : info->type == ChainInfo::TYPE_FOLLOW ? &ChainStage::followAnimation
                                                                        : nullptr;
    for (u32 s = 0; s < cp->mSolve; ++s) {
        if (shapeStep) nChainShapes::advance(shapes, shapeNum);
        for (u32 pass = 0; pass < n; ++pass) {
            if (type) (this->*type)();
            if (colliderCol) collideColliders();
            if (staticCol) collideShapes();
            if (scrCol) collideWorld();
            if (limits) angleLimits();
            integrate(h);
        }
    }
}

void ChainStage::damp(f32 dt) {
    const u32 n = info->jointNum;
    const f32 k = info->dampScale * cp->mSpeedDump;
    for (u32 i = 0; i < n; ++i) {
        ChainJointWork& w = work[i];
        w.vel *= 1.0f - info->joints[i].damping * dt;
        const f32 r = cp->mRandomDumpingFlag ? nChainSim::randomUnit() : 1.0f;
        w.vel *= 1.0f - r * k * dt;
    }
}

void ChainStage::jointMatrices() {
    const u32 n = info->jointNum;
    const bool blended = cp->mMotionBlendRatio > kChainEps;
    for (u32 i = 0; i < n; ++i) {
        ChainJointWork& w = work[i];
        w.prevPos = w.pos;
        if (w.role == ChainJointWork::ROLE_TOP) continue;
        JointPose* pose = resultOf(i);
        KzVector3 q{0.0f, 0.0f, 0.0f, 1.0f};
        s32 firstParent = -1;
        for (u32 k = 0; k < w.linkNum; ++k) {
            if (w.kind[k] != ChainJointWork::KIND_PARENT) continue;
            const u32 ti = static_cast<u32>(w.target[k]);
            ChainJointWork& t = work[ti];
            JointPose* tp = resultOf(ti);
            if (!tp) continue;
            if (firstParent < 0) firstParent = static_cast<s32>(k);
            const KzVector3 v = chainNormalize(nChainSim::rotateByRows(w.restDir[k], tp->world));
            const KzVector3 d = t.pos - w.pos;
            const KzVector3 target = d.lengthSq() < kChainEps ? w.restDir[k] : chainNormalize(d);
            q = nChainSim::shortestRotation(v, target);
            t.linkRot = q;
            KzMatrix m = tp->world;
            if (!info->joints[ti].keepsOrientation()) m = chainMulRotation(tp->world, nChainSim::quatMatrix(q));
            chainSetRow(m, 3, t.pos, 1.0f);
            tp->world = m;
            t.mat = m;
        }
        if (!pose) continue;
        if (w.role == ChainJointWork::ROLE_END) {
            KzMatrix m = blended ? pose->world * nChainSim::quatMatrix(q)
                                 : chainMulRotation(pose->world, nChainSim::quatMatrix(q));
            if (!blended) chainSetRow(m, 3, w.pos, 1.0f);
            w.mat = m;
            if (info->joints[i].keepsOrientation()) {
                chainSetRow(pose->world, 3, chainTranslation(m), 1.0f);
            } else {
                pose->world = m;
            }
        }
        if (blended && firstParent >= 0) {
            const u32 k = static_cast<u32>(firstParent);
            const JointPose* tp = resultOf(static_cast<u32>(w.target[k]));
            const KzVector3 p = chainTranslation(tp->world) +
                                nChainSim::rotateByRows(w.restDir[k] * -w.scaledLen[k], tp->world);
            chainSetRow(pose->world, 3, p, 1.0f);
        }
        w.prevPos = w.pos;
    }
}

// ---- the state ----

ChainSim::ChainSim(ChainPoseBlock* poses, bool* forcedInvalid, KzAllocator* classHeap)
    : mpPoses(poses), mpForcedInvalid(forcedInvalid), mpClassHeap(classHeap) {
    mChainBox.setMargin(0.04f);
    mChainBox.mAABB.minpos = {0.0f, 0.0f, 0.0f, 0.0f};
    mChainBox.mAABB.maxpos = {0.0f, 0.0f, 0.0f, 0.0f};
}

ChainSim::~ChainSim() {
    setChain(nullptr);
    setCollision(nullptr, false);
    deleteColliderNode();
    releaseCandidates();
}

void ChainSim::freeWork() {
    KzAllocator* global = getAllocator(KzMemoryAllocator::GLOBAL);
    if (mppWork) {
        for (u32 c = 0; c < mWorkNum; ++c)
            if (mppWork[c]) global->free(mppWork[c]);
        mpClassHeap->free(mppWork);
    }
    mppWork = nullptr;
    mWorkNum = 0;
    mCP.mChainInfoNum = 0;
}

bool ChainSim::setChain(rChain* chain) {
    if (chain) chain->addRef();
    if (mpChain) {
        mpChain->release();
        freeWork();
    }
    mpChain = chain;
    mRefused = false;
    if (!chain) return false;
    mChainStamp = chain->getStamp();
    const u32 n = chain->getChainNum();
    mCP.mChainInfoNum = n;
    if (n) {
        mppWork = static_cast<ChainJointWork**>(mpClassHeap->alloc(sizeof(ChainJointWork*) * n, 16));
        if (!mppWork) {
            setInvalid();
            return false;
        }
        std::memset(static_cast<void*>(mppWork), 0, sizeof(ChainJointWork*) * n);
        mWorkNum = n;
    }
    KzAllocator* global = getAllocator(KzMemoryAllocator::GLOBAL);
    for (u32 c = 0; c < n; ++c) {
        const u32 joints = chain->getChainInfo(c)->jointNum;
        if (!joints) continue;
        auto* w = static_cast<ChainJointWork*>(global->alloc(sizeof(ChainJointWork) * joints, 16));
        if (!w) {
            setInvalid();
            return false;
        }
        std::memset(static_cast<void*>(w), 0, sizeof(ChainJointWork) * joints);
        mppWork[c] = w;
    }
    mChainStamp = chain->getStamp();
    return true;
}

void ChainSim::freeShapes() {
    if (!mpShapes) return;
    for (u32 i = mShapeNum; i-- > 0;) {
        delete mpShapes[i].geometry;
        mpShapes[i].geometry = nullptr;
    }
    getAllocator(KzMemoryAllocator::GLOBAL)->free(mpShapes);
    mpShapes = nullptr;
    mShapeNum = 0;
}

void ChainSim::setCollision(rChainCollision* collision, bool requireModel) {
    if (collision) collision->addRef();
    if (mpCollision) {
        mpCollision->release();
        freeShapes();
        mCP.mColInfoNum = 0;
    }
    mpCollision = collision;
    if (!collision) return;
    const u32 n = collision->getColInfoNum();
    mCP.mColInfoNum = n;
    mCollisionStamp = collision->getStamp();
    if (!n) return;
    mpShapes = static_cast<ColShapeWork*>(getAllocator(KzMemoryAllocator::GLOBAL)->alloc(sizeof(ColShapeWork) * n, 16));
    if (!mpShapes) {
        mCP.mColInfoNum = 0;
        setInvalid();
        return;
    }
    for (u32 i = 0; i < n; ++i) new (&mpShapes[i]) ColShapeWork();
    mShapeNum = n;
    setupColShapes(requireModel);
}

bool ChainSim::chainStampChanged() const { return mpChain && mpChain->getStamp() != mChainStamp; }

bool ChainSim::collisionStampChanged() const { return mpCollision && mpCollision->getStamp() != mCollisionStamp; }

bool ChainSim::chainReplaced() const {
    return mpChain && (mpChain->getStamp() != mChainStamp || (mpChain->getState() & 0x22) != 0);
}

bool ChainSim::collisionReplaced() const {
    return mpCollision && (mpCollision->getStamp() != mCollisionStamp || (mpCollision->getState() & 0x22) != 0);
}

bool ChainSim::fitsModel(const uModel* model) const {
    if (!mpChain || !model) return false;
    for (u32 c = 0; c < mpChain->getChainNum(); ++c) {
        const ChainInfo* info = mpChain->getChainInfo(c);
        for (u32 i = 0; i < info->jointNum; ++i)
            if (!chainJointByNo(model, info->joints[i].jointNo)) return false;
    }
    return true;
}

bool ChainSim::shapesFitModel(const uModel* colModel) const {
    if (!mpCollision || !colModel) return true;
    for (u32 i = 0; i < mpCollision->getColInfoNum(); ++i) {
        const ColInfo* ci = mpCollision->getColInfo(i);
        if (!ci->isAttached()) continue;
        if (!chainJointByNo(colModel, ci->jointNo)) return false;
        if (ci->shape == ColInfo::SHAPE_CAPSULE && ci->jointNo2 != ColInfo::NO_SECOND_JOINT &&
            !chainJointByNo(colModel, ci->jointNo2))
            return false;
    }
    return true;
}

void ChainSim::initChainState(uModel* model) {
    if (invalid() || !model || !mpChain || chainStampChanged() || !model->mJoint || !(model->mModelStatus & 1)) return;
    const u32 chains = mpChain->getChainNum();
    if (!chains) return;
    mCP.mChainInfoNum = chains;
    u32 depth[256];
    for (u32 no = 0; no < 256; ++no) {
        const u8 index = model->getJointNoMap() ? model->getJointNoMap()[no] : uModel::NO_JOINT;
        depth[no] = index < model->mJointNum ? chainDepth(model, index) : 0;
    }
    for (u32 c = 0; c < chains; ++c) {
        const ChainInfo* info = mpChain->getChainInfo(c);
        ChainJointWork* work = getWork(c);
        if (!work) continue;
        for (u32 i = 0; i < info->jointNum; ++i) {
            const ChainJointInfo& ji = info->joints[i];
            ChainJointWork& w = work[i];
            const uModel::Joint* m = chainJointByNo(model, ji.jointNo);
            w.mat = KzMatrix::identity();
            w.pos = w.prevPos = m ? chainTranslation(m->mWmat) : KzVector3(0.0f, 0.0f, 0.0f);
            w.vel = w.acc = w.exforce = w.randAmp = {0.0f, 0.0f, 0.0f, 0.0f};
            w.linkRot = {0.0f, 0.0f, 0.0f, 1.0f};
            w.jointNo = ji.jointNo;
            w.role = ChainJointWork::ROLE_MIDDLE;
            w.linkNum = ji.linkNum;
            // Links in increasing depth, equal depths in their record order.
            u8 links[ChainJointInfo::LINK_MAX];
            std::memcpy(links, ji.links, sizeof(links));
            for (u32 a = 0; a < ji.linkNum; ++a)
                for (u32 b = 0; b + 1 < ji.linkNum - a; ++b)
                    if (depth[links[b]] > depth[links[b + 1]]) std::swap(links[b], links[b + 1]);
            const u32 own = depth[ji.jointNo & 0xFF];
            if (ji.linkNum == 0) {
                w.role = ChainJointWork::ROLE_TOP;
            } else if (own < depth[links[ji.linkNum - 1]]) {
                w.role = own < depth[links[0]] ? ChainJointWork::ROLE_TOP : ChainJointWork::ROLE_MIDDLE;
            } else {
                w.role = ChainJointWork::ROLE_END;
            }
            for (u32 k = 0; k < ChainJointInfo::LINK_MAX; ++k) {
                w.restDir[k] = {0.0f, 0.0f, 0.0f, 0.0f};
                w.restLen[k] = w.scaledLen[k] = 0.0f;
                w.target[k] = 0;
                w.kind[k] = 0;
            }
            for (u32 k = 0; k < ji.linkNum; ++k) {
                for (u32 o = 0; o < info->jointNum; ++o)
                    if (o != i && info->joints[o].jointNo == links[k]) {
                        w.target[k] = static_cast<s32>(o);
                        break;
                    }
                const uModel::Joint* l = chainJointByNo(model, links[k]);
                if (!m || !l) continue;
                const KzVector3 d = chainTranslation(l->mWmat) - chainTranslation(m->mWmat);
                w.restLen[k] = d.length();
                const f32 s[3] = {chainRowLength4(m->mWmat, 0), chainRowLength4(m->mWmat, 1), chainRowLength4(m->mWmat, 2)};
                const KzVector3 sd{s[0] >= kChainEps ? d.x / s[0] : d.x, s[1] >= kChainEps ? d.y / s[1] : d.y,
                                   s[2] >= kChainEps ? d.z / s[2] : d.z, 0.0f};
                w.scaledLen[k] = sd.length();
                w.restDir[k] = chainNormalize(
                    KzVector3(d.dot(chainRow(m->mWmat, 0)), d.dot(chainRow(m->mWmat, 1)), d.dot(chainRow(m->mWmat, 2))));
                const u32 ld = depth[links[k]];
                w.kind[k] = ld < own ? ChainJointWork::KIND_PARENT
                                     : ld == own ? ChainJointWork::KIND_SIDE : ChainJointWork::KIND_CHILD;
            }
        }
    }
    updateBounds();
}

void ChainSim::setupColShapes(bool requireModel) {
    if (mColliderCollision) {
        deleteColliderNode();
        mColliderCollision = false;
        createColliderNode();
    }
    if (!mpCollision || !mpShapes || collisionStampChanged()) return;
    const bool model = mpColModel && mpColModel->mJoint && mpColModel->mJointNum;
    if (requireModel && !model) return;
    // A shape on a joint the collision model lacks: the shapes are refused.
    if (model && !shapesFitModel(mpColModel)) {
        mStaticColEnable = false;
        return;
    }
    const u32 n = mpCollision->getColInfoNum() < mShapeNum ? mpCollision->getColInfoNum() : mShapeNum;
    mCP.mColInfoNum = n;
    mStaticColEnable = n != 0;
    for (u32 i = 0; i < n; ++i) {
        const ColInfo& ci = *mpCollision->getColInfo(i);
        ColShapeWork& s = mpShapes[i];
        s.flags = ci.flags;
        s.shape = ci.shape;
        s.attribute = ci.attribute;
        s.current = KzMatrix::identity();
        if (ci.shape == ColInfo::SHAPE_ROTATED_BOX)
            s.current.setRotationXYZ(KzVector3(ci.angles[0], ci.angles[1], ci.angles[2]), KzVector3(0.0f, 0.0f, 0.0f, 1.0f));
        s.targetRot = s.startRot = s.savedRot = {0.0f, 0.0f, 0.0f, 1.0f};
        s.targetPos = s.currentPos = s.savedPos = s.posStep = {0.0f, 0.0f, 0.0f, 0.0f};
        s.fraction = 0.0f;
        s.fractionStep = 1.0f;
        delete s.geometry;
        s.geometry = nullptr;
        const uModel::Joint* joint = ci.isAttached() && model ? chainJointByNo(mpColModel, ci.jointNo) : nullptr;
        const KzVector3 p0{ci.p0[0], ci.p0[1], ci.p0[2], 0.0f};
        const KzVector3 p1{ci.p1[0], ci.p1[1], ci.p1[2], 0.0f};
        f32 radius = ci.radius;
        if (joint) radius *= chainRowLength4(joint->mWmat, 1);
        switch (ci.shape) {
            case ColInfo::SHAPE_SPHERE:
                s.geometry = new KzGeomSphere(KzSphere{KzVector3(p0.x, p0.y, p0.z, radius)});
                break;
            case ColInfo::SHAPE_CAPSULE: {
                KzCapsule c{};
                c.p0 = p0;
                c.p1 = p1;
                c.r = radius;
                if (joint) {
                    const f32 l[3] = {chainRowLength4(joint->mWmat, 0), chainRowLength4(joint->mWmat, 1),
                                      chainRowLength4(joint->mWmat, 2)};
                    f32* pts[2] = {&c.p0.x, &c.p1.x};
                    for (f32* p : pts)
                        for (u32 a = 0; a < 3; ++a)
                            if (l[a] >= kChainEps) p[a] /= l[a];
                    if (ci.jointNo2 != ColInfo::NO_SECOND_JOINT) {
                        if (const uModel::Joint* second = chainJointByNo(mpColModel, ci.jointNo2)) {
                            const KzVector3 d = chainTranslation(second->mWmat) - chainTranslation(joint->mWmat);
                            KzVector3 local{0.0f, 0.0f, 0.0f, 0.0f};
                            f32* lp = &local.x;
                            for (u32 a = 0; a < 3; ++a)
                                lp[a] = l[a] >= kChainEps ? d.dot(chainRow(joint->mWmat, a)) / l[a] : 0.0f;
                            c.p1 = p1 + local;
                        }
                    }
                }
                s.geometry = new KzGeomCapsule(c);
                break;
            }
            default: {
                const KzVector3 half = p1 * 0.5f;
                s.geometry = new KzGeomAABB(p0 - half, p0 + half);
                break;
            }
        }
        if (!s.geometry) {
            setInvalid();
            return;
        }
    }
    commitColShapes();
}

void ChainSim::updateColShapeTargets() {
    if (!shapesMove()) return;
    nChainShapes::updateTargets(mpShapes, mShapeNum, mpCollision->getColInfoArray(), mpColModel, mCP.mSolve);
}

void ChainSim::rewindColShapes() {
    if (shapesMove()) nChainShapes::rewind(mpShapes, mShapeNum);
}

void ChainSim::advanceColShapes() {
    if (shapesMove()) nChainShapes::advance(mpShapes, mShapeNum);
}

void ChainSim::commitColShapes() {
    if (shapesMove()) nChainShapes::commit(mpShapes, mShapeNum);
}

void ChainSim::beginStep(const uModel* model) {
    mCP.modelMoveDelta = chainWorldPos(model) - mCP.prevModelPos;
    mCP.modelRotation = chainModelRotation(model);
    mLastHitTag = nChainSim::HIT_NONE;
}

void ChainSim::stepOnce(f32 stepTime) {
    mCP.stepTime = stepTime;
    mCP.subStepTime = mCP.mSolve ? stepTime / static_cast<f32>(mCP.mSolve) : 0.0f;
    updateColShapeTargets();
    stepAllChains();
}

void ChainSim::stepAllChains() {
    // Work built for data since replaced is not stepped until it is rebuilt.
    if (chainStampChanged()) return;
    for (u32 c = 0; c < mCP.mChainInfoNum && c < getChainNum(); ++c) stepChain(c);
}

void ChainSim::endStep(const uModel* model) { mCP.prevModelPos = chainWorldPos(model); }

void ChainSim::resetMotion(const uModel* model) {
    mCP.modelMoveDelta = {0.0f, 0.0f, 0.0f, 0.0f};
    mCP.modelRotation = chainModelRotation(model);
    mLastHitTag = nChainSim::HIT_NONE;
    mCP.prevModelPos = chainWorldPos(model);
}

ChainStage ChainSim::makeStage(u32 c) {
    ChainStage st;
    st.cp = &mCP;
    st.info = getInfo(c);
    st.work = getWork(c);
    st.jointMap = mpPoses->mpJointMap;
    st.animated = mpPoses->mpAnimated;
    st.result = mpPoses->mpResult;
    st.poseCount = mpPoses->mJointCount;
    st.shapes = mpShapes;
    st.shapeNum = mpShapes ? mShapeNum : 0;
    st.shapeStep = shapesMove();
    st.staticCol = mStaticColEnable;
    st.colliderCol = mColliderCollision;
    st.scrCol = mScrCollision;
    st.colliderHits = mColliderHits;
    st.colliderHitNum = mColliderHitNum;
    st.candidates = mpCandidates;
    st.lastHit = &mLastHitTag;
    return st;
}

void ChainSim::stepChain(u32 c) {
    const ChainInfo* info = getInfo(c);
    ChainJointWork* work = getWork(c);
    if (!info || !work || !mpPoses->mpAnimated) return;
    ChainStage st = makeStage(c);
    const f32 dt = mCP.stepTime * info->timeScale;
    const f32 rate = mCP.mTimeScale * info->timeScale;
    bool fired = false;
    if (mCP.mExforceFlag) {
        mCP.randomTimer -= rate;
        if (mCP.randomTimer < 0.0f) {
            mCP.randomTimer = mCP.mRandomForceStep;
            mCP.randomPhase = 0.0f;
            fired = true;
            const KzVector3& a = mCP.mRandomExforce;
            const f32 rx = nChainSim::randomUnit(), ry = nChainSim::randomUnit(), rz = nChainSim::randomUnit();
            if (info->jointNum) work[0].randAmp = {rx * a.x, ry * a.y, rz * a.z, 0.0f};
        }
        if (mCP.mRandomForceStep / rate >= 4.0f) {
            mCP.randomPhase += (nChainSim::kPi / mCP.mRandomForceStep) * rate;
        } else {
            mCP.randomPhase = nChainSim::kPi * 0.5f;
        }
    }
    const KzVector3 shared = info->jointNum ? work[0].randAmp : KzVector3(0.0f, 0.0f, 0.0f);
    for (u32 i = 0; i < info->jointNum; ++i) {
        ChainJointWork& w = work[i];
        if (info->joints[i].isFixed()) {
            if (const JointPose* p = st.animatedOf(i)) w.pos = p->trans;
        } else if (!mCP.mTransApplyWorld) {
            w.pos += mCP.modelMoveDelta;
        }
        if (!mCP.mExforceFlag) {
            w.exforce = {0.0f, 0.0f, 0.0f, 0.0f};
            continue;
        }
        if (fired) {
            if (mCP.mRandomDumpingFlag) {
                const KzVector3& a = mCP.mRandomExforce;
                const f32 rx = nChainSim::randomUnit(), ry = nChainSim::randomUnit(), rz = nChainSim::randomUnit();
                w.randAmp = {rx * a.x, ry * a.y, rz * a.z, 0.0f};
            } else {
                w.randAmp = shared;
            }
        }
        KzVector3 f = mCP.mConstantExforce + w.randAmp * std::sin(mCP.randomPhase);
        if (!mCP.mExforceApplyWorld) f = nChainSim::rotateByRows(f, mCP.modelRotation);
        f.w = 0.0f;
        w.exforce = f;
    }
    rewindColShapes();
    st.iterate(dt);
    st.damp(dt);
    st.jointMatrices();
}

void ChainSim::releaseCandidates() {
    if (!mpCandidates) return;
    const nChainWorld::Query* q = nChainWorld::get();
    if (q && q->release) q->release(mpCandidates);
    mpCandidates = nullptr;
}

void ChainSim::updateBounds() {
    if ((!mScrCollision && !mColliderCollision) || chainStampChanged()) return;
    KzVector3 lo{3.4028235e38f, 3.4028235e38f, 3.4028235e38f, 0.0f};
    KzVector3 hi{-3.4028235e38f, -3.4028235e38f, -3.4028235e38f, 0.0f};
    for (u32 c = 0; c < getChainNum(); ++c) {
        const ChainInfo* info = getInfo(c);
        const ChainJointWork* work = getWork(c);
        if (!work) continue;
        for (u32 i = 0; i < info->jointNum; ++i) {
            const f32 r = info->joints[i].radius;
            const KzVector3& p = work[i].pos;
            lo = {std::fmin(lo.x, p.x - r), std::fmin(lo.y, p.y - r), std::fmin(lo.z, p.z - r), 0.0f};
            hi = {std::fmax(hi.x, p.x + r), std::fmax(hi.y, p.y + r), std::fmax(hi.z, p.z + r), 0.0f};
        }
    }
    mChainBox.mAABB.minpos = lo;
    mChainBox.mAABB.maxpos = hi;
    if (!mScrCollision) return;
    releaseCandidates();
    const nChainWorld::Query* q = nChainWorld::get();
    if (q && q->collect) mpCandidates = q->collect(mChainBox.mAABB, mSbcType, mSbcFilter);
}

bool ChainSim::createColliderNode() {
    deleteColliderNode();
    mpColliderNode = new sCollision::Node();
    if (!mpColliderNode) {
        setInvalid();
        return false;
    }
    mpColliderNode->mAttribute = mColliderFilter;
    mpColliderNode->registGeometry(&mChainBox, mColliderFilter, 0, nullptr, false, false);
    mColliderCollision = true;
    return true;
}

void ChainSim::deleteColliderNode() {
    delete mpColliderNode;
    mpColliderNode = nullptr;
}

void ChainSim::setColliderCollision(bool on) {
    if (on) {
        createColliderNode();
    } else {
        deleteColliderNode();
        mColliderCollision = false;
    }
}

void ChainSim::queryColliders(KzObject* owner, sCollision::ActiveNodeInfo::ContactCallback callback) {
    mColliderHitNum = 0;
    sCollision* col = sCollision::getInstance();
    if (!mpColliderNode || !col || !col->getCollider()) return;
    mpColliderNode->update();
    col->getCollider()->registNodeForThread(mpColliderNode, mColliderType);
    col->getCollider()->registNode(mpColliderNode, mColliderType, owner, callback, 0, 3);
}

void ChainSim::onColliderHit(u32 skip, KzGeometry* geometry) {
    if (invalid() || skip || !geometry) return;
    if (mColliderHitNum < nChainSim::COLLIDER_HIT_MAX) {
        mColliderHits[mColliderHitNum++] = geometry;
    } else {
        mColliderHits[nChainSim::COLLIDER_HIT_MAX - 1] = geometry;
    }
}

void ChainSim::shift(const KzVector3& d, const uModel* model) {
    if (model) mCP.prevModelPos = chainWorldPos(model);
    for (u32 c = 0; c < getChainNum() && !chainStampChanged(); ++c) {
        ChainJointWork* work = getWork(c);
        if (!work) continue;
        for (u32 i = 0; i < getInfo(c)->jointNum; ++i) {
            work[i].mat.m[3][0] += d.x, work[i].mat.m[3][1] += d.y, work[i].mat.m[3][2] += d.z;
            work[i].pos += d;
            work[i].prevPos += d;
        }
    }
    for (u32 s = 0; mpShapes && s < mShapeNum; ++s) {
        mpShapes[s].currentPos += d;
        mpShapes[s].targetPos += d;
        mpShapes[s].savedPos += d;
    }
}

void ChainSim::addAdvancedProperties(KzPropertyList* list, void* owner) {
    using P = KzProperty;
    ChainParam& cp = mCP;
    list->add(P::group("Chain(advanced)", 0x6));
    list->add(P::field("mCP.mTransApplyWorld", 0, owner, &cp.mTransApplyWorld));
    list->add(P::field("mCP.mExforceFlag", 0, owner, &cp.mExforceFlag));
    list->add(P::field("mCP.mExforceApplyWorld", 0, owner, &cp.mExforceApplyWorld));
    list->add(P::field("mCP.mRandomDumpingFlag", 0, owner, &cp.mRandomDumpingFlag));
    list->add(P::field("mCP.mSolve", 0, owner, &cp.mSolve));
    list->add(P::field("mCP.mMotionBlendRatio", 0, owner, &cp.mMotionBlendRatio));
    list->add(P::field("mCP.mTimeScale", 0, owner, &cp.mTimeScale));
    list->add(P::field("mCP.mLooseRange", 0, owner, &cp.mLooseRange));
    list->add(P::field("mCP.mBendRegistRatio", 0, owner, &cp.mBendRegistRatio));
    list->add(P::field("mCP.mRandomForceStep", 0, owner, &cp.mRandomForceStep));
    list->add(P::field("mCP.mRandomExforce", 0, owner, &cp.mRandomExforce));
    list->add(P::field("mCP.mConstantExforce", 0, owner, &cp.mConstantExforce));
    list->add(P::groupEnd());
}

void ChainSim::addStaticCollisionProperties(KzPropertyList* list, void* owner) {
    using P = KzProperty;
    list->add(P::field("mScrCollision", 0, owner, &mScrCollision));
    list->add(P::field("mSbcType", 0, owner, &mSbcType));
    list->add(P::field("mSbcFilter", 0, owner, &mSbcFilter));
    list->add(P::field("mStaticColEnable", P::ATTR_READONLY, owner, &mStaticColEnable));
}
