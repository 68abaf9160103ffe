#include <gtest/gtest.h>

#include "engine/sound/rSoundPhysicsJoint.h"
#include "engine/sound/rSoundPhysicsRigidBody.h"
#include "engine/sound/rSoundPhysicsSoftBody.h"
#include "tests/engine/sound/SoundFileWriter.h"

namespace {

using Joint = rSoundPhysicsJoint::cSoundJointRequestData;
using Soft = rSoundPhysicsSoftBody::cSoundPhysicsRequestData;
using Rigid = rSoundPhysicsRigidBody;

Joint* jointRequest(u32 joint, f32 speed, u32 reqNo) {
    Joint* r = new Joint();
    r->mJointNo = joint;
    r->mSpeed = speed;
    r->mReqNo = reqNo;
    return r;
}

Soft* softRequest(u32 id, f32 distance, u32 reqNo) {
    Soft* r = new Soft();
    r->mId = id;
    r->mDistance = distance;
    r->mReqNo = reqNo;
    return r;
}

template <class T>
T* rigidRequest(s8 material, u32 reqNo) {
    T* r = new T();
    r->mTargetMaterialNo = material;
    r->mReqNo = reqNo;
    return r;
}

Rigid::cSoundSlideRequestData* slide(s8 material, f32 speed, u32 reqNo) {
    auto* r = rigidRequest<Rigid::cSoundSlideRequestData>(material, reqNo);
    r->mSpeed = speed;
    return r;
}

}  // namespace

// Each resource goes through its object file: saved, then loaded into a
// fresh one, whose post-load sorts and tables are checked.
TEST(rSoundPhysicsJoint, SortsJointsAndSpeedsAndIndexesRuns) {
    rSoundPhysicsJoint source;
    source.addRequest(jointRequest(3, 1.0f, 31));
    source.addRequest(jointRequest(7, 2.0f, 71));
    source.addRequest(jointRequest(3, 5.0f, 35));
    source.addRequest(jointRequest(600, 1.0f, 600));  // no table entry, but kept
    rSoundPhysicsJoint joint;
    ASSERT_TRUE(soundtest::loadBytes(joint, soundtest::saveBytes(source)));
    ASSERT_EQ(joint.getRequestNum(), 4u);
    const u32 order[] = {600, 71, 35, 31};
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(joint.getRequest(i)->mReqNo, order[i]) << i;
    EXPECT_EQ(joint.getFirstIndex(3), 2);
    EXPECT_EQ(joint.getFirstIndex(7), 1);
    EXPECT_EQ(joint.getFirstIndex(4), -1);
    EXPECT_EQ(joint.getFirstIndex(600), -1);
    EXPECT_EQ(joint.getConvertedJointNo(499), 499);
    EXPECT_FALSE(soundtest::loadBytes(joint, std::vector<u8>{'O', 'X', 'S', 0, 1, 2}));
}

TEST(rSoundPhysicsSoftBody, KeepsTheSmallestDistanceAndFindsThresholds) {
    rSoundPhysicsSoftBody empty;
    ASSERT_TRUE(soundtest::loadBytes(empty, soundtest::saveBytes(empty)));
    EXPECT_EQ(empty.getMinDistance(), 100.0f);
    EXPECT_EQ(empty.findRequest(0, 50.0f), nullptr);

    rSoundPhysicsSoftBody source;
    source.addRequest(softRequest(2, 10.0f, 210));
    source.addRequest(softRequest(2, 30.0f, 230));
    source.addRequest(softRequest(5, 4.0f, 504));
    source.addRequest(softRequest(64, 1.0f, 6400));  // no table entry, but kept
    rSoundPhysicsSoftBody soft;
    ASSERT_TRUE(soundtest::loadBytes(soft, soundtest::saveBytes(source)));
    EXPECT_EQ(soft.getMinDistance(), 1.0f);
    EXPECT_EQ(soft.getRequestNum(), 4u);
    EXPECT_EQ(soft.getFirstIndex(5), 1);
    EXPECT_EQ(soft.getFirstIndex(2), 2);
    EXPECT_EQ(soft.getFirstIndex(64), -1);
    EXPECT_EQ(soft.getConvertedId(64), -1);
    struct Case {
        u32 id;
        f32 distance;
        s32 reqNo;  // -1 none
    };
    const Case cases[] = {{2, 35.0f, 230}, {2, 30.0f, 230}, {2, 29.0f, 210}, {2, 9.0f, -1},
                          {5, 4.0f, 504},  {3, 50.0f, -1},  {64, 50.0f, -1}};
    for (const Case& c : cases) {
        const Soft* found = soft.findRequest(c.id, c.distance);
        EXPECT_EQ(found ? static_cast<s32>(found->mReqNo) : -1, c.reqNo) << c.id << " " << c.distance;
    }
}

TEST(rSoundPhysicsRigidBody, BuildsTheTablesOfEachList) {
    Rigid source;
    source.addRequest(Rigid::LIST_FIRST, rigidRequest<Rigid::cSoundFirstRequestData>(2, 1));
    source.addRequest(Rigid::LIST_FIRST, rigidRequest<Rigid::cSoundFirstRequestData>(-1, 2));
    source.addRequest(Rigid::LIST_FIRST, rigidRequest<Rigid::cSoundFirstRequestData>(2, 3));
    source.addRequest(Rigid::LIST_FIRST, rigidRequest<Rigid::cSoundFirstRequestData>(70, 4));
    source.addRequest(Rigid::LIST_SLIDE, slide(-1, 9.0f, 10));
    source.addRequest(Rigid::LIST_SLIDE, slide(4, 1.0f, 11));
    source.addRequest(Rigid::LIST_SLIDE, slide(4, 3.0f, 12));
    source.addRequest(Rigid::LIST_SLIDE, slide(-5, 3.0f, 13));  // no table entry, but kept
    source.addRequest(Rigid::LIST_PHYSICS, rigidRequest<Rigid::cSoundPhysicsRequestData>(1, 20));
    source.addRequest(Rigid::LIST_SLIDE, rigidRequest<Rigid::cSoundFirstRequestData>(1, 99));  // wrong class
    auto* roll = rigidRequest<Rigid::cSoundRollRequestData>(0, 30);
    roll->setRevolution(1.0f);
    EXPECT_EQ(roll->mRevolution, 6.2831855f);
    EXPECT_FLOAT_EQ(roll->getRevolution(), 1.0f);
    source.addRequest(Rigid::LIST_ROLL, roll);
    source.mIsUsingMaterialNo[Rigid::LIST_PHYSICS] = false;

    Rigid rigid;
    ASSERT_TRUE(soundtest::loadBytes(rigid, soundtest::saveBytes(source)));
    EXPECT_EQ(rigid.getIndex(Rigid::LIST_FIRST, 2), 2);  // the later request of material 2
    EXPECT_EQ(rigid.getIndex(Rigid::LIST_FIRST, -1), 1);
    EXPECT_EQ(rigid.getIndex(Rigid::LIST_FIRST, 70), -1);
    EXPECT_EQ(rigid.getRequestNum(Rigid::LIST_FIRST), 4u);
    ASSERT_EQ(rigid.getRequestNum(Rigid::LIST_SLIDE), 4u);
    const u32 slideOrder[] = {12, 11, 10, 13};  // material descending, -1 and -5 last
    for (u32 i = 0; i < 4; ++i) EXPECT_EQ(rigid.getRequest(Rigid::LIST_SLIDE, i)->mReqNo, slideOrder[i]) << i;
    EXPECT_EQ(rigid.getIndex(Rigid::LIST_SLIDE, 4), 0);
    EXPECT_EQ(rigid.getIndex(Rigid::LIST_SLIDE, -1), 2);
    EXPECT_EQ(rigid.getIndex(Rigid::LIST_PHYSICS, 1), -1);  // not by material: no table
    EXPECT_EQ(rigid.getIndex(Rigid::LIST_ROLL, 0), 0);
    EXPECT_FLOAT_EQ(static_cast<Rigid::cSoundRollRequestData*>(rigid.getRequest(Rigid::LIST_ROLL, 0))->getRevolution(),
                    1.0f);
}

