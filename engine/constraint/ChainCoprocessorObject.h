#pragma once
// ChainCoprocessorObject: the chain job. It runs one stage of the chain
// simulation on one chain, every piece of data taken from the blocks its
// owner names, with the same stages as the chain units (ChainStage). The
// chain units embed one and set its behaviour to 1; the program never fills
// or runs it.
//
// Blocks: input 0 the parameter block (ChainParam), 1 the chain's ChainInfo,
// 2 the joint-number map, 3 the ColInfo array, 4 the ColShapeWork array, 5
// the chain's ChainJointWork array; output 0 the animated poses, 1 the
// result poses (JointPose per joint index).
//
// Job types: 0 the chain type's force stage, 1 shape collision (on copies of
// the shapes' geometry), 2 angle limits, 3 joint matrices, 4 the whole chain
// step without random force, fixed-joint or collider and world stages;
// others do nothing. After type 1 or 4, releaseWork frees the copies and
// clearResult forgets them. A copy that cannot be made stops the stage: the
// copies already made are freed.
#include "engine/constraint/ChainSim.h"
#include "engine/model/CoprocessorObject.h"

class ChainCoprocessorObject : public CoprocessorObject {
public:
    enum : u32 { JOB_FORCE = 0, JOB_SHAPE_COLLISION = 1, JOB_ANGLE_LIMIT = 2, JOB_JOINTS = 3, JOB_STEP = 4 };
    enum : u32 {
        IN_PARAM = 0,
        IN_CHAIN = 1,
        IN_JOINT_MAP = 2,
        IN_COL_INFO = 3,
        IN_SHAPES = 4,
        IN_NODES = 5,
        OUT_POSE = 0,
        OUT_RESULT = 1
    };

    ChainCoprocessorObject() = default;
    ~ChainCoprocessorObject() override;

    void clearResult() override { mpShapeCopies = nullptr; }
    void execute() override;
    void releaseWork() override;

    // The animated world matrix of a joint number (identity for a number the
    // map does not know) and the result one.
    void getJointPose(KzMatrix* out, u32 jointNo) const;
    void setJointResult(u32 jointNo, const KzMatrix& m);
    // False (nothing kept) when a copy cannot be made.
    bool copyShapes();

    u32 mJobType = JOB_FORCE;
    u8 mShapeStep = 0;
    u8 mStaticCol = 0;
    s32 mLastHitId = -1;
    ChainParam* mpParam = nullptr;
    const ChainInfo* mpChainInfo = nullptr;
    ChainJointWork* mpNodes = nullptr;
    const u8* mpJointMap = nullptr;
    JointPose* mpPose = nullptr;
    JointPose* mpResult = nullptr;
    const ColInfo* mpColInfo = nullptr;
    ColShapeWork* mpShapes = nullptr;
    KzGeometry** mpShapeCopies = nullptr;
    u32 mCopyNum = 0;
    bool mCopiesLive = false;  // the copies behind mpShapeCopies are not freed yet

private:
    void bindBlocks();
    ChainStage makeStage();
    void freeCopies();
};
