// The chain unit.
#include "engine/constraint/uChain.h"

#include <cmath>

#include "engine/core/KzProperty.h"
#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(uChain, uJointAnimator, 0, 0);

namespace {
void chainUnitColliderHit(KzObject* owner, u32 event, sCollision::Node*, sCollision::Node* other, ClosestPointResult*,
                          u32, u32, u32, u32 otherIndex, u32) {
    KzGeometry* g = other ? other->getGeometry(otherIndex) : nullptr;
    static_cast<uChain*>(owner)->mSim.onColliderHit(event, g);
}

bool chainUnitAlive(const cUnit* unit) {
    const u32 s = unit->getState();
    return s == cUnit::STATE_NEW || s == cUnit::STATE_ACTIVE;
}

bool chainUnitReady(const uModel* model) { return model && model->mJoint && (model->mModelStatus & 1); }
}  // namespace

uChain::uChain() : mSim(&mPoses, &mForcedInvalid, DTI.getAllocator()) { mChainJob.setBehavior(1); }

uChain::~uChain() {
    mSim.setChain(nullptr);
    mSim.setCollision(nullptr, false);
    mSim.deleteColliderNode();
}

void uChain::setChainObject(KzObject* o) { setChain(o && o->isKindOf(rChain::DTI) ? static_cast<rChain*>(o) : nullptr); }

void uChain::setCollisionObject(KzObject* o) {
    setCollision(o && o->isKindOf(rChainCollision::DTI) ? static_cast<rChainCollision*>(o) : nullptr);
}

void uChain::createProperty(KzPropertyList* list) {
    uJointAnimator::createProperty(list);
    using P = KzProperty;
    ChainParam& cp = mSim.mCP;
    list->add(P::group("Chain(basic)", 0x6));
    list->add(P::field("mForcedInvalid", P::ATTR_READONLY, this, &mForcedInvalid));
    list->add(P::objectField("mpTargetModel", P::ATTR_REFERENCE, this, &mpTargetModel, &uModel::DTI));
    list->add(P::field("mCP.mGravity", 0, this, &cp.mGravity));
    list->add(P::field("mCP.mSpeedDump", 0, this, &cp.mSpeedDump));
    KzProperty chain{};
    chain.initCustomAccessor(this, "mpChain", "resource", P::getterOf<P::TYPE_CLASSREF, &uChain::getChainObject>(),
                             P::setterOf<P::TYPE_CLASSREF, &uChain::setChainObject>(), 0, nullptr, nullptr);
    list->add(chain);
    list->add(P::field("mCP.mChainInfoNum", P::ATTR_READONLY, this, &cp.mChainInfoNum));
    list->add(P::event<&uChain::restartEvent>("Restart", this));
    list->add(P::event32<&uChain::stabilizeEvent>("Stabilize", this, 64));
    list->add(P::event32<&uChain::requestStabilizeEvent>("StabilizeForDemo", this, 16));
    list->add(P::groupEnd());
    mSim.addAdvancedProperties(list, this);
    list->add(P::group("Collision", 0x6));
    mSim.addStaticCollisionProperties(list, this);
    list->add(P::accessor<P::TYPE_BOOL, &uChain::getColliderProperty, &uChain::setColliderProperty>(
        "mColliderCollision", P::ATTR_ACCESSOR, this));
    list->add(P::objectField("mpColliderNode", P::ATTR_REFERENCE, this, &mSim.mpColliderNode, &sCollision::Node::DTI));
    list->add(P::field("mColliderFilter", 0, this, &mSim.mColliderFilter));
    list->add(P::field("mColliderType", 0, this, &mSim.mColliderType));
    list->add(P::objectField("mpColModel", P::ATTR_REFERENCE, this, &mSim.mpColModel, &uModel::DTI));
    KzProperty collision{};
    collision.initCustomAccessor(this, "mpCollision", "resource",
                                 P::getterOf<P::TYPE_CLASSREF, &uChain::getCollisionObject>(),
                                 P::setterOf<P::TYPE_CLASSREF, &uChain::setCollisionObject>(), 0, nullptr, nullptr);
    list->add(collision);
    list->add(P::field("mCP.mColInfoNum", P::ATTR_READONLY, this, &cp.mColInfoNum));
    list->add(P::objectField("mChainJob", P::TYPE_CLASS, 0, this, &mChainJob, &CoprocessorObject::DTI));
    list->add(P::groupEnd());
}

void uChain::setChain(rChain* chain) {
    if (mSim.setChain(chain)) restart();
}

void uChain::setCollision(rChainCollision* collision) { mSim.setCollision(collision, false); }

bool uChain::refresh() {
    if (mForcedInvalid) return false;
    if (mSim.chainReplaced()) setChain(mSim.mpChain);
    if (mSim.collisionReplaced()) setCollision(mSim.mpCollision);
    if (mpTargetModel && !chainUnitAlive(mpTargetModel)) mpTargetModel = nullptr;
    // A target whose joints were not ready when it was bound is set up once
    // they are.
    const bool unbuilt = mpTargetModel && !mPoses.mpAnimated && chainUnitReady(mpTargetModel);
    if (mpTargetModel != mpPrevTargetModel || unbuilt) {
        restart();
        mpPrevTargetModel = mpTargetModel;
    }
    if (!mSim.mpCollision) mSim.mStaticColEnable = false;
    if (mSim.mpColModel && !chainUnitAlive(mSim.mpColModel)) mSim.mpColModel = nullptr;
    if (mSim.mpColModel != mSim.mpPrevColModel) {
        restart();
        mSim.mpPrevColModel = mSim.mpColModel;
    }
    return mpTargetModel && mSim.mpChain && chainUnitReady(mpTargetModel) && !mForcedInvalid && !mSim.mRefused;
}

void uChain::restart() {
    if (mForcedInvalid || !chainUnitReady(mpTargetModel)) return;
    if (mSim.chainStampChanged()) {
        setChain(mSim.mpChain);
        return;
    }
    setTargetModel(mpTargetModel);
    if (mForcedInvalid) return;
    // A chain naming a joint the model lacks is refused until one that fits
    // is bound.
    mSim.mRefused = mSim.mpChain && !mSim.fitsModel(mpTargetModel);
    if (mSim.mRefused) return;
    mSim.initChainState(mpTargetModel);
    capturePoses();
    mSim.resetMotion(mpTargetModel);
    if (chainUnitReady(mSim.mpColModel)) mSim.setupColShapes(false);
}

void uChain::move() {
    if (mForcedInvalid) return;
    mSim.updateBounds();
    if (mSim.mColliderCollision) mSim.queryColliders(this, &chainUnitColliderHit);
}

void uChain::finalMove() {
    if (mForcedInvalid || !refresh()) return;
    capturePoses();
    mSim.beginStep(mpTargetModel);
    if (mSim.mCP.stabilizeRequest) {
        const u32 count = mSim.mCP.stabilizeRequest;
        mSim.mCP.stabilizeRequest = 0;
        stabilize(count);
    }
    mSim.stepOnce(mSim.mCP.mTimeScale * std::fmin(mDeltaTime, 2.0f));
    writeBackJoints();
    mSim.commitColShapes();
    mSim.endStep(mpTargetModel);
}

void uChain::stabilize(u32 count) {
    if (mForcedInvalid || !refresh()) return;
    capturePoses();
    mSim.beginStep(mpTargetModel);
    for (u32 i = 0; i < count; ++i) {
        mSim.stepOnce(1.0f);
        mSim.commitColShapes();
    }
    writeBackJoints();
    mSim.endStep(mpTargetModel);
}

void uChain::writeBackJoints() {
    uModel* model = mpTargetModel;
    if (!mPoses.mReady || !mSim.mpChain || !model || !model->mJoint) return;
    for (u32 c = 0; c < mSim.getChainNum(); ++c) {
        const ChainInfo* info = mSim.getInfo(c);
        for (u32 i = 0; i < info->jointNum; ++i) {
            const u32 no = info->joints[i].jointNo;
            const u32 index = no <= 255 ? mPoses.mpJointMap[no] : uModel::NO_JOINT;
            if (index < model->mJointNum && index < mPoses.mJointCount)
                model->mJoint[index].mWmat = mPoses.mpResult[index].world;
        }
    }
}

void uChain::shiftPosition(const KzVector3* offset, u32 word) {
    if (!offset || !mpTargetModel) return;
    uJointAnimator::shiftPosition(offset, word);
    mSim.mCP.mChainInfoNum = mSim.getChainNum();
    mSim.shift(*offset, mpTargetModel);
}
