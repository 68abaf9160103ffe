#pragma once
// uCnsChain: the chain constraint. It simulates chains of a model's joints
// (ChainSim) from a chain resource (mpChain) and an optional collision
// resource (mpCollision) whose shapes ride on a collision model (mpColModel).
// Its restart puts one child constraint (cCnsChild) on every chain joint;
// when the model solves its constraints, the first child solved in the frame
// runs the frame step and every child writes its own joint back:
//
//   uCnsChain* cns = static_cast<uCnsChain*>(uCnsChain::DTI.newInstance());
//   cns->setModel(model);             // also through the property list
//   cns->setChainResource(chain);     // restarts on the model's pose
//   ... each frame: cns->move(); the model's joint update solves the chain
//
// Every child declares the same dependencies: the parents of the chains'
// top joints and the joints carrying collision shapes, reduced to those no
// other of them descends from, so the model finishes them before the step.
// The move writes no joint. A failed allocation sets mForcedInvalid, which
// stops the move, the restart and the step until it is cleared and the
// resources are bound again. A chain naming a joint the model lacks leaves
// the unit without children until a resource that fits is bound.
#include "engine/constraint/ChainCoprocessorObject.h"
#include "engine/constraint/ChainSim.h"
#include "engine/model/uConstraint.h"

class uCnsChain : public uConstraint {
    KZ_DTI_DECLARE(uCnsChain)
public:
    // The per-joint child: its solve hands its joint to the owner.
    class cCnsChild : public uConstraint {
        KZ_DTI_DECLARE(cCnsChild)
    public:
        void init() override {}
        void createProperty(KzPropertyList*) override {}
        u32 getDependJointNum() override;
        uModel::Joint* getDependJoint(u32 i) override;
        void solve(uModel::Joint* joint, uModel* model) override;
        cResource* getResource() override { return nullptr; }
        void applyResource(cResource*) override {}

        uCnsChain* mpOwner = nullptr;
        u32 mJointIndex = 0;
        u32 mKeepOrientation = 0;
    };

    uCnsChain();
    ~uCnsChain() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;
    void shiftPosition(const KzVector3* offset, u32 word) override;
    void kill() override;
    void setPriority(u32 priority) override { mPri = priority; }
    void solve(uModel::Joint*, uModel*) override {}
    void onModelAttached() override;
    void onModelDetached() override;
    cResource* getResource() override { return nullptr; }
    void bindModel(uModel* model) override;
    virtual void reservedOperation() {}
    // The joint animator's local-rotation operations on the unit's own pose
    // block, weighted by mBlendRatio (always 1).
    virtual void computeLocalRotations();
    virtual void applyLocalRotations();
    virtual void stepAllChains() { mSim.stepAllChains(); }
    virtual void afterStabilize() {}

    void setChainResource(rChain* chain);
    rChain* getChainResource() const { return mSim.mpChain; }
    void setCollisionResource(rChainCollision* collision);
    rChainCollision* getCollisionResource() const { return mSim.mpCollision; }
    bool getColliderCollision() const { return mSim.mColliderCollision; }
    void setColliderCollision(bool on) { mSim.setColliderCollision(on); }
    void setColModel(uModel* model) { mSim.mpColModel = model; }

    // Rebuilds the simulation from the model's current pose.
    void restart();
    void createChildren();
    void deleteChildren();
    // The frame step; run by the first child solved while a step is pending.
    void stepFrame();
    void stabilize(u32 count);
    void requestStabilizeForDemo(u32 count) { mSim.mCP.stabilizeRequest = count; }
    void prepareDependentJoints();
    void capturePoses() { mPoses.capture(mpModel); }
    bool allocJointPoses(uModel* model);
    void freeJointPoses() { mPoses.free(); }
    const KzMatrix* getAnimatedJointMatrix(u32 jointNo) const;
    void setResultJointMatrix(u32 jointNo, const KzMatrix& m) { mPoses.setResult(jointNo, m); }
    // The joint write-back of one child.
    void applyJoint(u32 jointIndex, u32 keepOrientation);

    u32 getChildNum() const { return mChildNum; }
    cCnsChild* getChild(u32 i) const { return i < mChildNum ? mppChildren[i] : nullptr; }
    u32 getDependentJointNum() const { return mDependentJointNum; }
    const u8* getDependentJoints() const { return mpDependentJoints; }
    bool isStepPending() const { return mStepPending; }

    uModel* mpPrevModel = nullptr;
    f32 mBlendRatio = 1.0f;
    ChainPoseBlock mPoses;
    bool mForcedInvalid = false;
    ChainSim mSim;
    ChainCoprocessorObject mChainJob;
    cCnsChild** mppChildren = nullptr;
    u32 mChildNum = 0;
    bool mStepPending = true;
    u8* mpDependentJoints = nullptr;
    u32 mDependentJointNum = 0;
    u8 mDependentJointMask[256] = {};

private:
    KzObject* getChainObject() const { return mSim.mpChain; }
    void setChainObject(KzObject* o);
    KzObject* getCollisionObject() const { return mSim.mpCollision; }
    void setCollisionObject(KzObject* o);
    bool getColliderProperty() const { return mSim.mColliderCollision; }
    void setColliderProperty(bool on) { setColliderCollision(on); }
    void restartEvent() { restart(); }
    void stabilizeEvent(u32 count) { stabilize(count); }
    void stabilizeForDemoEvent(u32 count) { requestStabilizeForDemo(count); }
};
