#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/core/KzStream.h"
#include "prog/game/chara/player/cActionCommandNetSync.h"
#include "prog/game/chara/player/cActionCommandParam.h"
#include "prog/game/chara/player/sActionCommand.h"
#include "tests/prog/game/chara/player/ActionCommandFixture.h"

namespace ac_test {
namespace {

using C = cActionCommand;
using Net = sActionCommand::cNetSyncData;

std::vector<u8> mediateBytes(const cRemoteCall* message) {
    std::vector<u8> buffer(512);
    KzMemoryStream out(buffer.data(), static_cast<u32>(buffer.size()), KzMemoryStream::MODE_WRITE);
    EXPECT_TRUE(cRemoteCall::writeMessage(&out, message));
    buffer.resize(out.tell());
    return buffer;
}

std::unique_ptr<cRemoteCall> mediateRead(const std::vector<u8>& bytes) {
    KzMemoryStream in(const_cast<u8*>(bytes.data()), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return std::unique_ptr<cRemoteCall>(cRemoteCall::readMessage(&in));
}

// A session seen from one machine: what it sends is kept as bytes; what it
// sends to everyone runs through its own procedure too.
struct AcMediateLink : cActionCommandNetLink {
    struct Sent {
        bool everyone;
        s32 member;
        std::vector<u8> bytes;
    };
    bool isInSession() override { return session; }
    bool isCoopPlay() override { return session; }
    s32 getMemberNum() override { return 2; }
    s32 getSelfMemberId() override { return self; }
    s32 getHostMemberId() override { return 0; }
    void sendToMember(cRemoteProcedure*, cRemoteCall* message, s32 member, u32) override {
        sent.push_back({false, member, mediateBytes(message)});
    }
    void sendAndRunLocal(cRemoteProcedure*, cRemoteCall* message, u32) override {
        sent.push_back({true, -1, mediateBytes(message)});
        if (sActionCommand* system = sActionCommand::peekInstance()) system->dispatch(message, self);
    }
    bool session = true;
    s32 self = 0;
    std::vector<Sent> sent;
};

class ActionCommandMediationTest : public ::testing::Test {
protected:
    ActionCommandMediationTest() { sActionCommand::setNetLink(&link); }
    ~ActionCommandMediationTest() override { sActionCommand::setNetLink(nullptr); }

    C::cNetSyncParamZoneSphere* sphere(f32 x, f32 radius, s32 player) {
        auto* p = new C::cNetSyncParamZoneSphere();
        p->mPos = KzVector3(x, 0.0f, 0.0f, 0.0f);
        p->mRadius = radius;
        p->mPlayerID = player;
        p->mID = 10004;
        return p;
    }
    // A message as it arrives from `sender`.
    void deliver(const cRemoteCall& message, s32 sender) {
        std::unique_ptr<cRemoteCall> copy = mediateRead(mediateBytes(&message));
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(world.mSystem.dispatch(copy.get(), sender));
    }
    void ladderCommand(cActionCommand& c) {
        c.setTriggerButton(0x1, 0);
        auto* p = static_cast<C::cNetSyncParamZoneSphere*>(c.createNetSyncParam(10004, 2.0f));
        ASSERT_NE(p, nullptr);
        p->mPos = KzVector3(5.0f, 0.0f, 0.0f, 0.0f);
        p->mRadius = 1.0f;
        world.mSystem.addCommand(&c);
    }

    AcMediateLink link;
    AcTestWorld world;
};

TEST(ActionCommandZones, ConflictRules) {
    C::cNetSyncParamZoneSphere a, b;
    a.mRadius = b.mRadius = 1.0f;
    b.mPos = KzVector3(2.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(a.isSame(&b));  // touching spheres conflict
    b.mPos.x = 2.0001f;
    EXPECT_FALSE(a.isSame(&b));
    b.mPos.x = NAN;
    EXPECT_FALSE(a.isSame(&b));

    C::cNetSyncParamZone zone, zone2;
    EXPECT_FALSE(zone.isSame(&zone2));
    EXPECT_FALSE(zone.isSame(&zone));

    C::cNetSyncParamSerial s1, s2;
    s1.mSerialID = s2.mSerialID = 7;
    s2.mID = 10006;  // the kind is not compared
    EXPECT_TRUE(s1.isSame(&s2));
    s2.mSerialID = 8;
    EXPECT_FALSE(s1.isSame(&s2));
    EXPECT_FALSE(s1.isSame(&a));

    C::cNetSyncParamZoneCapsule c1, c2;
    c1.mEpos = KzVector3(0.0f, 10.0f, 0.0f, 0.0f);
    c2.mSpos = KzVector3(1.5f, 5.0f, 0.0f, 0.0f);
    c2.mEpos = KzVector3(1.5f, 6.0f, 0.0f, 0.0f);
    c1.mRadius = c2.mRadius = 1.0f;
    EXPECT_TRUE(c1.isSame(&c2));
    c2.mSpos.x = c2.mEpos.x = 2.5f;
    EXPECT_FALSE(c1.isSame(&c2));

    C::cNetSyncParamZoneOBB o1, o2;
    o1.mExtent = o2.mExtent = KzVector3(1.0f, 1.0f, 1.0f, 0.0f);
    o2.mCoord.m[3][0] = 1.5f;
    EXPECT_TRUE(o1.isSame(&o2));
    o2.mCoord.m[3][0] = 3.0f;
    EXPECT_FALSE(o1.isSame(&o2));
}

TEST(ActionCommandZones, CreateNetSyncParamByKind) {
    cActionCommand c;
    const struct {
        s32 kind;
        const KzDTI* made;
    } cases[] = {{10004, &C::cNetSyncParamZoneSphere::DTI}, {10001, &C::cNetSyncParamSerial::DTI},
                 {10017, &C::cNetSyncParamSerial::DTI},     {10000, nullptr},
                 {10018, nullptr},                          {0, nullptr}};
    for (const auto& k : cases) {
        C::cNetSyncParam* p = c.createNetSyncParam(k.kind, 2.0f);
        EXPECT_EQ(p ? static_cast<const KzDTI*>(p->getDTI()) : nullptr, k.made) << k.kind;
        if (p) {
            EXPECT_EQ(p->mID, static_cast<u32>(k.kind));
        }
    }
}

TEST_F(ActionCommandMediationTest, MessagesCarryTheirParameterAndMalformedOnesAreDropped) {
    C::cNetSyncParamZoneOBB box;
    box.mCoord.m[3][1] = 4.0f;
    box.mExtent = KzVector3(1.0f, 2.0f, 3.0f, 0.0f);
    box.mPlayerID = 1;
    Net::cMediateResultData result;
    result.mResult = 0;
    result.mMemberIndex = 1;
    result.mSerialID = 0x1234;
    result.mpParam = &box;
    const std::vector<u8> bytes = mediateBytes(&result);
    result.mpParam = nullptr;
    {
        std::unique_ptr<cRemoteCall> copy = mediateRead(bytes);
        ASSERT_NE(copy, nullptr);
        ASSERT_TRUE(copy->isKindOf(Net::cMediateResultData::DTI));
        auto* r = static_cast<Net::cMediateResultData*>(copy.get());
        ASSERT_TRUE(r->isWellFormed());
        EXPECT_EQ(r->mResult, 0);
        EXPECT_EQ(r->mMemberIndex, 1);
        EXPECT_EQ(r->mSerialID, 0x1234);
        ASSERT_TRUE(r->mpParam->isKindOf(C::cNetSyncParamZoneOBB::DTI));
        auto* b = static_cast<C::cNetSyncParamZoneOBB*>(r->mpParam);
        EXPECT_EQ(b->mPlayerID, 1);
        EXPECT_FLOAT_EQ(b->mCoord.m[3][1], 4.0f);
        EXPECT_FLOAT_EQ(b->mExtent.z, 3.0f);
    }
    // Every shortened body is read without harm and dropped whole.
    for (size_t n = 4; n < bytes.size(); ++n) {
        std::vector<u8> cut(bytes.begin(), bytes.begin() + static_cast<long>(n));
        std::unique_ptr<cRemoteCall> copy = mediateRead(cut);
        if (!copy) continue;
        EXPECT_FALSE(static_cast<Net::cParamMessage*>(copy.get())->isWellFormed()) << n;
        EXPECT_TRUE(world.mSystem.dispatch(copy.get(), 1));
    }
    // A body naming a class that is no net-sync parameter makes nothing.
    std::vector<u8> bad = mediateBytes(&result);  // header of a result without parameter
    const u32 id = cActionCommand::DTI.getID();
    for (int i = 0; i < 4; ++i) bad.push_back(static_cast<u8>(id >> (8 * i)));
    bad.resize(bad.size() + 64, 0);
    std::unique_ptr<cRemoteCall> copy = mediateRead(bad);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(static_cast<Net::cParamMessage*>(copy.get())->mpParam, nullptr);
    EXPECT_TRUE(world.mSystem.dispatch(copy.get(), 1));
    EXPECT_EQ(world.mSystem.getHeldNum(), 0u);
    EXPECT_TRUE(link.sent.empty());
}

TEST_F(ActionCommandMediationTest, TheDeciderHoldsForTheFirstAskerAndRefusesTheNext) {
    link.self = 0;
    Net::cMediateData ask;
    ask.mpParam = sphere(0.0f, 1.0f, 1);
    ask.mOwnsParam = true;
    deliver(ask, 1);
    EXPECT_EQ(world.mSystem.getHeldNum(), 1u);
    ASSERT_EQ(link.sent.size(), 1u);
    {
        std::unique_ptr<cRemoteCall> answer = mediateRead(link.sent[0].bytes);
        auto* r = static_cast<Net::cMediateResultData*>(answer.get());
        EXPECT_TRUE(link.sent[0].everyone);
        EXPECT_EQ(r->mResult, 1);
        EXPECT_EQ(r->mMemberIndex, 1);
        EXPECT_EQ(r->mSerialID, 0xFFFF);
    }
    Net::cMediateData other;
    other.mpParam = sphere(1.5f, 1.0f, 2);
    other.mOwnsParam = true;
    deliver(other, 2);
    EXPECT_EQ(world.mSystem.getHeldNum(), 1u);
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_EQ(static_cast<Net::cMediateResultData*>(mediateRead(link.sent[1].bytes).get())->mResult, 0);

    // Only the holder's unlock frees the thing.
    Net::cUnlockData unlock;
    unlock.mpParam = sphere(0.5f, 1.0f, 2);
    unlock.mOwnsParam = true;
    deliver(unlock, 2);
    EXPECT_EQ(world.mSystem.getHeldNum(), 1u);
    deliver(unlock, 1);
    EXPECT_EQ(world.mSystem.getHeldNum(), 0u);
}

TEST_F(ActionCommandMediationTest, TheRequesterWaitsForOneAnswer) {
    link.self = 1;
    cActionCommand c;
    ladderCommand(c);
    world.frame(0x1);
    EXPECT_EQ(c.mStatusType, C::STATUS_MEDIATE);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].member, 0);  // a zone asks the host
    for (int i = 0; i < 5; ++i) world.frame(0x1);
    EXPECT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(c.mStatusType, C::STATUS_MEDIATE);

    Net::cMediateResultData grant;
    grant.mResult = 1;
    grant.mMemberIndex = 1;
    grant.mpParam = sphere(5.0f, 1.0f, 1);
    grant.mOwnsParam = true;
    deliver(grant, 0);
    world.frame(0);
    EXPECT_EQ(c.mStatusType, C::STATUS_SUCCESS);
    EXPECT_EQ(world.mSystem.getHeldNum(), 1u);

    // The owner's completion releases the hold everywhere.
    c.releaseMediation();
    ASSERT_EQ(link.sent.size(), 2u);
    EXPECT_TRUE(link.sent[1].everyone);
    EXPECT_TRUE(mediateRead(link.sent[1].bytes)->isKindOf(Net::cUnlockData::DTI));
    EXPECT_EQ(world.mSystem.getHeldNum(), 0u);

    // A refusal sends the command back to idle.
    c.restart();
    world.frame(0);
    world.frame(0x1);
    EXPECT_EQ(c.mStatusType, C::STATUS_MEDIATE);
    grant.mResult = 0;
    deliver(grant, 0);
    world.frame(0);
    EXPECT_EQ(c.mStatusType, C::STATUS_IDLE);
}

TEST_F(ActionCommandMediationTest, AnAnswerAfterTheWaitIsReturnedWithAnUnlock) {
    link.self = 1;
    cActionCommand c;
    ladderCommand(c);
    world.frame(0x1);
    ASSERT_EQ(c.mStatusType, C::STATUS_MEDIATE);
    // Frames of 1/60 s without a main object: 2 s is 120 of them.
    for (int i = 0; i < 200 && c.mStatusType == C::STATUS_MEDIATE; ++i) world.frame(0);
    EXPECT_EQ(c.mStatusType, C::STATUS_IDLE);
    EXPECT_EQ(c.mMediateAbandoned, 1);
    const size_t before = link.sent.size();
    Net::cMediateResultData grant;
    grant.mResult = 1;
    grant.mMemberIndex = 1;
    grant.mpParam = sphere(5.0f, 1.0f, 1);
    grant.mOwnsParam = true;
    deliver(grant, 0);
    ASSERT_EQ(link.sent.size(), before + 1);
    EXPECT_TRUE(mediateRead(link.sent.back().bytes)->isKindOf(Net::cUnlockData::DTI));
    EXPECT_EQ(c.mMediateAbandoned, 0);
    EXPECT_EQ(c.mStatusType, C::STATUS_IDLE);
}

TEST_F(ActionCommandMediationTest, OutsideASessionTheParameterChangesNothing) {
    link.session = false;
    cActionCommand c;
    ladderCommand(c);
    world.frame(0x1);
    EXPECT_EQ(c.mStatusType, C::STATUS_SUCCESS);
    EXPECT_TRUE(link.sent.empty());
}

TEST(ActionCommandParams, RecordsRoundTripAndShortRecordsFail) {
    C::cParamStickRoll roll;
    roll.mFlag = 0x12;
    roll.mPriority = 0x205;
    roll.mLimitSec = 3.5f;
    roll.mRollType = 0x21;
    roll.mRollStartPos = 8;
    roll.mRequestRoll = 4;
    roll.mFastRoll = 0.5f;
    u8 buffer[64];
    u32 size = 0;
    {
        KzMemoryStream out(buffer, sizeof(buffer), KzMemoryStream::MODE_WRITE);
        EXPECT_TRUE(roll.write(&out));
        size = out.tell();
    }
    EXPECT_EQ(size, 28u);
    C::cParamStickRoll back;
    {
        KzMemoryStream in(buffer, size, KzMemoryStream::MODE_READ);
        ASSERT_TRUE(back.read(&in));
    }
    EXPECT_EQ(back.mFlag, 0x12u);
    EXPECT_EQ(back.mPriority, 0x205);
    EXPECT_FLOAT_EQ(back.mLimitSec, 3.5f);
    EXPECT_EQ(back.mRollType, 0x21);
    EXPECT_EQ(back.mRollStartPos, 8);
    EXPECT_EQ(back.mRequestRoll, 4);
    EXPECT_FLOAT_EQ(back.mFastRoll, 0.5f);
    C::cParamStickRoll shortRead;
    {
        KzMemoryStream in(buffer, size - 1, KzMemoryStream::MODE_READ);
        EXPECT_FALSE(shortRead.read(&in));
    }
    EXPECT_EQ(shortRead.mRollType, 16);  // defaults kept

    C::cParamTriggerButton context;
    context.mButton = 0x80008200u;
    {
        KzMemoryStream out(buffer, sizeof(buffer), KzMemoryStream::MODE_WRITE);
        context.write(&out);
        size = out.tell();
    }
    C::cParamTriggerButton contextBack;
    KzMemoryStream in(buffer, size, KzMemoryStream::MODE_READ);
    ASSERT_TRUE(contextBack.read(&in));
    EXPECT_EQ(contextBack.mButton, 0x80008200u);
    cActionCommand c;
    contextBack.mPriority = 0x202;
    contextBack.apply(&c);
    EXPECT_EQ(c.mInputType, C::INPUT_TRIGGER_BUTTON);
    EXPECT_EQ(c.mParam1.i, C::BUTTON_CONTEXT);
    EXPECT_EQ(c.mPriority, 0x202);
}

}  // namespace
}  // namespace ac_test
