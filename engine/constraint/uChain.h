#pragma once
// uChain: the chain unit. Like the chain constraint it simulates chains of a
// model's joints (ChainSim), but it is a joint animator: it runs the whole
// step in its final pass, after the target model was animated, and writes
// every chain joint's result straight into the model's joint matrices.
//
//   uChain* chain = static_cast<uChain*>(uChain::DTI.newInstance());
//   chain->mpTargetModel = model;    // takes effect at the next frame
//   chain->setChain(resource);       // builds the work and restarts
//   ... each frame: move (bounds, collider registration), finalMove
//
// Its collision shapes need only a collision resource; without a collision
// model they stay where their records put them. The step allocates nothing;
// failed allocations set mForcedInvalid, which stops every operation until it
// is cleared and the resources are bound again.
#include "engine/constraint/ChainCoprocessorObject.h"
#include "engine/constraint/uJointAnimator.h"

class uChain : public uJointAnimator {
    KZ_DTI_DECLARE(uChain)
public:
    uChain();
    ~uChain() override;

    void createProperty(KzPropertyList* list) override;
    void move() override;
    void finalMove() override;
    void shiftPosition(const KzVector3* offset, u32 word) override;
    // Every chain joint's result into the target model (joints outside the
    // chains are not written).
    void writeBackJoints() override;
    virtual void moveChains() { mSim.stepAllChains(); }

    void setChain(rChain* chain);
    rChain* getChain() const { return mSim.mpChain; }
    void setCollision(rChainCollision* collision);
    rChainCollision* getCollision() const { return mSim.mpCollision; }
    bool getColliderCollision() const { return mSim.mColliderCollision; }
    void setColliderCollision(bool on) { mSim.setColliderCollision(on); }
    // Brings the bindings up to date; true when a frame may run.
    bool refresh();
    void restart();
    void stabilize(u32 count);
    void requestStabilize(u32 count) { mSim.mCP.stabilizeRequest = count; }

    ChainSim mSim;
    ChainCoprocessorObject mChainJob;

private:
    KzObject* getChainObject() const { return mSim.mpChain; }
    void setChainObject(KzObject* o);
    KzObject* getCollisionObject() const { return mSim.mpCollision; }
    void setCollisionObject(KzObject* o);
    bool getColliderProperty() const { return mSim.mColliderCollision; }
    void setColliderProperty(bool on) { setColliderCollision(on); }
    void restartEvent() { restart(); }
    void stabilizeEvent(u32 count) { stabilize(count); }
    void requestStabilizeEvent(u32 count) { requestStabilize(count); }
};
