#include "prog/game/chara/cCharaSyncData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/core/KzStream.h"
#include "prog/game/chara/cHitInfoPool.h"
#include "prog/system/utility/float16.h"
#include "tests/prog/game/chara/CharaFixture.h"

namespace chara_test {
namespace {

using PositionMsg = uCharaBase::cNetSyncData::cPositionSyncData;
using DamageMsg = uCharaBase::cNetSyncData::cDamageSyncData;

std::vector<u8> syncWrite(const cRemoteCall& m) {
    std::vector<u8> bytes(4096);
    KzMemoryStream out(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_WRITE);
    EXPECT_TRUE(cRemoteCall::writeMessage(&out, &m));
    bytes.resize(out.tell());
    return bytes;
}

cRemoteCall* syncRead(std::vector<u8>& bytes) {
    KzMemoryStream in(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    return cRemoteCall::readMessage(&in);
}

f32 syncF(const u8* at) {
    f32 v;
    std::memcpy(&v, at, 4);
    return v;
}

TEST(CharaSyncTest, PositionMessageKeepsItsFortyByteImage) {
    PositionMsg m;
    m.mPos = KzVector3{1.5f, -2.0f, 300.0f, 0.0f};
    m.mAngleY = packFloat16(3.14159274f);
    m.mAngleX = packFloat16(-2.5f);
    std::vector<u8> bytes = syncWrite(m);
    ASSERT_EQ(bytes.size(), 4u + PositionMsg::BODY_SIZE);
    const u32 id = PositionMsg::DTI.getID();
    EXPECT_EQ(bytes[0], id >> 24);
    EXPECT_EQ(bytes[3], id & 0xFF);
    const u8* body = bytes.data() + 4;
    for (u32 i = 0; i < 8; ++i) EXPECT_EQ(body[i], 0) << i;
    EXPECT_FLOAT_EQ(syncF(body + 8), 1.5f);
    EXPECT_FLOAT_EQ(syncF(body + 12), -2.0f);
    EXPECT_FLOAT_EQ(syncF(body + 16), 300.0f);
    EXPECT_EQ(body[24] | body[25] << 8, 0x9220);
    EXPECT_EQ(body[26] | body[27] << 8, 0x4021);
    for (u32 i = 28; i < 40; ++i) EXPECT_EQ(body[i], 0) << i;
    cRemoteCall* back = syncRead(bytes);
    ASSERT_NE(back, nullptr);
    ASSERT_TRUE(back->isKindOf(PositionMsg::DTI));
    auto* p = static_cast<PositionMsg*>(back);
    EXPECT_TRUE(p->isWellFormed());
    EXPECT_FLOAT_EQ(p->mPos.z, 300.0f);
    EXPECT_EQ(p->mAngleY, 0x9220);
    delete back;
    // A body cut short is malformed.
    bytes.resize(30);
    back = syncRead(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(static_cast<PositionMsg*>(back)->isWellFormed());
    delete back;
}

TEST(CharaSyncTest, DamageMessageRoundTripsAndRefusesACountPastItsBody) {
    DamageMsg m;
    m.mPos = KzVector3{1.0f, 2.0f, 3.0f, 0.0f};
    m.mDir = KzVector3{0.0f, 0.0f, 1.0f, 0.0f};
    m.mAttackerSerial = 7;
    m.mDamage = 12.5f;
    m.mFlags = 0x2000000;
    m.mValues[4] = 4.0f;
    m.mValue6 = 99;
    m.mHitKind = 6;
    m.mPartnerRate = 0.55f;
    m.mPosNum = 2;
    m.mPositions = {KzVector3{5.0f, 0.0f, 0.0f, 0.0f}, KzVector3{6.0f, 0.0f, 0.0f, 0.0f}};
    std::vector<u8> bytes = syncWrite(m);
    ASSERT_EQ(bytes.size(), 4u + DamageMsg::FIXED_SIZE + 24u);
    cRemoteCall* back = syncRead(bytes);
    ASSERT_NE(back, nullptr);
    auto* d = static_cast<DamageMsg*>(back);
    EXPECT_TRUE(d->isWellFormed());
    EXPECT_EQ(d->mAttackerSerial, 7);
    EXPECT_EQ(d->mOwnerSerial, 0xFFFF);
    EXPECT_EQ(d->mAttackKey, 255);
    EXPECT_FLOAT_EQ(d->mDamage, 12.5f);
    EXPECT_EQ(d->mFlags, 0x2000000u);
    EXPECT_FLOAT_EQ(d->mValues[4], 4.0f);
    EXPECT_EQ(d->mValue6, 99u);
    EXPECT_EQ(d->mHitKind, 6);
    EXPECT_FLOAT_EQ(d->mPartnerRate, 0.55f);
    ASSERT_EQ(d->mPositions.size(), 2u);
    EXPECT_FLOAT_EQ(d->mPositions[1].x, 6.0f);
    delete back;
    // One position byte short: refused whole.
    bytes.pop_back();
    back = syncRead(bytes);
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(static_cast<DamageMsg*>(back)->isWellFormed());
    EXPECT_TRUE(static_cast<DamageMsg*>(back)->mPositions.empty());
    delete back;
}

class DamageReceiveTest : public ::testing::Test {
protected:
    void SetUp() override {
        victim.setMaxVitality(1000.0f);
        victim.setVitality(1000.0f);
        victim.getHitInfoPool()->allocate(10);
        victim.mSerialID = 3;
        victim.flag |= uCharaBase::FLAG_NET_SYNC;
        victim.setup();
        attacker.mSerialID = 9;
    }
    CharaWorld world;
    tEnemy victim;
    tPlayer attacker;
};

TEST_F(DamageReceiveTest, AGroupedMessageAppliesEachHitWithItsShare) {
    DamageMsg m;
    m.mAttackerSerial = 9;
    m.mOwnerSerial = 9;
    m.mDamage = 40.0f;
    m.mValues[0] = 8.0f;
    m.mValues[2] = 8.0f;  // not a summed value
    m.mMoreValue = 4.0f;
    m.mPosNum = 3;
    for (u32 i = 0; i < 3; ++i) m.mPositions.push_back(KzVector3{static_cast<f32>(i + 1), 0.0f, 0.0f, 0.0f});
    ASSERT_TRUE(victim.getProcedure()->receive(&m, 0));
    EXPECT_FLOAT_EQ(victim.getVitality(), 960.0f);
    cHitInfoPool* pool = victim.getHitInfoPool();
    ASSERT_EQ(pool->getCount(), 4);
    for (s32 i = 0; i < 4; ++i) {
        const cFightHitInfo* h = pool->at(i);
        EXPECT_FLOAT_EQ(h->getDamage(), 10.0f);
        EXPECT_FLOAT_EQ(h->mValues[0], 2.0f);
        EXPECT_FLOAT_EQ(h->mValues[2], 8.0f);
        EXPECT_FLOAT_EQ(h->mMoreValue, 1.0f);
        EXPECT_FLOAT_EQ(h->mPos.x, static_cast<f32>(i));
        EXPECT_EQ(h->mpAttacker, &attacker);
    }
    // An unknown serial leaves the attacker empty; the hit still lands.
    pool->clear();
    DamageMsg lone;
    lone.mAttackerSerial = 44;
    lone.mDamage = 5.0f;
    victim.getProcedure()->receive(&lone, 0);
    EXPECT_EQ(pool->at(0)->mpAttacker, nullptr);
    EXPECT_FLOAT_EQ(victim.getVitality(), 955.0f);
}

TEST_F(DamageReceiveTest, NonFiniteNumbersAreDropped) {
    const f32 nan = std::numeric_limits<f32>::quiet_NaN();
    const f32 inf = std::numeric_limits<f32>::infinity();
    for (int field = 0; field < 5; ++field) {
        DamageMsg m;
        m.mDamage = 10.0f;
        switch (field) {
            case 0: m.mDamage = nan; break;
            case 1: m.mPos.y = inf; break;
            case 2: m.mValues[1] = nan; break;
            case 3: m.mMoreValue = -inf; break;
            case 4:
                m.mPosNum = 1;
                m.mPositions.push_back(KzVector3{nan, 0.0f, 0.0f, 0.0f});
                break;
        }
        victim.getProcedure()->receive(&m, 0);
        EXPECT_FLOAT_EQ(victim.getVitality(), 1000.0f) << field;
        EXPECT_EQ(victim.getHitInfoPool()->getCount(), 0) << field;
    }
}

TEST_F(DamageReceiveTest, PositionReceiverTakesOnlyWellFormedSamples) {
    tPositionTaker object;
    object.mSerialID = 5;
    object.flag |= uCharaBase::FLAG_NET_SYNC | uCharaBase::FLAG_NO_THINK;
    object.setup();
    ASSERT_NE(object.getProcedure(), nullptr);
    PositionMsg m;
    m.mPos = KzVector3{10.0f, 20.0f, 30.0f, 0.0f};
    m.mAngleY = packFloat16(1.0f);
    object.getProcedure()->receive(&m, 0);
    EXPECT_FLOAT_EQ(object.mPos.z, 30.0f);
    EXPECT_NEAR(object.getAngle().y, 1.0f, 1e-5f);
    PositionMsg bad;
    bad.mPos = KzVector3{std::numeric_limits<f32>::quiet_NaN(), 0.0f, 0.0f, 0.0f};
    object.getProcedure()->receive(&bad, 0);
    EXPECT_FLOAT_EQ(object.mPos.x, 10.0f);
    PositionMsg infiniteAngle;
    infiniteAngle.mAngleX = 0x003E;  // +infinity
    object.getProcedure()->receive(&infiniteAngle, 0);
    EXPECT_FLOAT_EQ(object.mPos.x, 10.0f);
}

TEST_F(DamageReceiveTest, WithoutASessionNothingIsSent) {
    cFightHitInfo h;
    h.setDamage(1.0f);
    victim.onHit(&h);
    EXPECT_FALSE(victim.sendPositionSyncData());
    victim.sendDamageSync();  // inert: no session
    world.mCharas.sendDamageSyncAll();
    EXPECT_EQ(victim.getHitInfoPool()->getCount(), 1);
}

}  // namespace
}  // namespace chara_test
