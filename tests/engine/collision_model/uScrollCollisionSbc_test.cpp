// The scroll-collision unit that keeps a static mesh on its owner: owner
// lines, activity with the owner's Move state, the reserved moves of the
// posture and matrix follows, joints, and the registration it keeps.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/collision/rCollision.h"
#include "engine/collision/sCollision.h"
#include "engine/collision/sCollisionSbc.h"
#include "engine/collision_model/uScrollCollisionSbc.h"
#include "engine/core/KzStream.h"
#include "engine/unit/uCoord.h"
#include "tests/engine/collision_model/JointModelFixture.h"
#include "tests/support/SbcWriter.h"

namespace {

using Move = nCollision::cScrCollisionMoveMatrix;

rCollision* scrollSbcMesh() {
    std::vector<std::vector<testsupport::SbcTri>> parts(2);
    parts[0].push_back(testsupport::SbcTri{{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, 0});
    parts[1].push_back(testsupport::SbcTri{{{5, 0, 0}, {6, 0, 0}, {5, 0, 1}}, 0});
    testsupport::SbcOptions o;
    o.attributes = {0x3FFFFFFF};
    auto bytes = testsupport::makeSbc(parts, o);
    auto* mesh = new rCollision;
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    EXPECT_TRUE(mesh->load(&stream));
    return mesh;
}

void scrollSbcSetMoving(cUnit& u, bool moving) {
    u.setState(cUnit::STATE_ACTIVE);
    u.setFlagBits(cUnit::FLAG_MOVE, moving);
}

struct ScrollSbcFixture {
    ScrollSbcFixture() : mesh(scrollSbcMesh()) {
        unit.setMoveLine(5);
        unit.setState(cUnit::STATE_ACTIVE);
        unit.setResource(mesh);
        owner.setMoveLine(2);
        scrollSbcSetMoving(owner, true);
    }
    ~ScrollSbcFixture() { mesh->release(); }
    void place(f32 x, f32 y, f32 z) {
        owner.mPos = KzVector3(x, y, z, 0.0f);
        owner.updateLocalMatrix();
        owner.updateWorldMatrix();
    }
    sCollision::Sbc* body() { return col.getSbc(unit.SbcHandle); }
    sCollision col;
    rCollision* mesh;
    uCoord owner;
    uScrollCollisionSbc unit;
};

TEST(ScrollCollisionSbc, OwnersMustMoveOnAnEarlierLineOrOnNone) {
    struct Case {
        u32 line;
        bool accepted;
    };
    for (const Case c : {Case{4, true}, Case{5, false}, Case{6, false}, Case{127, true}}) {
        ScrollSbcFixture f;
        uCoord other;
        other.setMoveLine(c.line);
        f.unit.setOwner(&other);
        EXPECT_EQ(f.unit.getOwner() == &other, c.accepted) << c.line;
        EXPECT_EQ(f.unit.mAttached, c.accepted) << c.line;
    }
}

TEST(ScrollCollisionSbc, StoppedOwnerLeavesTheMeshInactiveAndItsFirstMovingFrameMovesIt) {
    ScrollSbcFixture f;
    f.place(3, 0, 0);
    f.unit.setOwner(&f.owner);
    scrollSbcSetMoving(f.owner, false);
    f.place(4, 0, 0);
    f.unit.move();
    EXPECT_FALSE(f.col.isSbcActive(f.unit.SbcHandle));
    EXPECT_EQ(f.col.getPendingMoves(), 0);
    EXPECT_FALSE(f.unit.Move);

    scrollSbcSetMoving(f.owner, true);
    f.unit.move();
    EXPECT_TRUE(f.col.isSbcActive(f.unit.SbcHandle));
    EXPECT_EQ(f.col.getPendingMoves(), 1);
    f.col.move();
    EXPECT_FLOAT_EQ(f.body()->mMove.getMatrix(Move::SLOT_CURRENT).m[3][0], 4.0f);
}

TEST(ScrollCollisionSbc, FollowModesReserveMovesWithTheirResetFlags) {
    // Posture follow passes reset 0 while the owner keeps moving; the
    // matrix follow passes 1 in every case.
    for (const bool matrix : {false, true}) {
        ScrollSbcFixture f;
        f.unit.UseJointWorldMatrix = matrix;
        f.place(1, 0, 0);
        f.unit.setOwner(&f.owner);
        f.unit.move();  // first moving frame: a move with reset
        f.col.move();
        EXPECT_TRUE(f.body()->mMove.isStill()) << matrix;
        // The move after a reset placement still lands as a placement; the
        // one after it shows whether the flag asked for a sweep.
        for (f32 x : {2.0f, 3.0f}) {
            f.place(x, 0, 0);
            f.unit.move();
            f.col.move();
        }
        EXPECT_EQ(f.body()->mMove.isStill(), matrix) << matrix;
        EXPECT_FLOAT_EQ(f.body()->mMove.getMatrix(Move::SLOT_CURRENT).m[3][0], 3.0f) << matrix;
        f.unit.move();  // nothing changed
        EXPECT_EQ(f.col.getPendingMoves(), matrix ? 0 : 1) << matrix;  // posture: reset flag changes back to 1
    }
}

TEST(ScrollCollisionSbc, MovingOwnerAtRestPlaceResetsTheMeshInsteadOfMovingIt) {
    ScrollSbcFixture f;
    f.place(0, 0, 0);
    f.unit.setOwner(&f.owner);
    f.unit.move();
    EXPECT_EQ(f.col.getPendingResets(), 1);
    EXPECT_EQ(f.col.getPendingMoves(), 0);
}

TEST(ScrollCollisionSbc, JointsAreFollowedOnlyOnModels) {
    // A joint asked of an owner that is no model: the owner itself.
    ScrollSbcFixture f;
    f.place(7, 0, 0);
    f.unit.connectJointNo(1);
    f.unit.setOwner(&f.owner);
    EXPECT_EQ(f.unit.getConnectJoint(), nullptr);
    EXPECT_FLOAT_EQ(f.unit.Pos.x, 7.0f);

    // On a model: the joint, and the owner again for an index out of range.
    jointgeo::JointModel model(3);
    model.unit.setMoveLine(1);
    model.setJoint(1, jointgeo::translation(0, 9, 0));
    uScrollCollisionSbc onModel;
    onModel.setMoveLine(5);
    onModel.connectJointNo(1);
    onModel.setOwner(&model.unit);
    EXPECT_NE(onModel.getConnectJoint(), nullptr);
    EXPECT_FLOAT_EQ(onModel.Pos.y, 9.0f);
    onModel.setUseJointIndexFlag(true);
    for (u32 index : {255u, 3u}) {
        onModel.JointIndex = index;
        EXPECT_EQ(onModel.getConnectJoint(), nullptr) << index;
    }
}

TEST(ScrollCollisionSbc, RegistrationIsKeptOrLeftAloneAsItBelongs) {
    ScrollSbcFixture f;
    const u32 handle = f.unit.SbcHandle;
    ASSERT_NE(handle, sCollision::NO_SBC);
    f.unit.setResource(f.mesh);
    EXPECT_EQ(f.unit.SbcHandle, handle);

    // Switching on with the owner not in charge forces a move next frame.
    f.unit.OwnerMoveSyncEnable = false;
    f.col.setSbcActive(handle, false);
    EXPECT_TRUE(f.unit.setSbcActive(true));
    EXPECT_TRUE(f.col.isSbcActive(handle));
    EXPECT_TRUE(f.unit.mFlgNextForceUpdate);

    {
        uScrollCollisionSbc borrower;
        borrower.adoptSbcHandle(handle);
    }
    EXPECT_NE(f.col.getSbcCollision(handle), nullptr);
    f.unit.setResource(nullptr);
    EXPECT_EQ(f.col.getSbcCollision(handle), nullptr);
}

TEST(ScrollCollisionSbc, LosingTheOwnerKillsTheUnit) {
    ScrollSbcFixture f;
    f.unit.setOwner(&f.owner);
    f.owner.setState(cUnit::STATE_KILL);
    f.unit.move();
    EXPECT_EQ(f.unit.getState(), cUnit::STATE_KILL);
}

}  // namespace
