// uModel: construction, binding a model resource, the frame order, bounds,
// the ground probe and the reflected fields.
#include "engine/model/uModel.h"

#include <algorithm>
#include <cstring>

#include "engine/collision/sCollisionHitInfo.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/core/KzAllocator.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"
#include "engine/model/rMotionList.h"
#include "engine/model/uModelMath.h"
#include "engine/render/cSceneBase.h"
#include "engine/geometry/KzLineSegment.h"
#include "engine/render/nDrawTexture.h"

KZ_DTI_DEFINE(uModel, uBaseModel, 0, 0);

const u8 uModel::kNoJointMap[256] = {
#define QV_ROW16 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255
    QV_ROW16, QV_ROW16, QV_ROW16, QV_ROW16, QV_ROW16, QV_ROW16, QV_ROW16, QV_ROW16,
    QV_ROW16, QV_ROW16, QV_ROW16, QV_ROW16, QV_ROW16, QV_ROW16, QV_ROW16, QV_ROW16,
#undef QV_ROW16
};
namespace {

// The default ground probe: a one-sided segment cast into the collision
// system's static collision; no ground while there is no collision system.
bool modelGroundQuery(const KzVector3& from, const KzVector3& to, cUnit*, KzVector3* hit, KzVector3* normal) {
    sCollision* collision = sCollision::getInstance();
    if (!collision) return false;
    const KzLineSegment segment{KzVector3(from.x, from.y, from.z, 0.0f), KzVector3(to.x, to.y, to.z, 0.0f)};
    sCollision::Param param;
    sCollision::TriangleInfo info;
    if (!collision->castLineSegment(segment, false, &info, &param)) return false;
    if (hit) *hit = info.mPosition;
    if (normal) *normal = KzVector3(info.mPlane[0], info.mPlane[1], info.mPlane[2], 0.0f);
    return true;
}

}  // namespace

uModel::GroundQuery uModel::sGroundQuery = modelGroundQuery;

namespace {

// Two models' joint records field by field: the records have padding before
// the offset that the loader never writes, so comparing their bytes whole
// would call equal skeletons different.
bool modelJointRecordsEqual(const rModel::Joint* a, const rModel::Joint* b, u32 n) {
    auto sameBits = [](f32 x, f32 y) { return std::memcmp(&x, &y, sizeof(f32)) == 0; };
    for (u32 i = 0; i < n; ++i) {
        const rModel::Joint& x = a[i];
        const rModel::Joint& y = b[i];
        if (x.mNo != y.mNo || x.mParent != y.mParent || x.mSymmetry != y.mSymmetry || x.mReserved != y.mReserved ||
            !sameBits(x.mRadius, y.mRadius) || !sameBits(x.mLength, y.mLength) ||
            !sameBits(x.mOffset.x, y.mOffset.x) || !sameBits(x.mOffset.y, y.mOffset.y) ||
            !sameBits(x.mOffset.z, y.mOffset.z) || !sameBits(x.mOffset.w, y.mOffset.w))
            return false;
    }
    return true;
}

}  // namespace

uModel::uModel() : mpJointNoMap(kNoJointMap), mpCollisionOwner(this) {
    mDrawMode = 0x1827;
    mpModel = nullptr;
    for (Motion& layer : mMotion) layer.mpModel = this;
}

uModel::~uModel() {
    releaseDeformTextures();
    for (nDraw::Texture*& texture : mpJointAttrTex) {
        if (texture) texture->release();
        texture = nullptr;
    }
    delete[] mJoint;
    mJoint = nullptr;
    DTI.getAllocator()->free(mpCalcOrder);
    mpCalcOrder = nullptr;
    if (cSceneBase* scene = cSceneBase::get()) scene->freePalette(static_cast<u32>(mPaletteSlot));
    mPaletteSlot = -1;
    for (rMotionList*& list : mpMotionList) {
        if (list) list->release();
        list = nullptr;
    }
    DTI.getAllocator()->free(mpKeyFrameBlock);
    mpKeyFrameBlock = nullptr;
    DTI.getAllocator()->free(mpPoseSnapshot);
    mpPoseSnapshot = nullptr;
    for (u32 i = LAYER_NUM; i-- > 0;) {
        DTI.getAllocator()->free(mMotion[i].mpJointWork);
        mMotion[i].mpJointWork = nullptr;
    }
}

// ---- binding ----

void uModel::freeJoints() {
    if (cSceneBase* scene = cSceneBase::get()) scene->freePalette(static_cast<u32>(mPaletteSlot));
    mPaletteSlot = -1;
    for (u32 i = 0; i < mBlendNum && i < LAYER_NUM; ++i) {
        DTI.getAllocator()->free(mMotion[i].mpJointWork);
        mMotion[i].mpJointWork = nullptr;
    }
    delete[] mJoint;
    mJoint = nullptr;
    DTI.getAllocator()->free(mpCalcOrder);
    mpCalcOrder = nullptr;
    mJointNum = 0;
    DTI.getAllocator()->free(mpPoseSnapshot);
    mpPoseSnapshot = nullptr;
}

void uModel::setModel(rModel* model) {
    if (model == mpModel) return;
    KzAllocator* heap = DTI.getAllocator();
    if (mKeyFrameNumSetting != 0 && !mpKeyFrameBlock) {
        const size_t bytes = sizeof(KeyFrameState) * mBlendNum * mKeyFrameNumSetting;
        if (bytes) {
            mpKeyFrameBlock = static_cast<KeyFrameState*>(heap->alloc(bytes, 16));
            if (!mpKeyFrameBlock) return;
            std::memset(mpKeyFrameBlock, 0, bytes);
        }
        for (u32 i = 0; i < mBlendNum; ++i)
            mMotion[i].mpKeyFrameWork = mpKeyFrameBlock ? mpKeyFrameBlock + i * mKeyFrameNumSetting : nullptr;
    }
    bool rebuild = true;
    mModelStatus = 0;
    if (model && model->mJointNum == mJointNum) {
        if (mpModel && mJointNum && modelJointRecordsEqual(mpModel->mpJoint, model->mpJoint, mJointNum))
            rebuild = false;
    } else {
        freeJoints();
    }
    uBaseModel::setModel(model);
    if (!mpModel) {
        mpJointNoMap = kNoJointMap;
        createDeformTextures();
        return;
    }
    mpJointNoMap = mpModel->mJointMap;
    const u32 n = mpModel->mJointNum;
    if (!mJoint && n > 0) {
        mJoint = new Joint[n];
        mpCalcOrder = static_cast<u8*>(heap->alloc(n, 16));
        if (!mJoint || !mpCalcOrder) {
            delete[] mJoint;
            mJoint = nullptr;
            heap->free(mpCalcOrder);
            mpCalcOrder = nullptr;
            mpModel->release();
            mpModel = nullptr;
            mpJointNoMap = kNoJointMap;
            return;
        }
        for (u32 i = 0; i < mBlendNum; ++i) {
            auto* work = static_cast<JointTrackWork*>(heap->alloc(sizeof(JointTrackWork) * n, 16));
            if (work) std::memset(static_cast<void*>(work), 0, sizeof(JointTrackWork) * n);
            mMotion[i].mpJointWork = work;
            mMotion[i].mState |= Motion::STATE_PENDING;
        }
        mJointNum = n & 0xFF;
        mpPoseSnapshot = static_cast<PoseSnapshot*>(heap->alloc(sizeof(PoseSnapshot) * n, 16));
        if (mpPoseSnapshot) {
            std::memset(static_cast<void*>(mpPoseSnapshot), 0, sizeof(PoseSnapshot) * n);
            for (u32 i = 0; i < n; ++i) mpPoseSnapshot[i].mLayer = -1;
        }
        if (cSceneBase* scene = cSceneBase::get()) mPaletteSlot = static_cast<s32>(scene->allocPalette(n));
    }
    if (rebuild) {
        u8 children[256] = {};
        for (u32 i = 0; i < mJointNum; ++i) {
            const rModel::Joint& r = mpModel->mpJoint[i];
            Joint& j = mJoint[i];
            j.mType = 0;
            j.mAttr = 0;
            j.mParent = r.mParent;
            j.mNo = r.mNo;
            j.mSymmetry = r.mSymmetry;
            j.mOffset = KzVector3(r.mOffset.x, r.mOffset.y, r.mOffset.z, 0.0f);
            j.mLength = r.mLength;
            j.mWmat = mpModel->mpLocalMatrix[i];
            j.mpConstraint = nullptr;
            j.mTrans = j.mOffset;
            j.mQuat = nModelMath::matrixQuat(mpModel->mpLocalMatrix[i]);
            j.mScale = KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
            j.mDependFlags = 0;
            j.mDepth = 0;
            j.mpOwner = this;
            if (r.mParent != NO_JOINT) ++children[r.mParent];
        }
        for (u32 i = 0; i < mJointNum; ++i) mJoint[i].mChildNum = children[i];
        buildJointOrder();
    }
    createDeformTextures();
}

bool uModel::hasDeformData() const { return mpModel && mpModel->mpDeformOffsets; }

// ---- the frame ----

void uModel::move() {
    // The base model's move is its view marks and the two matrix updates,
    // which run below in their place in the order.
    updateViewDraw();
    updateJointAttributeTexture();
    updateMotion();
    updateLocalMatrix();
    updateWorldMatrix();
}

void uModel::updateLocalMatrix() {
    uCoord::updateLocalMatrix();
    if (mSolverEnable) solveJoints();
    applyPoseSnapshots();
}

void uModel::updateWorldMatrix() { updateWorldMatrixEx(0); }

void uModel::updateWorldMatrixEx(u32 flags) {
    uBaseModel::updateWorldMatrix();
    if (flags & 0x4) return;
    if (mJoint && mpCalcOrder) updateJointMatrices(mpCalcOrder, mJointNum, flags);
    if (mpModel) mModelStatus |= 1;
    if (!(flags & 0x1)) updateBounds();
}

KzMatrix* uModel::getJointMatrix(s32 jointNo) {
    if (jointNo < 0 || !mJoint) return &mWorldMatrix;
    const u8 index = mpJointNoMap[static_cast<u32>(jointNo) & 0xFF];
    if (index == NO_JOINT || index >= mJointNum) return &mWorldMatrix;
    return &mJoint[index].mWmat;
}

void uModel::shiftPosition(const KzVector3* offset, u32 word) {
    uCoord::shiftPosition(offset, word);
    if (!offset) return;
    for (u32 i = 0; i < mJointNum; ++i) {
        mJoint[i].mWmat.m[3][0] += offset->x;
        mJoint[i].mWmat.m[3][1] += offset->y;
        mJoint[i].mWmat.m[3][2] += offset->z;
    }
}

void uModel::cullCachedParts(cDraw* draw, nDraw::CommandCache* cache, rModel* model, s32 planeMask, u32 lodMask) {
    if (mJointNum == 0) uBaseModel::cullCachedParts(draw, cache, model, planeMask, lodMask);
}

void uModel::updateJoints() {
    for (u32 i = 0; i < mJointNum; ++i) mJoint[i].updateLocalFromWorld(this, true);
}

bool uModel::adjustLimbTarget(Joint*, const KzVector3&) { return false; }

bool uModel::adjustFootTarget(Joint* joint, const KzVector3& point) {
    if (!mFootAdjust || !joint || !sGroundQuery) return false;
    using namespace nModelMath;
    const KzVector3 position(joint->mWmat.m[3][0], joint->mWmat.m[3][1], joint->mWmat.m[3][2], 0.0f);
    const KzVector3 p(point.x, point.y, point.z, 0.0f);
    const KzVector3 d = position - p;
    const f32 length = d.length();
    const KzVector3 dir = length >= kEpsilon ? d * (1.0f / length) : d;
    const KzVector3 end = p + dir * (length + mHeelHeight);
    KzVector3 hit{0.0f, 0.0f, 0.0f, 0.0f}, normal{0.0f, 1.0f, 0.0f, 0.0f};
    if (!sGroundQuery(p, end, mpCollisionOwner, &hit, &normal)) {
        joint->mAttr &= static_cast<u8>(~(Joint::ATTR_GROUND | Joint::ATTR_NEW_GROUND));
        return false;
    }
    const KzVector3 h(hit.x, hit.y, hit.z, 0.0f);
    const f32 t = (h - p).length() - mHeelHeight;
    const KzVector3 q = p + dir * t;
    if (mAnkleAdjust) {
        KzVector3 n(normal.x, normal.y, normal.z, 0.0f);
        const f32 nl = n.length();
        if (nl >= kEpsilon) n = n * (1.0f / nl);
        const KzVector3 up(0.0f, 1.0f, 0.0f, 0.0f);
        const f32 c = n.dot(up);
        KzVector3 r;
        if (c >= -0.999f) {
            const f32 s = std::sqrt(2.0f * (1.0f + c));
            const KzVector3 axis = up.cross(n) * (1.0f / s);
            r = KzVector3(axis.x, axis.y, axis.z, s * 0.5f);
        } else {
            const double half = 1.5707963705062866;
            r = KzVector3(0.0f, 0.0f, -static_cast<f32>(std::sin(half)), static_cast<f32>(std::cos(half)));
        }
        KzVector3 rows[3];
        quatRows(r, rows);
        for (u32 i = 0; i < 3; ++i) {
            const KzVector3 a = row(joint->mWmat, i);
            setRow(joint->mWmat, i,
                   KzVector3(a.x * rows[0].x + a.y * rows[1].x + a.z * rows[2].x,
                             a.x * rows[0].y + a.y * rows[1].y + a.z * rows[2].y,
                             a.x * rows[0].z + a.y * rows[1].z + a.z * rows[2].z, 0.0f));
        }
    }
    setRow(joint->mWmat, 3, KzVector3(q.x, q.y, q.z, 1.0f));
    const bool wasGround = (joint->mAttr & Joint::ATTR_GROUND) != 0;
    joint->mAttr = static_cast<u8>((joint->mAttr & ~Joint::ATTR_NEW_GROUND) | (wasGround ? 0 : Joint::ATTR_NEW_GROUND));
    joint->mAttr |= Joint::ATTR_GROUND;
    return true;
}

// ---- bounds ----

void uModel::updateBounds() {
    if (!mpModel) return;
    if (mJointNum == 0) {
        uBaseModel::updateBounds();
        return;
    }
    using namespace nModelMath;
    const f32 big = 3.4028235e38f;
    KzVector3 lo(big, big, big, 0.0f), hi(-big, -big, -big, 0.0f);
    auto grow = [&](const KzVector3& p, f32 r) {
        lo = KzVector3(std::min(lo.x, p.x - r), std::min(lo.y, p.y - r), std::min(lo.z, p.z - r), 0.0f);
        hi = KzVector3(std::max(hi.x, p.x + r), std::max(hi.y, p.y + r), std::max(hi.z, p.z + r), 0.0f);
    };
    auto positionOf = [&](u32 i) {
        return KzVector3(mJoint[i].mWmat.m[3][0], mJoint[i].mWmat.m[3][1], mJoint[i].mWmat.m[3][2], 0.0f);
    };
    const bool scaled = (mFlagB & (1u << 6)) != 0;
    // Radii scaled by the largest axis length of each joint's matrix.
    auto radiusOf = [&](u32 i) {
        const f32 r = mpModel->mpJoint[i].mRadius;
        if (!scaled) return r;
        const f32 s = std::max({length4(row(mJoint[i].mWmat, 0)), length4(row(mJoint[i].mWmat, 1)),
                                length4(row(mJoint[i].mWmat, 2))});
        return r * s;
    };
    for (u32 i = 0; i < mJointNum; ++i) {
        const f32 r = radiusOf(i);
        grow(positionOf(i), r);
        if (!scaled && mJoint[i].mParent < mJointNum) grow(positionOf(mJoint[i].mParent), r);
    }
    const KzVector3 c((lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f, (lo.z + hi.z) * 0.5f, 0.0f);
    f32 radius = 0.0f;
    for (u32 i = 0; i < mJointNum; ++i) radius = std::max(radius, (positionOf(i) - c).length() + radiusOf(i));
    mWorldSphere.pos = KzVector3(c.x, c.y, c.z, radius);
    mWorldOBB.coord = KzMatrix::identity();
    mWorldOBB.coord.m[3][0] = c.x;
    mWorldOBB.coord.m[3][1] = c.y;
    mWorldOBB.coord.m[3][2] = c.z;
    mWorldOBB.coord.m[3][3] = 1.0f;
    mWorldOBB.extent = KzVector3((hi.x - lo.x) * 0.5f, (hi.y - lo.y) * 0.5f, (hi.z - lo.z) * 0.5f, 0.0f);
    const KzVector3 root = positionOf(0);
    mLightSphere.pos = KzVector3(root.x, root.y, root.z, mLightSphere.pos.w);
}

// ---- reflection ----

KzObject* uModel::getMotionListObject(u32 slot) const { return getMotionList(slot); }

void uModel::setMotionListObject(KzObject* object, u32 slot) {
    setMotionList(object && object->isKindOf(rMotionList::DTI) ? static_cast<rMotionList*>(object) : nullptr, slot);
}

void uModel::createProperty(KzPropertyList* list) {
    uBaseModel::createProperty(list);
    using P = KzProperty;
    const u16 group = P::ATTR_NOSAVE | P::ATTR_0004;
    list->add(P::group("ModelStatus", group));
    list->add(P::field("mModelStatus", P::ATTR_READONLY | P::ATTR_NOSAVE, this, &mModelStatus));
    list->add(P::groupEnd());
    // Inserted into inherited groups; skipped when the group is missing.
    auto insertAt = [&](const char* groupName, KzPropertyList& extra) {
        if (KzProperty* at = list->findTyped(P::TYPE_GROUP, groupName)) list->appendAll(&extra, at);
    };
    {
        KzPropertyList debug;
        debug.add(P::field("mMotionBlurDist", 0, this, &mMotionBlurDist));
        debug.add(P::field("mMotionBlurLimite", 0, this, &mMotionBlurLimite));
        debug.add(P::field("mUpdateNormal", 0, this, &mUpdateNormal));
        insertAt("Debug", debug);
    }
    {
        KzPropertyList parts;
        parts.add(P::group("MotionData", group));
        KzProperty lists{};
        lists.initCustomAccessor(this, "mpMotionList", "resource",
                                 P::getterOf<P::TYPE_CLASSREF, &uModel::getMotionListObject>(),
                                 P::setterOf<P::TYPE_CLASSREF, &uModel::setMotionListObject>(), P::ATTR_ARRAY,
                                 P::countGetterOf<&uModel::getMotionListNum>(), nullptr);
        parts.add(lists);
        insertAt("Parts", parts);
    }
    list->add(P::group("Motion", group));
    {
        KzProperty layers = P::objectField("mMotion", P::TYPE_CLASS, P::ATTR_ARRAY, this, &mMotion[0], &Motion::DTI);
        layers.mCount = LAYER_NUM;
        list->add(layers);
    }
    list->add(P::groupEnd());
    list->add(P::group("Motion KeyFrame", group));
    list->add(P::accessor<P::TYPE_U32, &uModel::getKeyFrameNum>("KeyFrameNum", 0x83, this));
    list->add(P::groupEnd());
    list->add(P::group("Motion Speed", group));
    list->add(P::field("mNullTransScale", P::TYPE_VECTOR3, 0, this, &mNullTransScale));
    list->add(P::field("mDeltaPos", P::TYPE_VECTOR3, 0, this, &mDeltaPos));
    list->add(P::field("mDeltaQuat", P::TYPE_QUATERNION, 0, this, &mDeltaQuat));
    list->add(P::groupEnd());
    list->add(P::group("Motion Desc", P::ATTR_NOSAVE));
    list->add(P::accessor<P::TYPE_U32, &uModel::getBlendNumProperty, &uModel::setBlendNumProperty>("mBlendNum", 0x80,
                                                                                                    this));
    list->add(P::field("mMotionCalcFlag", 0, this, &mMotionCalcFlag));
    list->add(P::field("mWaistOffset", 0, this, &mWaistOffset));
    list->add(P::field("mWaistAdjustCurve", 0, this, &mWaistAdjustCurve));
    list->add(P::field("mWaistAdjustFactor", 0, this, &mWaistAdjustFactor));
    list->add(P::field("mWaistAdjustSpeed", 0, this, &mWaistAdjustSpeed));
    list->add(P::field("mWaistAdjust", P::ATTR_READONLY, this, &mWaistAdjust));
    list->add(P::field("mHeelHeight", 0, this, &mHeelHeight));
    list->add(P::field("mAnkleAdjust", 0, this, &mAnkleAdjust));
    list->add(P::field("mFootAdjust", 0, this, &mFootAdjust));
    list->add(P::field("mRotInverseWeight", 0, this, &mRotInverseWeight));
    list->add(P::field("mBasePlane", P::TYPE_VECTOR4, P::ATTR_READONLY, this, &mBasePlane));
    list->add(P::groupEnd());
    list->add(P::group("Morph", group));
    list->add(P::array("mMorphWeight", P::ATTR_ARRAY, this, mMorphWeight, 4));
    list->add(P::groupEnd());
    list->add(P::group("Debug Selected Joint", group));
    list->add(P::event<&uModel::requestJointDependencyUpdate>("Update Joint Dependency", this));
    list->add(P::field("mShowJointNo", 0, this, &mShowJointNo));
    list->add(P::groupEnd());
    list->add(P::group("Joint", group));
    list->add(P::accessorArray<P::TYPE_CLASS, &uModel::getJointObject, nullptr, &uModel::getJointNumProperty, nullptr>(
        "mJoint", 0xA3, this));
    list->add(P::groupEnd());
}
