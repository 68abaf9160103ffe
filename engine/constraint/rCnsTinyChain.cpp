#include "engine/constraint/rCnsTinyChain.h"

#include <cstring>

#include "engine/constraint/rCnsSimple.h"
#include "engine/core/KzStream.h"

KZ_DTI_DEFINE(rCnsTinyChain, rConstraint, 0, 0);

rCnsTinyChain::rCnsTinyChain() { mAttr = 16; }

void rCnsTinyChain::unload() {
    mHeader = Header{};
    mGroups.clear();
    mGroups.shrink_to_fit();
    mNodes.clear();
    mNodes.shrink_to_fit();
}

bool rCnsTinyChain::load(KzStream* stream) {
    using nCnsFile::getF32;
    using nCnsFile::getU32;
    unload();
    if (!stream) return false;
    u8 head[16 + HEADER_SIZE];
    if (stream->read(head, 8) != 8 || getU32(head) != MAGIC || getU32(head + 4) != VERSION) return false;
    if (stream->read(head + 8, sizeof(head) - 8) != sizeof(head) - 8) return false;
    Header h;
    const u8* p = head + 16;
    h.groupCount = getU32(p);
    h.nodeCount = getU32(p + 4);
    h.mAttr = getU32(p + 8);
    h.mStepTime = getF32(p + 12);
    h.mGravityScaling = getF32(p + 16);
    h.mGlobalDamping = getF32(p + 20);
    h.mGlobalTransForceCoef = getF32(p + 24);
    h.mSpringScaling = getF32(p + 28);
    h.mWindScaling = getF32(p + 32);
    h.mSolveStrNum = p[36];
    h.mSolveAngNum = p[37];
    h.mSolveMdlColNum = p[38];
    h.mSolveSelColNum = p[39];
    h.mSolveScrColNum = p[40];
    h.mSolveChnColNum = p[41];

    // The records must all be there before anything is sized by them.
    const u64 need = static_cast<u64>(h.groupCount) * GROUP_SIZE + static_cast<u64>(h.nodeCount) * NODE_SIZE;
    if (need > stream->getSize()) return false;
    std::vector<Group> groups(h.groupCount);
    u64 total = 0;
    for (Group& g : groups) {
        u8 r[GROUP_SIZE];
        if (stream->read(r, GROUP_SIZE) != GROUP_SIZE) return false;
        g.nodeNum = getU32(r);
        g.attribute = getU32(r + 0x04);
        g.mColAttribute = getU32(r + 0x08);
        g.mColGroup = getU32(r + 0x0C);
        g.mColType = getU32(r + 0x10);
        g.mGravity = KzVector3(getF32(r + 0x20), getF32(r + 0x24), getF32(r + 0x28), 0.0f);
        g.mDamping = getF32(r + 0x30);
        g.mTransForceCoef = getF32(r + 0x34);
        g.mSpringCoef = getF32(r + 0x38);
        g.mWindCoef = getF32(r + 0x3C);
        g.mLimitForce = getF32(r + 0x40);
        g.mFrictionCoef = getF32(r + 0x44);
        g.mReflectCoef = getF32(r + 0x48);
        total += g.nodeNum;
    }
    // The unit hands out node records group by group: the counts must agree.
    if (total != h.nodeCount) return false;
    std::vector<Node> nodes(h.nodeCount);
    for (Node& n : nodes) {
        u8 r[NODE_SIZE];
        if (stream->read(r, NODE_SIZE) != NODE_SIZE) return false;
        n.mJointNo = r[0], n.mAttr = r[1], n.mAttach = r[2], n.mRotMode = r[3];
        n.mAngleMode = r[4], n.mRefJntNo = r[5], n.mShapeObject = r[6], n.mShapeScroll = r[7];
        n.mR = getF32(r + 0x08);
        for (u32 i = 0; i < 16; ++i) n.mAngleAxis.m[i / 4][i % 4] = getF32(r + 0x10 + 4 * i);
        n.mAngleLimit = getF32(r + 0x50);
        n.mMass = getF32(r + 0x54);
        n.mElasticCoef = getF32(r + 0x58);
    }
    mID = getU32(head + 8);
    mPri = getU32(head + 12);
    mHeader = h;
    mGroups = std::move(groups);
    mNodes = std::move(nodes);
    return true;
}
