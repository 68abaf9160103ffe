// Skinned meshes as static collision: the dynamic collision unit on a model
// and the collision system's registry that drives it in phases.
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <vector>
#include <memory>

#include "engine/collision/cSbcSkinMesh.h"
#include "engine/collision/rDynamicSbc.h"
#include "engine/collision/sCollision.h"
#include "engine/collision/sCollisionHitInfo.h"
#include "engine/collision/sCollisionParam.h"
#include "engine/geometry/KzLineSegment.h"
#include "engine/collision_model/uDynamicSbc.h"
#include "tests/engine/collision_model/JointModelFixture.h"
#include "tests/support/JobThreads.h"

namespace {

using Registry = sCollision::cSbcSkinMesh;

// A two-part mesh on a three-joint model: part id 0 is triangle 0 on model
// joint 0, part id 1 is triangle 1 whose last corner follows model joint 2;
// model joint 1 is not used by the mesh.
rDynamicSbc* twoPartMesh() {
    auto* r = new rDynamicSbc();
    r->allocate(4, 2, 2, 2);
    const KzVector3 pos[4] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 0, 1, 1}, {0, 1, 0, 1}};
    for (u32 i = 0; i < 4; ++i) {
        r->mpVertexPos[i] = pos[i];
        r->mpVertexWeight[i] = KzVector3(1, 0, 0, 0);
        r->mpVertexJoint[i] = 0;
    }
    r->mpVertexJoint[3] = 1;
    const u16 tris[2][3] = {{0, 1, 2}, {1, 2, 3}};
    for (u32 t = 0; t < 2; ++t)
        for (u32 c = 0; c < 3; ++c) r->mpTriangle[t].mVertex[c] = tris[t][c];
    r->mpJoint[0].mInvBind = KzMatrix::identity();
    r->mpJoint[1].mInvBind = KzMatrix::identity();
    r->mJointMap[0] = 0;
    r->mJointMap[2] = 1;
    r->allocatePart(0, 0, 1);
    r->allocatePart(1, 1, 1);
    r->mpParts[1].mpIndex[0] = 1;
    return r;
}

// One part of `t` triangles, all the same.
rDynamicSbc* partOf(u32 t, u32 id = 0) {
    auto* r = new rDynamicSbc();
    r->allocate(3, 1, 1, 1);
    for (u32 i = 0; i < 3; ++i) {
        r->mpVertexPos[i] = KzVector3(static_cast<f32>(i), 0, 0, 1);
        r->mpVertexWeight[i] = KzVector3(1, 0, 0, 0);
    }
    r->mpTriangle[0].mVertex[1] = 1;
    r->mpTriangle[0].mVertex[2] = 2;
    r->mpJoint[0].mInvBind = KzMatrix::identity();
    r->mJointMap[0] = 0;
    r->allocatePart(0, id, t);
    return r;
}

struct SkinFixture {
    explicit SkinFixture(rDynamicSbc* mesh) : model(3) {
        model.setJoint(0, jointgeo::translation(10, 0, 0));
        model.setJoint(1, jointgeo::translation(0, 0, 50));
        model.setJoint(2, jointgeo::translation(0, 5, 0));
        unit.setOwner(&model.unit, mesh);
        mesh->release();
        unit.setState(cUnit::STATE_ACTIVE);
        unit.setFlagBits(cUnit::FLAG_MOVE, true);
    }
    Registry* registry() { return col.getSkinMesh(); }
    sCollision col;
    jointgeo::JointModel model;
    uDynamicSbc unit;
};

void expectVec(const KzVector3& v, f32 x, f32 y, f32 z, const char* what) {
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.z, z) << what;
}

TEST(DynamicSbc, FrameSkinsRefitsAndBoundsWithAnyJobThreadsAndBatchSize) {
    struct Case {
        u32 threads;
        u32 capacity;
    };
    // One thread runs the whole step and the phases again; a batch of three
    // jobs fills up and is run and refilled.
    for (const Case c : {Case{1, 100}, Case{2, 100}, Case{4, 3}}) {
        testsupport::JobThreads jobs(c.threads, c.capacity);
        SkinFixture f(twoPartMesh());
        f.col.move();
        ASSERT_EQ(f.registry()->getRegisteredNum(), 1u) << c.threads;
        ASSERT_NE(f.registry()->getRegistered(0)->mpLeaf, nullptr) << c.threads;
        expectVec(f.unit.mpSkinVertex[0], 10, 0, 0, "vertex 0 on joint 0");
        expectVec(f.unit.mpSkinVertex[2], 10, 0, 1, "vertex 2 on joint 0");
        expectVec(f.unit.mpSkinVertex[3], 0, 6, 0, "vertex 3 on joint 2");
        // Leaves grow by 1 on every side.
        expectVec(f.unit.mWorldAABB.minpos, -1, -1, -1, "box min");
        expectVec(f.unit.mWorldAABB.maxpos, 12, 7, 2, "box max");
        EXPECT_TRUE(f.unit.isActive());
        for (u32 b : jobs.batches) EXPECT_LE(b, c.capacity);
        // One thread: only the repeated refit phase makes a batch.
        if (c.threads == 1) {
            EXPECT_EQ(jobs.batches.size(), 1u);
        }
    }
}

TEST(DynamicSbc, OnlyTheFirstJointCountsWhenTheSecondWeightIsZero) {
    rDynamicSbc* mesh = twoPartMesh();
    mesh->mpVertexJoint[0] = 0x01010100;  // joints 0, 1, 1, 1
    mesh->mpVertexWeight[0] = KzVector3(1, 0, 0.5f, 0.5f);
    mesh->mpVertexJoint[1] = 0x0100;
    mesh->mpVertexWeight[1] = KzVector3(0.5f, 0.5f, 0, 0);
    SkinFixture f(mesh);
    f.unit.update(true, false, false, true);
    expectVec(f.unit.mpSkinVertex[0], 10, 0, 0, "second weight zero");
    expectVec(f.unit.mpSkinVertex[1], 6, 2.5f, 0, "two halves");
}

TEST(DynamicSbc, HiddenPartsLeaveTheBoxAndPartNumbersPastTheSetAlwaysShow) {
    SkinFixture f(twoPartMesh());
    f.model.unit.setPartVisible(1, false);
    f.unit.move();
    f.unit.update(true, true, true, true);
    expectVec(f.unit.mWorldAABB.maxpos, 12, 1, 2, "part 1 hidden");
    f.model.unit.setPartVisible(0, false);
    f.unit.move();
    f.unit.update(false, false, true, true);
    EXPECT_EQ(f.unit.mWorldAABB.minpos.x, FLT_MAX);
    EXPECT_EQ(f.unit.mWorldAABB.maxpos.x, -FLT_MAX);

    SkinFixture far(partOf(1, 300));
    far.model.unit.setAllParts(0);
    far.unit.move();
    far.unit.update(true, true, true, true);
    EXPECT_TRUE(far.unit.isPartActive(300));
    EXPECT_LT(far.unit.mWorldAABB.minpos.x, far.unit.mWorldAABB.maxpos.x);
}

TEST(DynamicSbc, PartsAboveAThousandTrianglesSplitIntoFourTrees) {
    SkinFixture one(partOf(1000));
    ASSERT_EQ(one.unit.mPartsWorkNum, 1u);
    EXPECT_EQ(one.unit.mpPartsWork[0].mRecordNum, 1u);
    EXPECT_EQ(one.unit.mpPartsWork[0].mRecord[0].mCount, 1000u);

    SkinFixture four(partOf(1001));
    const uDynamicSbc::cPartsWork& w = four.unit.mpPartsWork[0];
    ASSERT_EQ(w.mRecordNum, 4u);
    const u32 first[4] = {0, 250, 500, 750}, count[4] = {250, 250, 250, 251};
    for (u32 k = 0; k < 4; ++k) {
        EXPECT_EQ(w.mRecord[k].mFirst, first[k]);
        EXPECT_EQ(w.mRecord[k].mCount, count[k]);
    }
    four.col.move();
    expectVec(four.unit.mWorldAABB.maxpos, 13, 1, 1, "four trees bound");
}

TEST(DynamicSbc, APartNeedingATreeAboveTheOnlineLimitIsRefusedAtBuild) {
    SkinFixture f(partOf(4 * 65536 + 8));
    EXPECT_EQ(f.unit.mPartsWorkNum, 0u);
    EXPECT_EQ(f.unit.mpRegistHandle, nullptr);
    f.col.move();
    EXPECT_EQ(f.registry()->getRegisteredNum(), 0u);
}

TEST(DynamicSbc, GroupIsWrittenAsAnIndexAndReadAsAMask) {
    uDynamicSbc unit;
    unit.setSbcGroup(3);
    EXPECT_EQ(unit.getSbcGroup(), 8u);
}

TEST(DynamicSbc, WorldQueriesHitTheSkinnedTrianglesOfShownPartsOfMovingUnits) {
    SkinFixture f(twoPartMesh());
    f.col.move();
    sCollision::Param param;
    // Triangle 0 lies at y = 0 around x = 10 once skinned; it faces down.
    const KzLineSegment up{KzVector3(10.2f, -5, 0.2f, 0), KzVector3(10.2f, 5, 0.2f, 0)};
    sCollision::TriangleInfo out;
    EXPECT_NE(f.col.castLineSegment(up, false, &out, &param), 0u);
    EXPECT_EQ(out.mTriangle, 0u);
    EXPECT_NEAR(out.mPosition.y, 0.0f, 1e-4f);
    EXPECT_NEAR(out.mPosition.x, 10.2f, 1e-4f);

    // Triangle 1 (part 1) lies above triangle 0 along the same segment.
    struct Case {
        const char* name;
        std::function<void(SkinFixture&)> change;
        bool hit;
        u32 triangle;
    };
    const std::vector<Case> cases = {
        {"part 0 hidden", [](SkinFixture& s) { s.model.unit.setPartVisible(0, false); s.unit.move(); }, true, 1},
        {"both parts hidden", [](SkinFixture& s) { s.model.unit.setAllParts(0); s.unit.move(); }, false, 0},
        {"unit stopped", [](SkinFixture& s) { s.unit.setFlagBits(cUnit::FLAG_MOVE, false); }, false, 0},
        {"other scroll type", [](SkinFixture& s) { s.unit.setSbcType(0); }, false, 0},
    };
    for (const Case& c : cases) {
        SkinFixture g(twoPartMesh());
        g.col.move();
        c.change(g);
        g.col.move();
        sCollision::TriangleInfo found;
        EXPECT_EQ(g.col.castLineSegment(up, false, &found, &param) != 0, c.hit) << c.name;
        if (c.hit) {
            EXPECT_EQ(found.mTriangle, c.triangle) << c.name;
        }
    }
}

class DerivedDynamicSbc : public uDynamicSbc {
    KZ_DTI_DECLARE(DerivedDynamicSbc)
};
KZ_DTI_DEFINE(DerivedDynamicSbc, uDynamicSbc, 0, 0);

TEST(SkinMeshRegistry, HandlesComeAndGoByFrameAndOnlyTheExactClassIsTaken) {
    sCollision col;
    Registry* reg = col.getSkinMesh();
    DerivedDynamicSbc derived;
    EXPECT_EQ(reg->regist(&derived), nullptr);

    // Registered and unregistered in one frame: never a leaf.
    jointgeo::JointModel model(3);
    uDynamicSbc brief;
    brief.setOwner(&model.unit, partOf(1));
    brief.getStaticData()->release();
    brief.setState(cUnit::STATE_ACTIVE);
    brief.setFlagBits(cUnit::FLAG_MOVE, true);
    ASSERT_NE(brief.mpRegistHandle, nullptr);
    brief.releaseAll();
    col.move();
    EXPECT_EQ(reg->getRegisteredNum(), 0u);
    EXPECT_EQ(reg->getTree()->getLeafNum(), 0u);

    // A unit that stops moving keeps its old leaf box; killing it removes it.
    SkinFixture f(twoPartMesh());
    Registry* r2 = f.registry();
    f.col.move();
    ASSERT_EQ(r2->getTree()->getLeafNum(), 1u);
    const KzAABB before = r2->getRegistered(0)->mpLeaf->getAABB();
    f.model.setJoint(0, jointgeo::translation(100, 0, 0));
    f.unit.setFlagBits(cUnit::FLAG_MOVE, false);
    f.col.move();
    EXPECT_FLOAT_EQ(r2->getRegistered(0)->mpLeaf->getAABB().maxpos.x, before.maxpos.x);
    f.model.unit.setState(cUnit::STATE_KILL);
    f.unit.move();
    EXPECT_EQ(f.unit.getOwner(), nullptr);
    f.col.move();
    EXPECT_EQ(r2->getRegisteredNum(), 0u);
    EXPECT_EQ(r2->getTree()->getLeafNum(), 0u);
}

TEST(DynamicSbc, WithoutAMeshTheOwnerIsForgotten) {
    jointgeo::JointModel model(3);
    uDynamicSbc unit;
    unit.setOwner(&model.unit, nullptr);  // no resource manager: no mesh
    EXPECT_EQ(unit.getOwner(), nullptr);
    unit.update(true, true, true, true);
    EXPECT_FALSE(unit.mFlgUpdated);
}

}  // namespace
