#pragma once
// rCnsTinyChain ("ctc", version 22): the authored set-up of a tiny spring
// chain: unit settings, one record per chain group and one per chain node
// (all groups' nodes in group order, root to tip). Read-only: it has no
// writer.
//
//   0x00 u32 "CTC\0", u32 22, u32 mID, u32 mPri
//   0x10 the 44-byte header (Header below, in that order)
//   0x3C groupCount group records of 80 bytes, then nodeCount node records
//        of 96 bytes (the field offsets are in the reader)
//
// A load fails, keeping nothing, on a wrong tag or version, a stream that
// ends before the records it announces, or group node counts that do not
// add up to nodeCount.
#include <vector>

#include "engine/core/KzMatrix.h"
#include "engine/core/KzVector3.h"
#include "engine/model/uConstraint.h"

class rCnsTinyChain : public rConstraint {
    KZ_DTI_DECLARE(rCnsTinyChain)
public:
    static constexpr u32 MAGIC = 0x00435443;  // "CTC\0"
    static constexpr u32 VERSION = 22;
    static constexpr u32 HEADER_SIZE = 44;
    static constexpr u32 GROUP_SIZE = 80;
    static constexpr u32 NODE_SIZE = 96;

    struct Header {
        u32 groupCount = 0;
        u32 nodeCount = 0;
        u32 mAttr = 0;
        f32 mStepTime = 0.0f;
        f32 mGravityScaling = 0.0f;
        f32 mGlobalDamping = 0.0f;
        f32 mGlobalTransForceCoef = 0.0f;
        f32 mSpringScaling = 0.0f;
        f32 mWindScaling = 0.0f;
        // Stored in this order: stretch, angle, model, self, scroll, chain.
        u8 mSolveStrNum = 0;
        u8 mSolveAngNum = 0;
        u8 mSolveMdlColNum = 0;
        u8 mSolveSelColNum = 0;
        u8 mSolveScrColNum = 0;
        u8 mSolveChnColNum = 0;
    };

    struct Group {
        u32 nodeNum = 0;
        u32 attribute = 0;  // bits 0-7 collision, 8-23 force
        u32 mColAttribute = 0;
        u32 mColGroup = 0;
        u32 mColType = 0;
        KzVector3 mGravity{0.0f, 0.0f, 0.0f, 0.0f};
        f32 mDamping = 0.0f;
        f32 mTransForceCoef = 0.0f;
        f32 mSpringCoef = 0.0f;
        f32 mWindCoef = 0.0f;
        f32 mLimitForce = 0.0f;
        f32 mFrictionCoef = 0.0f;
        f32 mReflectCoef = 0.0f;
    };

    struct Node {
        u8 mJointNo = 0;
        u8 mAttr = 0;
        u8 mAttach = 0;
        u8 mRotMode = 0;
        u8 mAngleMode = 0;
        u8 mRefJntNo = 0;
        u8 mShapeObject = 0;
        u8 mShapeScroll = 0;
        f32 mR = 0.0f;  // before the model scale
        KzMatrix mAngleAxis;
        f32 mAngleLimit = 0.0f;
        f32 mMass = 0.0f;
        f32 mElasticCoef = 0.0f;
    };

    rCnsTinyChain();

    const char* getExtension() override { return "ctc"; }
    bool load(KzStream* stream) override;
    void unload() override;
    // The unit's priority and id are not copied back into this resource.
    void copyFromUnit(const uConstraint*) override {}

    const Header& getHeader() const { return mHeader; }
    const std::vector<Group>& getGroups() const { return mGroups; }
    const std::vector<Node>& getNodes() const { return mNodes; }

private:
    Header mHeader;
    std::vector<Group> mGroups;
    std::vector<Node> mNodes;
};
