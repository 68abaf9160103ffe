// The tiny chain unit: settings, the copy from its resource, binding and
// scale, events and the dependency list. The simulation is in
// uCnsTinyChainSolve.cpp.
#include "engine/constraint/uCnsTinyChain.h"

#include <algorithm>
#include <cmath>

#include "engine/constraint/CnsMath.h"
#include "engine/core/KzAllocator.h"
#include "engine/core/KzPropertyList.h"
#include "engine/core/KzSinTable.h"
#include "engine/unit/uCoord.h"

KZ_DTI_DEFINE(uCnsTinyChain, uCnsGroup, 0, 0);
KZ_DTI_DEFINE_NAMED(uCnsTinyChain::cChainNode, "uCnsTinyChain::cChainNode", uCnsGroup::cNode, 0, 0, true);
KZ_DTI_DEFINE_NAMED(uCnsTinyChain::cChainGroup, "uCnsTinyChain::cChainGroup", uCnsGroup::cGroup, 0, 0, true);

namespace {

constexpr f32 kTinyTwoPi = 6.2831855f;

}  // namespace

// ---- node ---------------------------------------------------------------------

void uCnsTinyChain::cChainNode::setAngleLimit(f32 radians) {
    mAngleLimit = radians > kTinyTwoPi ? kTinyTwoPi : radians;
    refreshLimit();
}

void uCnsTinyChain::cChainNode::refreshLimit() {
    // Half the limit in table steps, rounded half to even.
    const f32 h = mAngleLimit * 0.5f * 651.8986f;
    const s32 i = static_cast<s32>(std::nearbyint(h));
    mLimitSin = sinTable()[static_cast<u32>(i) & 4095];
    mLimitCos = sinTable()[static_cast<u32>(i + 1024) & 4095];
}

void uCnsTinyChain::cChainNode::setShapeObjectProperty(u32 v) {
    mShapeObject = static_cast<u8>(v);
    if (mpGroup) mpGroup->mShapeDirty = 1;
}

void uCnsTinyChain::cChainNode::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    using N = cChainNode;
    uCnsGroup::cNode::createProperty(list);
    list->add(P::group("Joint Parameter", 0x6));
    list->add(P::accessor<P::TYPE_U32, &N::getAttachProperty, &N::setAttachProperty>("mAttach", 0, this));
    list->add(P::accessor<P::TYPE_U32, &N::getRotModeProperty, &N::setRotModeProperty>("mRotMode", 0, this));
    list->add(P::accessor<P::TYPE_U32, &N::getRefJntNoProperty, &N::setRefJntNoProperty>("mRefJntNo", 0, this));
    list->add(P::field("mMat", 0, this, &mMat));
    list->add(P::groupEnd());
    list->add(P::group("Chain Parameter", 0x6));
    list->add(P::accessor<P::TYPE_U32, &N::getAttrProperty, &N::setAttrProperty>("mAttr", 0, this));
    list->add(P::field("mMass", 0, this, &mMass));
    list->add(P::field("mElasticCoef", 0, this, &mElasticCoef));
    list->add(P::field("mWindCoef", 0, this, &mWindCoef));
    list->add(P::groupEnd());
    list->add(P::group("Collision", 0x6));
    list->add(P::accessor<P::TYPE_U32, &N::getShapeObjectProperty, &N::setShapeObjectProperty>("ShapeObject", 0, this));
    list->add(P::accessor<P::TYPE_U32, &N::getShapeScrollProperty, &N::setShapeScrollProperty>("ShapeScroll", 0, this));
    list->add(P::field("mR", 0, this, &mR));
    list->add(P::groupEnd());
    list->add(P::group("Angle Limit", 0x6));
    list->add(P::accessor<P::TYPE_U32, &N::getAngleModeProperty, &N::setAngleModeProperty>("mAngleMode", 0, this));
    list->add(P::accessor<P::TYPE_F32, &N::getAngleLimitDegrees, &N::setAngleLimitDegrees>("mAngleLimit", 0, this));
    list->add(P::field("mAngleAxis", 0, this, &mAngleAxis));
    list->add(P::groupEnd());
}

// ---- group --------------------------------------------------------------------

void uCnsTinyChain::cChainGroup::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    using G = cChainGroup;
    uCnsGroup::cGroup::createProperty(list);
    list->add(P::pageBegin("Chain Setting"));
    list->add(P::group("Attribute", 0x6));
    list->add(P::accessor<P::TYPE_U32, &G::getCollisionProperty, &G::setCollisionProperty>("AttrCollision", 0, this));
    list->add(P::accessor<P::TYPE_U32, &G::getForceProperty, &G::setForceProperty>("AttrForce", 0, this));
    list->add(P::groupEnd());
    list->add(P::group("Chain Parameter", 0x6));
    list->add(P::field("mGravity", 0, this, &mGravity));
    list->add(P::field("mDamping", 0, this, &mDamping));
    list->add(P::field("mTransForceCoef", 0, this, &mTransForceCoef));
    list->add(P::groupEnd());
    list->add(P::group("Option Parameter", 0x6));
    list->add(P::field("mFrictionCoef", 0, this, &mFrictionCoef));
    list->add(P::field("mReflectCoef", 0, this, &mReflectCoef));
    list->add(P::field("mSpringCoef", 0, this, &mSpringCoef));
    list->add(P::field("mWindCoef", 0, this, &mWindCoef));
    list->add(P::field("mLimitForce", 0, this, &mLimitForce));
    list->add(P::groupEnd());
    list->add(P::group("Collider", 0x6));
    list->add(P::field("mColAttribute", 0, this, &mColAttribute));
    list->add(P::field("mColGroup", 0, this, &mColGroup));
    list->add(P::field("mColType", 0, this, &mColType));
    list->add(P::groupEnd());
    list->add(P::pageEnd());
}

uCnsGroup::cNode* uCnsTinyChain::cChainGroup::createNode(u32 index) { return new cChainNode(this, index == 0); }

u32 uCnsTinyChain::cChainGroup::getDependJointNum(u32 index) {
    return index == 0 && mpUnit ? mpUnit->mDependNum : 0;
}

void uCnsTinyChain::cChainGroup::dependReset() {
    if (mpUnit) mpUnit->computeDependJoints();
}

void uCnsTinyChain::cChainGroup::setRestLength(cChainNode* n, f32 length) {
    n->mLength = length;
    n->refreshLimit();
}

void uCnsTinyChain::cChainGroup::shiftGroup(const KzVector3& v) {
    for (u32 i = 0; i < mNodeNum; ++i) {
        cChainNode* n = node(i);
        n->mMat.m[3][0] += v.x, n->mMat.m[3][1] += v.y, n->mMat.m[3][2] += v.z;
        n->mOldPos.x += v.x, n->mOldPos.y += v.y, n->mOldPos.z += v.z;
    }
}

uModel::Joint* uCnsTinyChain::cChainGroup::jointOf(u32 jointNo) const {
    return mpUnit ? nCnsMath::jointByNo(mpUnit->mpModel, jointNo & 0xFF) : nullptr;
}

KzMatrix uCnsTinyChain::cChainGroup::parentWorld(uModel::Joint* joint) const {
    return nCnsMath::parentMatrix(mpUnit->mpModel, joint);
}

void uCnsTinyChain::cChainGroup::setupFromJoints() {
    uModel* model = mpUnit ? mpUnit->mpModel : nullptr;
    if (!model || !mAttached) return;
    const bool compensated = mpUnit->isScaleCompensated();
    mTotalLength = 0.0f;
    for (u32 i = 0; i < mNodeNum; ++i) {
        cChainNode* n = node(i);
        uModel::Joint* joint = jointOf(n->mJointNo);
        if (!joint) continue;
        n->mMat = joint->mWmat;
        n->mOldPos = KzVector3(joint->mWmat.m[3][0], joint->mWmat.m[3][1], joint->mWmat.m[3][2], 0.0f);
        if (i > 0) {
            f32 length;
            if (compensated) {
                const KzMatrix parent = parentWorld(joint);
                const f32 dx = joint->mWmat.m[3][0] - parent.m[3][0];
                const f32 dy = joint->mWmat.m[3][1] - parent.m[3][1];
                const f32 dz = joint->mWmat.m[3][2] - parent.m[3][2];
                length = std::sqrt(dx * dx + dy * dy + dz * dz);
            } else {
                const KzVector3& t = joint->mTrans;
                length = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z) * mpUnit->mModelScale;
            }
            setRestLength(node(i - 1), length);
            mTotalLength += node(i - 1)->mLength;
        }
        if (i + 1 < mNodeNum) {
            uModel::Joint* next = jointOf(node(i + 1)->mJointNo);
            KzVector3 dir = next ? KzVector3(next->mTrans.x, next->mTrans.y, next->mTrans.z, 0.0f) : n->mRestDir;
            const f32 length = std::sqrt(dir.x * dir.x + dir.y * dir.y + dir.z * dir.z);
            if (length >= nCnsMath::kEpsilon) dir = KzVector3(dir.x / length, dir.y / length, dir.z / length, 0.0f);
            if (dir.x * dir.x + dir.y * dir.y + dir.z * dir.z <= nCnsMath::kEpsilon) dir = KzVector3(0, 1, 0, 0);
            n->mRestDir = dir;
        }
    }
}

void uCnsTinyChain::cChainGroup::resetFromJoints() {
    if (!mAttached || !mpUnit || !mpUnit->mpModel) return;
    if (mpUnit->isScaleCompensated()) {
        setupFromJoints();
        return;
    }
    if ((mpUnit->mAttr & ATTR_KEEP_ON_RESET) || mNodeNum == 0) return;
    for (u32 i = 0; i < mNodeNum; ++i) {
        cChainNode* n = node(i);
        uModel::Joint* joint = jointOf(n->mJointNo);
        if (!joint) continue;
        n->mMat = joint->mWmat;
        const KzVector3 p(joint->mWmat.m[3][0], joint->mWmat.m[3][1], joint->mWmat.m[3][2], 0.0f);
        n->mOldPos = n->mPrePos = n->mPosePos = p;
        n->mSegRot = KzVector3(0.0f, 0.0f, 0.0f, 1.0f);
        n->mHitFlags = 0;
    }
}

// ---- unit ---------------------------------------------------------------------

uCnsTinyChain::uCnsTinyChain() { mPrevEnable = mEnable ? 1 : 0; }

uCnsTinyChain::~uCnsTinyChain() {
    // The groups go first (the base's destructor), while the unit they
    // point at still stands; then the resources and the dependency list.
    onModelDetached();
    for (u32 i = 0; mpGroupArray && i < mGroupNum; ++i) delete mpGroupArray[i];
    if (mpGroupArray) uCnsGroup::DTI.getAllocator()->free(mpGroupArray);
    mpGroupArray = nullptr;
    mGroupNum = 0;
    if (mpChainRes) mpChainRes->release();
    if (mpModelColRes) mpModelColRes->release();
    if (mpDependJoint) uCnsTinyChain::DTI.getAllocator()->free(mpDependJoint);
}

void uCnsTinyChain::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    using U = uCnsTinyChain;
    uCnsGroup::createProperty(list);
    list->add(P::field("mAttr", 0, this, &mAttr));
    list->add(P::group("Global Setting", 0x6));
    list->add(P::field("mGravityScaling", 0, this, &mGravityScaling));
    list->add(P::field("mGlobalDamping", 0, this, &mGlobalDamping));
    list->add(P::field("mGlobalTransForceCoef", 0, this, &mGlobalTransForceCoef));
    list->add(P::field("mSpringScaling", 0, this, &mSpringScaling));
    list->add(P::field("mWindScaling", 0, this, &mWindScaling));
    list->add(P::field("mReflectScaling", 0, this, &mReflectScaling));
    list->add(P::field("mGroundLevel", 0, this, &mGroundLevel));
    list->add(P::groupEnd());
    list->add(P::group("Chain Event", 0x6));
    list->add(P::event<&U::restartEvent>("Restart", this));
    list->add(P::event<&U::warpEvent>("Warp", this));
    list->add(P::event<&U::resetParamEvent>("Reset Param", this));
    list->add(P::groupEnd());
    list->add(P::group("Solver Setting", 0x6));
    list->add(P::field("mStabilizeNum", 0, this, &mStabilizeNum));
    list->add(P::field("mStepTime", 0, this, &mStepTime));
    list->add(P::field("mSolveStrNum", 0, this, &mSolveStrNum));
    list->add(P::field("mSolveAngNum", 0, this, &mSolveAngNum));
    list->add(P::field("mSolveSelColNum", 0, this, &mSolveSelColNum));
    list->add(P::field("mSolveChnColNum", 0, this, &mSolveChnColNum));
    list->add(P::field("mSolveMdlColNum", 0, this, &mSolveMdlColNum));
    list->add(P::field("mSolveScrColNum", 0, this, &mSolveScrColNum));
    list->add(P::event<&U::resetDependEvent>("Reset Depned", this));
    list->add(P::groupEnd());
    list->add(P::group("Model Collision", 0x6));
    list->add(P::accessor<P::TYPE_CLASSREF, &U::getModelColObject, &U::setModelColObject>("mpModelCol", 0x10, this));
    KzProperty colRes{};
    colRes.initCustomAccessor(this, "mpModelColRes", "resource", P::getterOf<P::TYPE_CLASSREF, &U::getModelColResObject>(),
                              P::setterOf<P::TYPE_CLASSREF, &U::setModelColResObject>(), 0, nullptr, nullptr);
    list->add(colRes);
    list->add(P::groupEnd());
    list->add(P::group("Scroll Trans", 0x6));
    list->add(
        P::accessor<P::TYPE_CLASSREF, &U::getTransParentObject, &U::setTransParentObject>("mpTransParent", 0x10, this));
    list->add(P::field("mTransParentMat", 0, this, &mTransParentMat));
    list->add(P::field("mTransParentBlend", 0, this, &mTransParentBlend));
    list->add(P::groupEnd());
    list->add(P::pageBegin("Local Wind"));
    list->add(P::field("mLocalWind", 0, this, &mLocalWind));
    list->add(P::field("mWindNum", 0, this, &mWindNum));
    list->add(P::group("Cycle", 0x6));
    list->add(P::array("mWindCycle", 0, this, &mWindCycle[0], WIND_MAX));
    list->add(P::groupEnd());
    list->add(P::group("Amp", 0x6));
    list->add(P::array("mWindAmp", 0, this, &mWindAmp[0], WIND_MAX));
    list->add(P::groupEnd());
    list->add(P::pageEnd());
}

void uCnsTinyChain::setModelColObject(KzObject* object) {
    cUnit* unit = object && object->isKindOf(cUnit::DTI) ? static_cast<cUnit*>(object) : nullptr;
    mpModelCol = unit;
    mModelColScale = unit && unit->isKindOf(uCoord::DTI) ? static_cast<uCoord*>(unit)->mScale.y : 1.0f;
}

void uCnsTinyChain::setModelColResObject(KzObject* object) {
    rChainCollision* resource =
        object && object->isKindOf(rChainCollision::DTI) ? static_cast<rChainCollision*>(object) : nullptr;
    if (resource == mpModelColRes) return;
    if (resource) resource->addRef();
    if (mpModelColRes) mpModelColRes->release();
    mpModelColRes = resource;
}

void uCnsTinyChain::setTransParentObject(KzObject* object) {
    cUnit* unit = object && object->isKindOf(cUnit::DTI) ? static_cast<cUnit*>(object) : nullptr;
    if (unit == mpTransParent.get()) return;
    mpTransParent = unit;
    if (unit && unit->isKindOf(uCoord::DTI)) mPrevTransParentMat = static_cast<uCoord*>(unit)->getWorldMatrix();
}

uCnsGroup::cGroup* uCnsTinyChain::createGroup(u32) { return new cChainGroup(this); }

void uCnsTinyChain::applyResource(cResource* resource) {
    if (resource && resource->isKindOf(rCnsTinyChain::DTI)) {
        setResource(static_cast<rCnsTinyChain*>(resource));
        return;
    }
    if (mpChainRes) mpChainRes->release();
    mpChainRes = nullptr;
}

void uCnsTinyChain::setResource(rCnsTinyChain* resource) {
    if (resource == mpChainRes) return;
    if (mpChainRes) mpChainRes->release();
    mpChainRes = resource;
    if (!resource) return;
    resource->addRef();
    uConstraint::applyResource(resource);
    const rCnsTinyChain::Header& h = resource->getHeader();
    mAttr = h.mAttr;
    mStepTime = h.mStepTime;
    mGravityScaling = h.mGravityScaling;
    mGlobalDamping = h.mGlobalDamping;
    mGlobalTransForceCoef = h.mGlobalTransForceCoef;
    mSpringScaling = h.mSpringScaling;
    mWindScaling = h.mWindScaling;
    mSolveStrNum = h.mSolveStrNum;
    mSolveAngNum = h.mSolveAngNum;
    mSolveMdlColNum = h.mSolveMdlColNum;
    mSolveSelColNum = h.mSolveSelColNum;
    mSolveScrColNum = h.mSolveScrColNum;
    mSolveChnColNum = h.mSolveChnColNum;
    const std::vector<rCnsTinyChain::Group>& groups = resource->getGroups();
    const std::vector<rCnsTinyChain::Node>& nodes = resource->getNodes();
    setGroupNum(static_cast<u32>(groups.size()));
    size_t next = 0;
    for (u32 g = 0; g < mGroupNum && g < groups.size(); ++g) {
        const rCnsTinyChain::Group& record = groups[g];
        cChainGroup* group = chainGroup(g);
        // A count the allocator refuses keeps the group's old nodes; the
        // records are then handed out only as far as both reach.
        group->setNodeNum(record.nodeNum);
        group->mAttribute = record.attribute;
        group->mColAttribute = record.mColAttribute;
        group->mColGroup = record.mColGroup;
        group->mColType = record.mColType;
        group->mGravity = KzVector3(record.mGravity.x, record.mGravity.y, record.mGravity.z, 0.0f);
        group->mDamping = record.mDamping;
        group->mTransForceCoef = record.mTransForceCoef;
        group->mSpringCoef = record.mSpringCoef;
        group->mWindCoef = record.mWindCoef;
        group->mLimitForce = record.mLimitForce;
        group->mFrictionCoef = record.mFrictionCoef;
        group->mReflectCoef = record.mReflectCoef;
        for (u32 i = 0; i < group->mNodeNum && i < record.nodeNum && next + i < nodes.size(); ++i) {
            const rCnsTinyChain::Node& src = nodes[next + i];
            cChainNode* n = group->node(i);
            n->mJointNo = src.mJointNo;
            n->mAttr = src.mAttr;
            n->mAttach = src.mAttach;
            n->mRotMode = src.mRotMode;
            n->mAngleMode = src.mAngleMode;
            n->mRefJntNo = src.mRefJntNo;
            n->mShapeObject = src.mShapeObject;
            n->mShapeScroll = src.mShapeScroll;
            n->mR = src.mR * mModelScale;
            n->mAngleAxis = src.mAngleAxis;
            n->setAngleLimit(src.mAngleLimit);
            n->mMass = src.mMass;
            n->mElasticCoef = src.mElasticCoef;
            if (n->mAttr & 2) n->mAngleMode = 0;
        }
        next += record.nodeNum;
    }
}

bool uCnsTinyChain::prepareBind() {
    mScaled = 0;
    mNonUniformScale = 0;
    if (!mpModel) return false;
    KzVector3 s = mpModel->mScale;
    for (const uCoord* p = mpModel->mpParent; p; p = p->mpParent) s = KzVector3(s.x * p->mScale.x, s.y * p->mScale.y, s.z * p->mScale.z, 0.0f);
    if (s.x != s.y || s.y != s.z) {
        mModelScale = std::max(s.x, std::max(s.y, s.z));
        mScaled = 1;
        mNonUniformScale = 1;
    } else {
        mModelScale = s.x;
        mScaled = s.x != 1.0f ? 1 : 0;
    }
    if (mModelScale == 0.0f) return false;
    mPrevModelMat = mpModel->getWorldMatrix();
    return true;
}

void uCnsTinyChain::move() {
    if (mAttr & ATTR_OFF) return;
    uCnsGroup::move();
    mpModelCol.check();
    mpTransParent.check();
    // A group whose joints stopped resolving during a solve is let go here,
    // outside the model's joint pass.
    for (u32 i = 0; i < mGroupNum; ++i) {
        cChainGroup* g = chainGroup(i);
        if (!g->mLost) continue;
        g->detach(false);
        g->mLost = false;
    }
    if (mRestart == 1) {
        setEnable(false);
        mRestart = 2;
    } else if (mRestart == 2) {
        setEnable(true);
        mRestart = 0;
    }
    mPrevEnable = mEnable ? 1 : 0;
    updateCollisionNodes();
}

void uCnsTinyChain::finalMove() {
    if (!mpModel || !(mAttr & ATTR_FORCED_UPDATE)) return;
    mForcedUpdate = 1;
    mpModel->updateWorldMatrix();
    mForcedUpdate = 0;
}

void uCnsTinyChain::shiftPosition(const KzVector3* offset, u32) {
    if (!offset) return;
    for (u32 i = 0; i < mGroupNum; ++i) chainGroup(i)->shiftGroup(*offset);
    mTransParentMat.m[3][0] += offset->x, mTransParentMat.m[3][1] += offset->y, mTransParentMat.m[3][2] += offset->z;
}

void uCnsTinyChain::setEnable(bool on) {
    mEnable = on;
    restartChains();
}

void uCnsTinyChain::restartChains() {
    for (u32 i = 0; i < mGroupNum; ++i) chainGroup(i)->resetFromJoints();
    if (mEnable && !mPrevEnable) mPrevEnable = 1;
    if (mpModel) mPrevModelMat = mpModel->getWorldMatrix();
}

uModel::Joint* uCnsTinyChain::getDependJoint(u32 index) {
    if (!mpModel || index >= mDependNum || !mpDependJoint || mpDependJoint[index] == 255) return nullptr;
    return mpModel->getJoint(mpDependJoint[index]);
}

void uCnsTinyChain::computeDependJoints() {
    uModel* model = mpModel;
    if (!model) return;
    model->requestJointDependencyUpdate();
    for (u32 g = 0; g < mGroupNum; ++g) {
        cChainGroup* group = chainGroup(g);
        bool attached = false;
        for (u32 i = group->mNodeNum; i-- > 0;) {
            cChainNode* n = group->node(i);
            attached = attached || n->mAttach == 1;
            if (attached) n->mPoseChain = 1;
        }
    }
    bool flags[256] = {};
    for (u32 g = 0; g < mGroupNum; ++g) {
        cChainGroup* group = chainGroup(g);
        if (group->mNodeNum == 0) continue;
        const uModel::Joint* root = nCnsMath::jointByNo(model, group->node(0)->mJointNo & 0xFF);
        if (root && root->mParent != uModel::NO_JOINT) flags[root->mParent] = true;
        for (u32 i = 0; i < group->mNodeNum; ++i) {
            const cChainNode* n = group->node(i);
            if (n->mAttach != 3) continue;
            const uModel::Joint* joint = nCnsMath::jointByNo(model, n->mJointNo & 0xFF);
            if (!joint || !joint->mpConstraint) continue;
            flags[model->getJointNoMap()[n->mRefJntNo]] = true;
        }
    }
    // The joints carrying the model collision shapes are solved first.
    if (const rChainCollision* shapes = mpModelColRes) {
        const u8* map = model->getJointNoMap();
        for (u32 e = 0; map && e < shapes->getColInfoNum(); ++e) {
            const ColInfo* entry = shapes->getColInfo(e);
            flags[map[entry->jointNo & 0xFF]] = true;
            const bool second = (entry->jointNo2 & 0xFFF) != ColInfo::NO_SECOND_JOINT;
            if (entry->shape == ColInfo::SHAPE_CAPSULE && second) flags[map[entry->jointNo2 & 0xFF]] = true;
        }
    }
    KzAllocator* heap = uCnsTinyChain::DTI.getAllocator();
    if (mpDependJoint) heap->free(mpDependJoint);
    mpDependJoint = nullptr;
    u32 count = 0;
    for (bool f : flags) count += f ? 1 : 0;
    // A list the allocator refuses counts as empty.
    mpDependJoint = count ? static_cast<u8*>(heap->alloc(count, 16)) : nullptr;
    mDependNum = mpDependJoint ? count : 0;
    for (u32 j = 0, o = 0; mpDependJoint && j < 256; ++j) {
        if (flags[j]) mpDependJoint[o++] = static_cast<u8>(j);
    }
}
