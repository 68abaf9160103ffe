#include "engine/network/nNetworkRoute.h"

#include <gtest/gtest.h>

#include "engine/network/nNetworkMember.h"
#include "tests/engine/network/NetTestPeer.h"

namespace {

using nNetwork::Route;

TEST(Route, QuartilesComeFromTheSampleBuckets) {
    Route route;
    route.updateQuartiles();
    EXPECT_EQ(route.RttQ3, 256u);  // no samples
    EXPECT_EQ(route.Iqr, 0u);
    for (int i = 0; i < 8; ++i) route.addRttSample(10);
    for (int i = 0; i < 7; ++i) route.addRttSample(40);
    route.updateQuartiles();  // 15 samples: the smoothed value everywhere
    EXPECT_EQ(route.RttQ3, route.Rtt);
    EXPECT_EQ(route.mRttQ1, route.Rtt);
    route.addRttSample(40);
    route.updateQuartiles();
    EXPECT_EQ(route.mRttQ1, 64u);  // 10 and 40 ms both in bucket 1
    EXPECT_EQ(route.RttQ3, 64u);

    Route slow;
    for (int i = 0; i < 16; ++i) slow.addRttSample(i < 8 ? 1200 : 5000);  // buckets 37 and 64
    slow.updateQuartiles();
    EXPECT_EQ(slow.mRttQ1, 1216u);
    EXPECT_EQ(slow.RttQ3, 2080u);
    EXPECT_EQ(slow.Iqr, 1056u);  // the first quartile counts at most 1,024

    // The ring forgets the oldest samples.
    for (int i = 0; i < 64; ++i) slow.addRttSample(100);
    slow.updateQuartiles();
    EXPECT_EQ(slow.RttQ3, 128u);
}

TEST(Route, ReceiveLossNeedsTwentyFramesAndRestartsOnANewPath) {
    Route route;
    for (u32 s = 1; s <= 19; ++s) route.onFrameReceived(2 * s, 100, 1);  // every other frame lost
    EXPECT_FLOAT_EQ(route.RecvLoss, 0.0f);
    route.onFrameReceived(40, 100, 1);
    EXPECT_NEAR(route.RecvLoss, 1.0f - 20.0f / 39.0f, 1e-6);
    route.onFrameReceived(41, 100, 2);  // another path length
    EXPECT_FLOAT_EQ(route.RecvLoss, 0.0f);
    EXPECT_EQ(route.mWindowFrames, 1u);
}

TEST(Route, TheSecondTickPublishesCountsLossAndUsage) {
    Route route;
    route.mSecondTimer = 0;
    for (f32 loss : {0.5f, 0.2f, 3.0f}) route.addLossReport(loss);
    for (int i = 0; i < 8; ++i) route.addLossReport(2.0f);  // the peer claims more than everything
    route.mSendSequence = 11;
    route.onDatagramSent(512);
    route.update(5);
    EXPECT_EQ(route.mSendCount, 10u);
    EXPECT_FLOAT_EQ(route.BaseLoss, 1.0f);
    EXPECT_NEAR(route.mUsage, 512.0 * 8192 * 0.001 / 65536, 1e-6);
    EXPECT_EQ(route.mSecondTimer, 1000);
    EXPECT_EQ(route.mSendDebt, 512 * 8192 - 5 * 65536);
}

TEST(Route, MetersAndErrors) {
    Route route;
    for (int i = 0; i < 10; ++i) route.onFrameSent(100);
    route.update(251);
    EXPECT_EQ(route.mSendMeter.mRate, 1000u * 8000 / 2000);
    EXPECT_EQ(route.mSendMeter.mInterval, 200u);
    route.setError({1, 2, 3});
    route.setError({4, 5, 6});
    EXPECT_EQ(route.mError.mNo, 1);
    route.update(100);
    EXPECT_EQ(route.mErrorElapse, 100u);
}

TEST(Route, DetoursKeepTheCheapestAndSkipPathsThroughTheTarget) {
    Route routes[Route::ROUTE_MAX];
    for (u32 i = 0; i < Route::ROUTE_MAX; ++i) {
        routes[i].mMemberIndex = static_cast<s32>(i);
        routes[i].RttQ3 = 100 * (i + 1);
    }
    Route& target = routes[0];
    target.addDetour(1, 10, 50, 1000, routes);
    target.addDetour(2, 10, 50, 1000, routes);
    target.addDetour(3, 10, 50, 1000, routes);
    target.addDetour(4, 10, 50, 1000, routes);
    target.addDetour(9, 10, 50, 1000, routes);  // dearer than all: dropped
    routes[5].RttQ3 = 10;
    target.addDetour(5, 10, 10, 1000, routes);  // cheaper than all: takes the first slot
    u32 bound = 0xFFFFFFFF, interval = 0;
    s32 via = -1;
    target.bestDetour(&bound, &interval, &via, routes, 4);
    EXPECT_EQ(via, 5);
    EXPECT_EQ(bound, 10u + 10 + 40);
    EXPECT_EQ(interval, 10u);
    routes[5].mForwardNum = 1;
    routes[5].mForward[0] = 0;  // route 5's own path runs through the target's member
    bound = 0xFFFFFFFF;
    target.bestDetour(&bound, &interval, &via, routes, 5);
    EXPECT_EQ(via, 2);  // slot 1 was never replaced
    EXPECT_EQ(bound, 50u + 300 + 40);
    bound = 0xFFFFFFFF;
    target.bestDetour(&bound, &interval, &via, routes, 3);
    EXPECT_EQ(via, -1);  // three public members
    target.update(1000);  // every slot expires
    bound = 0xFFFFFFFF;
    target.bestDetour(&bound, &interval, &via, routes, 8);
    EXPECT_EQ(via, -1);
}

class MemberTest : public NetTest {};

TEST_F(MemberTest, TalkingEndsByItselfAndNewbieLastsOneUpdate) {
    nNetwork::Member member;
    member.mUser.mValid = 1;
    member.setTalking(true);
    EXPECT_TRUE(member.isTalking());
    member.setNewbie(true);
    EXPECT_TRUE(member.isNewbie());
    clock.advanceMs(250);
    KzNetClock::getInstance().advance();
    EXPECT_FALSE(member.isTalking());
    EXPECT_TRUE(member.getFlag(nNetwork::Member::FLAG_TALKING));
    EXPECT_FALSE(member.isNewbie());
    member.Id = 5;
    member.reset();
    EXPECT_EQ(member.Id, 0u);
    EXPECT_EQ(member.RouteIndex, -1);
    EXPECT_FALSE(member.isUserValid());
}

}  // namespace
