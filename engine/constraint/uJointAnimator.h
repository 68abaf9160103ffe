#pragma once
// uJointAnimator: base of the units that move a target model's joints from
// outside the model's own constraint solve (the chain unit derives from it).
// It keeps two pose arrays for the target model, the animated poses captured
// in its final pass and the results a derived unit computes, moves both with
// an origin shift, writes the results back into the model's joints and can
// blend result rotations toward the animation by mBlendRatio (1: the
// results become the animated poses).
//
// A failed allocation when binding sets mForcedInvalid: nothing is captured
// then, so nothing is written.
#include "engine/constraint/ChainSim.h"
#include "engine/unit/cUnit.h"

class uJointAnimator : public cUnit {
    KZ_DTI_DECLARE(uJointAnimator)
public:
    uJointAnimator();
    ~uJointAnimator() override;

    void createProperty(KzPropertyList* list) override;
    void finalMove() override { capturePoses(); }
    void shiftPosition(const KzVector3* offset, u32 word) override;
    virtual void reservedOperation() {}
    virtual void computeLocalRotations() { mPoses.computeLocalRotations(mBlendRatio); }
    virtual void applyLocalRotations() { mPoses.applyLocalRotations(mBlendRatio); }
    virtual void writeBackJoints() { mPoses.writeBack(mpTargetModel); }

    // Binds the model (or none) and builds the arrays for it.
    void setTargetModel(uModel* model);
    void freeJointPoses() { mPoses.free(); }
    void capturePoses();

    uModel* mpTargetModel = nullptr;
    uModel* mpPrevTargetModel = nullptr;
    f32 mBlendRatio = 1.0f;
    ChainPoseBlock mPoses;
    bool mForcedInvalid = false;
};
