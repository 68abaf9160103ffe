#include "prog/game/chara/player/MoveActions.h"

#include <gtest/gtest.h>

#include <limits>

#include "engine/core/KzStream.h"
#include "prog/game/chara/player/cActionCommand.h"
#include "prog/game/chara/player/cActionCommandNetSync.h"
#include "prog/game/chara/player/sActionCommand.h"
#include "tests/prog/game/chara/player/LowerStateFixture.h"

namespace player_test {
namespace {

class MoveActionTest : public LowerStateFixture {
protected:
    void enter(s32 index, const KzVector3& at, f32 dir, f32 extra) {
        MoveActionParam param(at, dir, extra);
        ASSERT_TRUE(lower->changeState(index, 0, &param));
    }
};

TEST_F(MoveActionTest, SetUpMakesTheTenMovesAtTheirIndices) {
    const char* const kNames[] = {"ClimbWallLow",     "ClimbWallHigh",        "ClimbOver",       "JumpDownState",
                                  "JumpDownLowState", "JumpDownToWaterState", "JumpAcrossState", "ClimbLadderState",
                                  "WaterClimbState",  "WaterClimbLadderState"};
    for (s32 i = 0; i < 10; ++i) {
        cCharaStateBase* s = lower->getState(7 + i);
        ASSERT_NE(s, nullptr) << kNames[i];
        EXPECT_STREQ(s->getDTI()->getName(), kNames[i]);
        EXPECT_EQ(s->getStateNo(), 4);
        EXPECT_TRUE(s->getDTI()->isKindOf(&MoveActionBase::DTI));
    }
}

TEST_F(MoveActionTest, HoldsTheBodyAndGivesEverythingBackWhenInterrupted) {
    p->mScale = KzVector3(0.98f, 0.7f, 0.5f, 0.0f);
    enter(8, KzVector3(0, 0, 0, 0), 0.0f, 100.0f);
    EXPECT_EQ(p->mLowerStatus, 8);
    EXPECT_EQ(p->mUpperStatus, 3);
    EXPECT_EQ(p->mInvincibleCount, 1);
    EXPECT_TRUE(p->mPlayerFlag & 0x2000000u);
    EXPECT_FLOAT_EQ(p->mScale.x, 1.0f);
    EXPECT_FLOAT_EQ(p->mRootMotionScale.y, 0.5f);  // a high wall of 100
    EXPECT_EQ(layerMotion(0), 5u);

    lower->changeState(5);  // interrupted by another state
    EXPECT_EQ(p->mLowerStatus, 0);
    EXPECT_EQ(p->mUpperStatus, 0);
    EXPECT_EQ(p->mInvincibleCount, 0);
    EXPECT_FALSE(p->mPlayerFlag & 0x2000000u);
    EXPECT_FLOAT_EQ(p->mScale.y, 0.98f);  // uniformly from the saved x
    EXPECT_FLOAT_EQ(p->mScale.z, 0.98f);
    EXPECT_FLOAT_EQ(p->mRootMotionScale.y, 1.0f);

    // An extra parameter of 0 leaves the movement scale alone.
    enter(11, KzVector3(0, 0, 0, 0), 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(p->mRootMotionScale.y, 1.0f);
    enter(11, KzVector3(0, 0, 0, 0), 0.0f, 50.0f);
    EXPECT_FLOAT_EQ(p->mRootMotionScale.y, 0.5f);
}

TEST_F(MoveActionTest, LadderLoopsByHeight) {
    struct Case {
        f32 height;
        s32 loops;
        std::vector<u32> motions;
    };
    const Case kCases[] = {{200.0f, 0, {25, 28}}, {250.0f, 1, {25, 26, 29}}, {251.0f, 2, {25, 26, 27, 28}},
                           {std::numeric_limits<f32>::quiet_NaN(), 0, {25, 28}}};
    for (const Case& c : kCases) {
        enter(14, KzVector3(0, 0, 0, 0), 0.0f, c.height);
        auto* ladder = static_cast<ClimbLadderState*>(now());
        EXPECT_EQ(ladder->getLoops(), c.loops) << c.height;
        std::vector<u32> played{layerMotion(0)};
        for (int i = 0; i < 8 && lower->mNowStateID == 14 && ladder->getProcess() != 4; ++i) {
            endMotion();
            ladder->move(p);
            played.push_back(layerMotion(0));
        }
        EXPECT_EQ(played, c.motions) << c.height;
        EXPECT_TRUE(p->mPlayerFlag & 0x2000u);
        endMotion();
        ladder->move(p);
        ladder->thinkCommon(p);
        EXPECT_EQ(lower->mNowStateID, 5) << c.height;
        EXPECT_FALSE(p->mPlayerFlag & 0x2000u);
    }
}

// A co-op session that only counts what it sends.
struct LadderClaimLink : cActionCommandNetLink {
    bool isInSession() override { return true; }
    void sendAndRunLocal(cRemoteProcedure*, cRemoteCall*, u32) override { ++sent; }
    s32 sent = 0;
};

TEST_F(MoveActionTest, LadderGivesBackTheCoopClaimOnceOnIt) {
    LadderClaimLink link;
    sActionCommand::setNetLink(&link);
    {
        sActionCommand commands;
        cActionCommand* command = p->getTerrainCommand();
        ASSERT_TRUE(command);
        cActionCommand::cNetSyncParam* zone = command->createNetSyncParam(10004, 2.0f);
        ASSERT_TRUE(zone);
        for (s32 index : {14, 16}) {
            SCOPED_TRACE(index);
            link.sent = 0;
            zone->mHeld = 1;  // the claim that won the ladder
            enter(index, KzVector3(0, 0, 0, 0), 0.0f, index == 14 ? 300.0f : 3.0f);
            EXPECT_EQ(zone->mHeld, 1);  // still held while stepping onto it
            auto* ladder = static_cast<MoveActionBase*>(now());
            for (int i = 0; i < 4 && zone->mHeld; ++i) {
                endMotion();
                ladder->move(p);
            }
            EXPECT_EQ(zone->mHeld, 0);
            EXPECT_EQ(link.sent, 1);
            lower->changeState(5);
        }
    }
    sActionCommand::setNetLink(nullptr);
}

TEST_F(MoveActionTest, JumpDownFallsOnlyAfterTheFirstFiftyUnits) {
    p->mPos = KzVector3(0, 100, 0, 0);
    enter(10, KzVector3(0, 100, 0, 0), 0.0f, 200.0f);
    auto* jump = static_cast<JumpDownState*>(now());
    const KzVector3 before = p->getMoveAccumulator();
    jump->move(p);
    EXPECT_FLOAT_EQ(p->getMoveAccumulator().y, before.y);  // the motion carries the first part
    p->mPos.y = 49.0f;
    jump->move(p);
    EXPECT_FLOAT_EQ(p->getMoveAccumulator().y - before.y, -12.0f);
    EXPECT_EQ(jump->getProcess(), 0);
    // Within one fall step of the landing height it lands there.
    p->mPos.y = -95.0f;
    jump->move(p);
    EXPECT_EQ(jump->getProcess(), 1);
    EXPECT_FLOAT_EQ(p->mPos.y, -100.0f);
    EXPECT_EQ(layerMotion(0), 11u);
    endMotion();
    jump->move(p);
    jump->thinkCommon(p);
    EXPECT_EQ(lower->mNowStateID, 5);
}

TEST_F(MoveActionTest, JumpAcrossWaitsForTheAlignment) {
    p->mPos = KzVector3(0, 0, 0, 0);
    enter(13, KzVector3(30, 0, 0, 0), 0.0f, 0.0f);
    auto* jump = static_cast<JumpAcrossState*>(now());
    EXPECT_FLOAT_EQ(p->getMotion(0)->mSpeed, 0.0f);
    endMotion();  // whatever the motion does
    jump->move(p);
    EXPECT_EQ(jump->getProcess(), 0);
    for (int i = 0; i < 100 && jump->getProcess() == 0; ++i) jump->move(p);
    EXPECT_EQ(jump->getProcess(), 1);
    EXPECT_FLOAT_EQ(p->getMotion(0)->mSpeed, 1.0f);
}

TEST_F(MoveActionTest, ParamStreamAndPeerValuesThatStartNoGlide) {
    MoveActionParam a(KzVector3(1, 2, 3, 0), 0.5f, 251.0f);
    u8 buffer[32] = {};
    KzMemoryStream out(buffer, sizeof buffer, KzMemoryStream::MODE_WRITE);
    a.write(&out);
    ASSERT_EQ(out.tell(), MoveActionParam::STREAM_SIZE);
    MoveActionParam b;
    KzMemoryStream in(buffer, MoveActionParam::STREAM_SIZE, KzMemoryStream::MODE_READ);
    ASSERT_TRUE(b.readChecked(&in));
    EXPECT_FLOAT_EQ(b.mPosition.z, 3.0f);
    EXPECT_FLOAT_EQ(b.mDirection, 0.5f);
    EXPECT_FLOAT_EQ(b.mExParam, 251.0f);

    MoveActionParam c;
    KzMemoryStream shortIn(buffer, MoveActionParam::STREAM_SIZE - 1, KzMemoryStream::MODE_READ);
    EXPECT_FALSE(c.readChecked(&shortIn));
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    MoveActionParam bad(KzVector3(nan, 0, 0, 0), 0.0f, 0.0f);
    KzMemoryStream badOut(buffer, sizeof buffer, KzMemoryStream::MODE_WRITE);
    bad.write(&badOut);
    KzMemoryStream badIn(buffer, MoveActionParam::STREAM_SIZE, KzMemoryStream::MODE_READ);
    EXPECT_FALSE(c.readChecked(&badIn));
    EXPECT_FLOAT_EQ(c.mPosition.x, 0.0f);

    // Handed to a move as it stands, a non-finite target starts no glide.
    p->mPos = KzVector3(5, 0, 5, 0);
    enter(7, KzVector3(nan, 0, 0, 0), 0.0f, 0.0f);
    EXPECT_FALSE(static_cast<MoveActionBase*>(now())->hasTarget());
    EXPECT_FALSE(p->isTurning());
    enter(7, KzVector3(0, 0, 0, 0), nan, 0.0f);
    EXPECT_FALSE(p->isTurning());
    enter(7, KzVector3(0, 0, 0, 0), 0.0f, 0.0f);
    EXPECT_TRUE(p->isTurning());

    // Without a parameter the move takes the stored terrain request (stored
    // after the last move ended, since a move's end clears the request).
    lower->changeState(5);
    p->mTerrainActionPos = KzVector3(40, 0, 0, 0);
    p->mTerrainActionHeight = 0.25f;
    p->mTerrainActionCount = 251;
    ASSERT_TRUE(lower->changeState(14, 0, nullptr));
    auto* ladder = static_cast<ClimbLadderState*>(now());
    EXPECT_FLOAT_EQ(ladder->getTarget().mPosition.x, 40.0f);
    EXPECT_FLOAT_EQ(ladder->getTarget().mDirection, 0.25f);
    EXPECT_EQ(ladder->getLoops(), 2);
}

}  // namespace
}  // namespace player_test
