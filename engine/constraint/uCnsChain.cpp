// The chain constraint and its per-joint children.
#include "engine/constraint/uCnsChain.h"

#include <cmath>
#include <cstring>

#include "engine/constraint/CnsMath.h"
#include "engine/core/KzAllocator.h"
#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(uCnsChain, uConstraint, 0, 0);
KZ_DTI_DEFINE_NAMED(uCnsChain::cCnsChild, "uCnsChain::cCnsChild", uConstraint, 0, 0, true);

namespace {
void cnsChainColliderHit(KzObject* owner, u32 event, sCollision::Node*, sCollision::Node* other, ClosestPointResult*,
                         u32, u32, u32, u32 otherIndex, u32) {
    KzGeometry* g = other ? other->getGeometry(otherIndex) : nullptr;
    static_cast<uCnsChain*>(owner)->mSim.onColliderHit(event, g);
}

bool cnsChainAlive(const cUnit* unit) {
    const u32 s = unit->getState();
    return s == cUnit::STATE_NEW || s == cUnit::STATE_ACTIVE;
}
}  // namespace

// ---- child ----

u32 uCnsChain::cCnsChild::getDependJointNum() { return mpOwner ? mpOwner->mDependentJointNum : 0; }

uModel::Joint* uCnsChain::cCnsChild::getDependJoint(u32 i) {
    if (!mpOwner || !mpOwner->mpModel || i >= mpOwner->mDependentJointNum) return nullptr;
    return mpOwner->mpModel->getJoint(mpOwner->mpDependentJoints[i]);
}

void uCnsChain::cCnsChild::solve(uModel::Joint*, uModel*) {
    if (mpOwner) mpOwner->applyJoint(mJointIndex, mKeepOrientation);
}

// ---- unit ----

uCnsChain::uCnsChain() : mSim(&mPoses, &mForcedInvalid, DTI.getAllocator()) {
    mDrawMode = 1;
    mChainJob.setBehavior(1);
}

uCnsChain::~uCnsChain() {
    deleteChildren();
    mSim.setChain(nullptr);
    mSim.setCollision(nullptr, true);
    mSim.deleteColliderNode();
    freeJointPoses();
}

void uCnsChain::setChainObject(KzObject* o) {
    setChainResource(o && o->isKindOf(rChain::DTI) ? static_cast<rChain*>(o) : nullptr);
}

void uCnsChain::setCollisionObject(KzObject* o) {
    setCollisionResource(o && o->isKindOf(rChainCollision::DTI) ? static_cast<rChainCollision*>(o) : nullptr);
}

void uCnsChain::createProperty(KzPropertyList* list) {
    uConstraint::createProperty(list);
    using P = KzProperty;
    ChainParam& cp = mSim.mCP;
    list->add(P::group("Chain(basic)", 0x6));
    list->add(P::field("mForcedInvalid", P::ATTR_READONLY, this, &mForcedInvalid));
    list->add(P::field("mCP.mGravity", 0, this, &cp.mGravity));
    list->add(P::field("mCP.mSpeedDump", 0, this, &cp.mSpeedDump));
    list->add(P::field("mCP.mChainInfoNum", P::ATTR_READONLY, this, &cp.mChainInfoNum));
    KzProperty chain{};
    chain.initCustomAccessor(this, "mpChain", "resource", P::getterOf<P::TYPE_CLASSREF, &uCnsChain::getChainObject>(),
                             P::setterOf<P::TYPE_CLASSREF, &uCnsChain::setChainObject>(), 0, nullptr, nullptr);
    list->add(chain);
    list->add(P::event<&uCnsChain::restartEvent>("Restart", this));
    list->add(P::event32<&uCnsChain::stabilizeEvent>("Stabilize", this, 64));
    list->add(P::event32<&uCnsChain::stabilizeForDemoEvent>("StabilizeForDemo", this, 16));
    list->add(P::groupEnd());
    mSim.addAdvancedProperties(list, this);
    list->add(P::group("Collision", 0x6));
    mSim.addStaticCollisionProperties(list, this);
    list->add(P::accessor<P::TYPE_BOOL, &uCnsChain::getColliderProperty, &uCnsChain::setColliderProperty>(
        "mColliderCollision", P::ATTR_ACCESSOR, this));
    list->add(P::objectField("mpColliderNode", P::ATTR_REFERENCE, this, &mSim.mpColliderNode, &sCollision::Node::DTI));
    list->add(P::field("mColliderFilter", 0, this, &mSim.mColliderFilter));
    list->add(P::field("mColliderType", 0, this, &mSim.mColliderType));
    list->add(P::objectField("mpColModel", P::ATTR_REFERENCE, this, &mSim.mpColModel, &uModel::DTI));
    KzProperty collision{};
    collision.initCustomAccessor(this, "mpCollision", "resource",
                                 P::getterOf<P::TYPE_CLASSREF, &uCnsChain::getCollisionObject>(),
                                 P::setterOf<P::TYPE_CLASSREF, &uCnsChain::setCollisionObject>(), 0, nullptr, nullptr);
    list->add(collision);
    list->add(P::field("mCP.mColInfoNum", P::ATTR_READONLY, this, &cp.mColInfoNum));
    list->add(P::objectField("mChainJob", P::TYPE_CLASS, 0, this, &mChainJob, &CoprocessorObject::DTI));
    list->add(P::groupEnd());
}

void uCnsChain::setChainResource(rChain* chain) {
    if (mSim.setChain(chain)) restart();
    if (!chain) deleteChildren();
}

void uCnsChain::setCollisionResource(rChainCollision* collision) { mSim.setCollision(collision, true); }

bool uCnsChain::allocJointPoses(uModel* model) {
    if (mPoses.alloc(model, DTI.getAllocator())) return true;
    mForcedInvalid = true;
    return false;
}

const KzMatrix* uCnsChain::getAnimatedJointMatrix(u32 jointNo) const {
    const JointPose* p = mPoses.animatedByNo(jointNo);
    return p ? &p->world : nullptr;
}

void uCnsChain::bindModel(uModel* model) {
    if (model == mpModel) return;
    mpPrevModel = mpModel;
    uConstraint::bindModel(model);
    if (model && model != mpPrevModel && allocJointPoses(model)) mSim.initChainState(model);
}

void uCnsChain::onModelAttached() {
    if (!mpModel) return;
    for (u32 i = 0; i < mChildNum; ++i)
        if (mppChildren[i]) uModel::Constraint::attachJoint(mppChildren[i], mpModel->getJoint(mppChildren[i]->mJointIndex));
}

void uCnsChain::onModelDetached() {
    for (u32 i = 0; i < mChildNum; ++i)
        if (mppChildren[i]) uModel::Constraint::detach(mppChildren[i]);
}

void uCnsChain::deleteChildren() {
    for (u32 i = 0; i < mChildNum; ++i) {
        if (!mppChildren[i]) continue;
        uModel::Constraint::detach(mppChildren[i]);
        delete mppChildren[i];
    }
    if (mppChildren) DTI.getAllocator()->free(mppChildren);
    mppChildren = nullptr;
    mChildNum = 0;
    if (mpDependentJoints) DTI.getAllocator()->free(mpDependentJoints);
    mpDependentJoints = nullptr;
    mDependentJointNum = 0;
    if (mpModel) mpModel->requestJointDependencyUpdate();
}

void uCnsChain::kill() {
    deleteChildren();
    uConstraint::kill();
}

void uCnsChain::move() {
    if (mForcedInvalid) return;
    if (mSim.chainReplaced()) setChainResource(mSim.mpChain);
    if (mSim.collisionReplaced()) setCollisionResource(mSim.mpCollision);
    // The base drops a model that left the new and moving states (detaching
    // the children) and fades the weight.
    uConstraint::move();
    if (mpModel != mpPrevModel) {
        onModelDetached();
        restart();
        mpPrevModel = mpModel;
    }
    if (!mSim.mpCollision) mSim.mStaticColEnable = false;
    if (mSim.mpColModel && !cnsChainAlive(mSim.mpColModel)) mSim.mpColModel = nullptr;
    if (mSim.mpColModel != mSim.mpPrevColModel) {
        restart();
        mSim.mpPrevColModel = mSim.mpColModel;
    }
    mSim.updateBounds();
    if (mSim.mColliderCollision) mSim.queryColliders(this, &cnsChainColliderHit);
    mStepPending = true;
}

void uCnsChain::restart() {
    if (mForcedInvalid || !mpModel || !mpModel->mJoint) return;
    // Data replaced since it was bound is bound again first (which restarts).
    if (mSim.chainStampChanged()) {
        setChainResource(mSim.mpChain);
        return;
    }
    uModel* model = mpModel;
    if (!mSim.mpChain || !mSim.fitsModel(model)) {
        // A chain naming a joint the model lacks is refused until a resource
        // that fits is bound: no children, nothing written.
        mSim.mRefused = mSim.mpChain != nullptr;
        deleteChildren();
        return;
    }
    mSim.mRefused = false;
    const bool enable = mEnable;
    mEnable = false;
    const u32 n = model->mJointNum;
    KzVector3 saved[256];
    for (u32 j = 0; j < n && j < 256; ++j) {
        saved[j] = model->mJoint[j].mQuat;
        model->mJoint[j].mQuat = {0.0f, 0.0f, 0.0f, 1.0f};
    }
    model->updateWorldMatrix();
    if (allocJointPoses(model)) mSim.initChainState(model);
    for (u32 j = 0; j < n && j < 256; ++j) model->mJoint[j].mQuat = saved[j];
    model->updateWorldMatrix();
    mEnable = enable;
    if (mForcedInvalid) return;
    capturePoses();
    mSim.resetMotion(model);
    createChildren();
    if (uModel* col = mSim.mpColModel) {
        col->updateWorldMatrix();
        if (col->mModelStatus & 1) mSim.setupColShapes(true);
    }
}

void uCnsChain::createChildren() {
    uModel* model = mpModel;
    if (!model || !mSim.mpChain || mSim.chainStampChanged()) return;
    u32 total = 0;
    for (u32 c = 0; c < mSim.getChainNum(); ++c) total += mSim.getInfo(c)->jointNum;
    KzAllocator* heap = DTI.getAllocator();
    if (mChildNum != total) {
        deleteChildren();
        if (!total) return;
        mppChildren = static_cast<cCnsChild**>(heap->alloc(sizeof(cCnsChild*) * total, 16));
        if (!mppChildren) {
            mForcedInvalid = true;
            return;
        }
        std::memset(static_cast<void*>(mppChildren), 0, sizeof(cCnsChild*) * total);
        mChildNum = total;
        for (u32 i = 0; i < total; ++i) {
            mppChildren[i] = static_cast<cCnsChild*>(cCnsChild::DTI.newInstance());
            if (!mppChildren[i]) {
                deleteChildren();
                mForcedInvalid = true;
                return;
            }
        }
    }
    const u8* map = mPoses.mpJointMap;
    u32 k = 0;
    for (u32 c = 0; c < mSim.getChainNum(); ++c) {
        const ChainInfo* info = mSim.getInfo(c);
        for (u32 i = 0; i < info->jointNum; ++i, ++k) {
            const u32 no = info->joints[i].jointNo;
            const u32 index = map && no <= 255 ? map[no] : uModel::NO_JOINT;
            if (index >= model->mJointNum) {
                deleteChildren();
                return;
            }
            cCnsChild* child = mppChildren[k];
            child->mpOwner = this;
            child->mJointIndex = index;
            child->mKeepOrientation = info->joints[i].keepsOrientation() ? 1 : 0;
            uModel::Constraint::attachJoint(child, &model->mJoint[index]);
        }
    }
    // Dependent joints.
    std::memset(mDependentJointMask, 0, sizeof(mDependentJointMask));
    u8 marks[256] = {};
    if (mpDependentJoints) heap->free(mpDependentJoints);
    mpDependentJoints = nullptr;
    mDependentJointNum = 0;
    auto parentOf = [&](u32 index) -> u32 { return index < model->mJointNum ? model->mJoint[index].mParent : 255; };
    for (u32 c = 0; c < mSim.getChainNum(); ++c) {
        const ChainInfo* info = mSim.getInfo(c);
        const ChainJointWork* work = mSim.getWork(c);
        if (!work) continue;
        for (u32 i = 0; i < info->jointNum; ++i) {
            if (work[i].role != ChainJointWork::ROLE_TOP) continue;
            const u32 index = map[info->joints[i].jointNo & 0xFF];
            mDependentJointMask[index] = 1;
            marks[parentOf(index) & 0xFF] = 1;
            break;
        }
        for (u32 i = 0; i < info->jointNum; ++i) {
            const u32 index = map[info->joints[i].jointNo & 0xFF];
            if (info->type == ChainInfo::TYPE_FOLLOW) {
                mDependentJointMask[index] = 1;
            } else if (info->type == ChainInfo::TYPE_SPRING && info->joints[i].isFixed() && !mDependentJointMask[index]) {
                mDependentJointMask[index] = 1;
                for (u32 p = parentOf(index); p != 0 && p < model->mJointNum && !mDependentJointMask[p]; p = parentOf(p))
                    mDependentJointMask[p] = 1;
            }
        }
    }
    if (const rChainCollision* col = mSim.mpCollision) {
        for (u32 s = 0; s < col->getColInfoNum(); ++s) {
            const ColInfo* ci = col->getColInfo(s);
            marks[map[ci->jointNo & 0xFF]] = 1;
            if (ci->shape == ColInfo::SHAPE_CAPSULE) marks[map[ci->jointNo2 & 0xFF]] = 1;
        }
    }
    u8 kept[256];
    u32 count = 0;
    for (u32 j = model->mJointNum; j-- > 1;) {
        if (j > 255 || !marks[j]) continue;
        for (u32 p = parentOf(j); p < model->mJointNum && p < 256; p = parentOf(p)) marks[p] = 0;
        kept[count++] = static_cast<u8>(j);
    }
    if (marks[0]) kept[count++] = 0;
    if (count) {
        mpDependentJoints = static_cast<u8*>(heap->alloc(count, 16));
        if (!mpDependentJoints) {
            mForcedInvalid = true;
            return;
        }
        for (u32 i = 0; i < count; ++i) mpDependentJoints[i] = kept[count - 1 - i];
        mDependentJointNum = count;
    }
    model->requestJointDependencyUpdate();
}

void uCnsChain::prepareDependentJoints() {
    mPoses.mReady = false;
    uModel* model = mpModel;
    if (!model || !mPoses.mpAnimated) return;
    const bool scaled = ChainPoseBlock::isScaled(model);
    const u32 n = model->mJointNum < mPoses.mJointCount ? model->mJointNum : mPoses.mJointCount;
    for (u32 j = 0; j < n && j < 256; ++j) {
        if (!mDependentJointMask[j]) continue;
        uModel::Joint& jt = model->mJoint[j];
        KzMatrix local = nChainSim::quatMatrix(jt.mQuat);
        const f32 s[3] = {jt.mScale.x, jt.mScale.y, jt.mScale.z};
        for (u32 r = 0; r < 3; ++r)
            for (u32 c = 0; c < 3; ++c) local.m[r][c] *= s[r];
        local.m[3][0] = jt.mTrans.x, local.m[3][1] = jt.mTrans.y, local.m[3][2] = jt.mTrans.z, local.m[3][3] = 1.0f;
        const uModel::Joint* parent = jt.mParent < model->mJointNum ? &model->mJoint[jt.mParent] : nullptr;
        jt.mWmat = local * (parent ? parent->mWmat : model->getWorldMatrix());
        mPoses.captureJoint(model, j, scaled);
    }
    mPoses.mReady = true;
}

void uCnsChain::stepFrame() {
    if (mForcedInvalid || !mpModel || !mSim.mpChain || mSim.mRefused) return;
    prepareDependentJoints();
    mSim.beginStep(mpModel);
    if (mSim.mCP.stabilizeRequest) {
        const u32 count = mSim.mCP.stabilizeRequest;
        mSim.mCP.stabilizeRequest = 0;
        stabilize(count);
    }
    mSim.stepOnce(mSim.mCP.mTimeScale * std::fmin(mDeltaTime, 2.0f));
    mSim.commitColShapes();
    mSim.endStep(mpModel);
}

void uCnsChain::stabilize(u32 count) {
    if (mForcedInvalid || !mpModel || !mSim.mpChain || mSim.mRefused) return;
    prepareDependentJoints();
    mSim.beginStep(mpModel);
    for (u32 i = 0; i < count; ++i) {
        mSim.stepOnce(1.0f);
        mSim.commitColShapes();
    }
    mSim.endStep(mpModel);
    afterStabilize();
}

void uCnsChain::computeLocalRotations() { mPoses.computeLocalRotations(mBlendRatio); }

void uCnsChain::applyLocalRotations() { mPoses.applyLocalRotations(mBlendRatio); }

void uCnsChain::applyJoint(u32 index, u32 keep) {
    uModel* model = mpModel;
    if (!model || !mPoses.mpResult || !mEnable) return;
    if (mStepPending) {
        mStepPending = false;
        stepFrame();
    }
    if (index >= mPoses.mJointCount || index >= model->mJointNum) return;
    uModel::Joint& joint = model->mJoint[index];
    const f32 b = mSim.mCP.mMotionBlendRatio;
    KzMatrix m = mPoses.mpResult[index].world;
    if (b != 0.0f) {
        const uModel::Joint* parent = joint.getParent();
        const KzMatrix p = parent ? parent->mWmat : *model->getJointMatrix(-1);
        const KzMatrix l = m * nCnsMath::generalInverse(p);
        const KzVector3 q = nChainSim::matrixQuat(l);
        const KzVector3 r = nChainSim::slerp(q, joint.mQuat, b);
        const KzVector3 lt{l.m[3][0], l.m[3][1], l.m[3][2], 0.0f};
        const KzVector3 t = lt + (joint.mTrans - lt) * mBlendRatio;
        KzMatrix local = nChainSim::quatMatrix(r);
        local.m[3][0] = t.x, local.m[3][1] = t.y, local.m[3][2] = t.z, local.m[3][3] = 1.0f;
        m = local * p;
    }
    if (keep) {
        joint.mWmat.m[3][0] = m.m[3][0], joint.mWmat.m[3][1] = m.m[3][1], joint.mWmat.m[3][2] = m.m[3][2];
        joint.mWmat.m[3][3] = 1.0f;
    } else {
        joint.mWmat = m;
    }
}

void uCnsChain::shiftPosition(const KzVector3* offset, u32 word) {
    uConstraint::shiftPosition(offset, word);
    if (!offset || !mpModel) return;
    mPoses.shift(*offset);
    mSim.shift(*offset, mpModel);
}
