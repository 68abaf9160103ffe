#include <gtest/gtest.h>

#include <map>

#include "engine/collision/rCollision.h"
#include "engine/collision/sCollision.h"
#include "engine/core/KzStream.h"
#include "engine/sound_unit/SoundUnitCommon.h"
#include "engine/sound_unit/rSoundAttributeSe.h"
#include "engine/sound_unit/rSoundMotionSe.h"
#include "engine/sound_unit/uSoundMotionSe.h"
#include "engine/unit/uCoord.h"
#include "tests/engine/sound_unit/SoundUnitFixture.h"
#include "tests/support/SbcWriter.h"

namespace {

// A model of the tests: joints 1 and 2 (2 mirrors 1), translations by joint
// number, sequence bits and values set by the test.
class FakeModelAccess : public cSoundModelAccess {
public:
    bool hasJoint(uCoord*, s32 joint) override { return joint == 1 || joint == 2; }
    KzMatrix getJointMatrix(uCoord*, s32 joint) override {
        KzMatrix m = KzMatrix::identity();
        m.m[3][0] = static_cast<f32>(joint) * 10.0f;
        return m;
    }
    s32 getMirrorJointNo(uCoord*, s32 joint) override { return joint == 1 ? 2 : -1; }
    bool isLayerMirrored(uCoord*, u32 layer) override { return mirrored[layer]; }
    u32 getSequenceBits(uCoord*, u32 layer, u32 track) override { return track == 2 ? bits[layer] : 0; }
    u16 getSequenceValue(uCoord*, u32 layer, u32 track, u32 bit) override {
        return track == 2 && layer < 8 ? values[layer][bit] : 0;
    }
    u32 bits[8] = {};
    u16 values[8][32] = {};
    bool mirrored[8] = {};
};

rSoundMotionSe::cSoundMotionSeData* motionEntry(s16 id, u32 reqType, s16 reqNo, s32 joint, bool attribute = false) {
    auto* e = new rSoundMotionSe::cSoundMotionSeData();
    e->mUniqueID = id;
    e->mReqType = reqType;
    e->mSeReqNo[0] = reqNo;
    e->mSeJointID = joint;
    e->mAttributeSeFlag = attribute;
    return e;
}

class SoundMotionSeTest : public soundunittest::SoundUnitTest {
protected:
    void SetUp() override {
        cSoundModelAccess::install(&models);
        model.setState(cUnit::STATE_ACTIVE);
        unit->setTargetModel(&model);
        unit->setTable(table);
        unit->setMotionSe(bank, 0);
        unit->setStreamBank(streamBank);
        table->addData(motionEntry(5, 0, 40, 1));
        table->addData(motionEntry(6, 8, 41, 1));
        table->addData(motionEntry(7, 9, 42, 1));
        for (u32 bit = 0; bit < 32; ++bit) models.values[0][bit] = 5;
    }
    void TearDown() override {
        unit.reset();
        cSoundModelAccess::install(nullptr);
        table->release();
        bank->release();
        streamBank->release();
        SoundUnitTest::TearDown();
    }
    // One frame with these bits on layer 0; answers the SE and stream plays.
    std::pair<size_t, size_t> frame(u32 bits) {
        clearQueues();
        models.bits[0] = bits;
        unit->move();
        return {plays(false).size(), plays(true).size()};
    }
    FakeModelAccess models;
    uCoord model;
    rSoundMotionSe* table = new rSoundMotionSe();
    rSoundRequest* bank = new rSoundRequest();
    rSoundStreamRequest* streamBank = new rSoundStreamRequest();
    std::unique_ptr<uSoundMotionSe> unit = std::make_unique<uSoundMotionSe>();
};

using MotionPlays = std::pair<size_t, size_t>;

TEST_F(SoundMotionSeTest, RisingBitsPlayOnceAtTheirJoint) {
    EXPECT_EQ(frame(1u << 3), MotionPlays(1, 0));
    const std::vector<sSound::Request> p = plays(false);
    EXPECT_EQ(p[0].requestNo, 40);
    EXPECT_EQ(p[0].owner, reinterpret_cast<intptr_t>(&model));
    EXPECT_EQ(p[0].params.unit, &model);
    EXPECT_EQ(p[0].params.w[4].i, 1);  // attached to joint 1
    EXPECT_EQ(frame(1u << 3), MotionPlays(0, 0));  // held: no rise
    EXPECT_EQ(frame(0), MotionPlays(0, 0));
    EXPECT_EQ(frame(1u << 3), MotionPlays(1, 0));
    models.mirrored[0] = true;
    frame(0);
    frame(1u << 3);
    EXPECT_EQ(plays(false)[0].params.w[4].i, 2);  // the mirror joint
}

TEST_F(SoundMotionSeTest, WindowPageAndBankKinds) {
    struct Case {
        const char* name;
        u8 start, num, page;
        u32 bits;
        s16 id;
        MotionPlays plays;
    };
    const Case cases[] = {
        {"start 0 with 1 bit checks nothing", 0, 1, 2, 1u << 0, 5, {0, 0}},
        {"start 4 with 40: bit 3 is outside", 4, 40, 2, 1u << 3, 5, {0, 0}},
        {"start 4 with 40: bit 31 is inside", 4, 40, 2, 1u << 31, 5, {1, 0}},
        {"a page past the four tracks reads no bits", 0, 32, 4, 1u << 5, 5, {0, 0}},
        {"ReqType 8 plays from the stream bank", 0, 32, 2, 1u << 5, 6, {0, 1}},
        {"ReqType 9 plays nothing", 0, 32, 2, 1u << 5, 7, {0, 0}},
        {"an id without entry plays nothing", 0, 32, 2, 1u << 5, 99, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unit->setMotSeSeqStartIndex(c.start);
        unit->setMotSeSeqNum(c.num);
        unit->setMotSeSeqPageNo(c.page);
        for (u32 bit = 0; bit < 32; ++bit) models.values[0][bit] = static_cast<u16>(c.id);
        frame(0);
        EXPECT_EQ(frame(c.bits), c.plays);
    }
    EXPECT_EQ(unit->getMotSeSeqNum(), 32);  // 40 was cut to 32
}

TEST_F(SoundMotionSeTest, AttributeEntriesPickTheirRequestBySurface) {
    auto* attributes = new rSoundAttributeSe();
    ASSERT_TRUE(attributes->resize(2));
    attributes->getItem(0)->mSeReqID[0] = 70;
    attributes->getItem(1)->mUseFindIntersect = true;
    unit->setAttributeSe(attributes);
    unit->setAttributeReq(0, bank);
    table->addData(motionEntry(8, 0, 0, 1, true));
    table->addData(motionEntry(9, 0, 1, 1, true));
    for (u32 bit = 0; bit < 32; ++bit) models.values[0][bit] = 8;
    frame(0);
    EXPECT_EQ(frame(1u << 2), MotionPlays(1, 0));
    EXPECT_EQ(plays(false)[0].requestNo, 70);
    // A ray that finds no ground plays nothing: no collision system, then
    // one without ground under the joint.
    attributes->getItem(1)->mSeReqID[0] = 71;
    for (u32 bit = 0; bit < 32; ++bit) models.values[0][bit] = 9;
    frame(0);
    EXPECT_EQ(frame(1u << 2), MotionPlays(0, 0));
    {
        sCollision collision;
        frame(0);
        EXPECT_EQ(frame(1u << 2), MotionPlays(0, 0));
        // Ground at y = 0 under joint 1 (x = 10): the ray from 10 above to 10
        // below finds it.
        const std::vector<std::vector<testsupport::SbcTri>> parts{
            {testsupport::SbcTri{{{0, 0, -10}, {0, 0, 10}, {20, 0, -10}}, 0},
             testsupport::SbcTri{{{20, 0, -10}, {0, 0, 10}, {20, 0, 10}}, 0}}};
        auto bytes = testsupport::makeSbc(parts);
        auto* mesh = new rCollision;
        KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
        ASSERT_TRUE(mesh->load(&stream));
        collision.registSbc(mesh, 1, 0, true, false);
        frame(0);
        EXPECT_EQ(frame(1u << 2), MotionPlays(1, 0));
        EXPECT_EQ(plays(false)[0].requestNo, 71);
        collision.clearAll();
        mesh->release();
    }
    attributes->release();
}

TEST(SoundMotionTables, IdIndexAndAttributeLookUps) {
    auto* table = new rSoundMotionSe();
    table->addData(motionEntry(3, 0, 1, -1));
    table->addData(motionEntry(3, 0, 2, -1));  // the later entry wins
    ASSERT_NE(table->findData(3), nullptr);
    EXPECT_EQ(table->findData(3)->mSeReqNo[0], 2);
    EXPECT_EQ(table->findData(4), nullptr);
    EXPECT_EQ(table->findData(0xFFFF), nullptr);
    table->addData(motionEntry(-2, 0, 1, -1));  // a negative id: nothing is found
    EXPECT_EQ(table->findData(3), nullptr);

    // Round trip through the object file.
    auto* plain = new rSoundMotionSe();
    plain->addData(motionEntry(12, 8, 5, 4));
    std::vector<u8> bytes(1 << 16);
    KzMemoryStream out(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_WRITE);
    ASSERT_TRUE(plain->save(&out));
    KzMemoryStream in(bytes.data(), static_cast<u32>(out.tell()), KzMemoryStream::MODE_READ);
    auto* loaded = new rSoundMotionSe();
    ASSERT_TRUE(loaded->load(&in));
    ASSERT_NE(loaded->findData(12), nullptr);
    EXPECT_EQ(loaded->findData(12)->mReqType, 8u);
    EXPECT_EQ(loaded->findData(12)->mSeJointID, 4);

    auto* attributes = new rSoundAttributeSe();
    ASSERT_TRUE(attributes->resize(1));
    for (u32 i = 0; i < 16; ++i) attributes->getItem(0)->mSeReqID[i] = 100 + i;
    EXPECT_EQ(attributes->getReqId(0, 5), 105u);
    EXPECT_EQ(attributes->getReqId(0, 16), 100u);
    EXPECT_EQ(attributes->getReqId(0, -1), 100u);
    EXPECT_EQ(attributes->getReqId(1, 5), 0u);
    EXPECT_EQ(attributes->getItem(1), nullptr);
    attributes->getItem(0)->mUseFindIntersect = true;
    attributes->getItem(0)->mReqType = 3;
    std::vector<u8> aser(1 << 16);
    KzMemoryStream aserOut(aser.data(), static_cast<u32>(aser.size()), KzMemoryStream::MODE_WRITE);
    ASSERT_TRUE(attributes->save(&aserOut));
    KzMemoryStream aserIn(aser.data(), static_cast<u32>(aserOut.tell()), KzMemoryStream::MODE_READ);
    auto* reread = new rSoundAttributeSe();
    ASSERT_TRUE(reread->load(&aserIn));
    ASSERT_NE(reread->getItem(0), nullptr);
    EXPECT_TRUE(reread->isUseFindIntersect(0));
    EXPECT_EQ(reread->getItem(0)->mReqType, 3u);
    EXPECT_EQ(reread->getReqId(0, 15), 115u);
    reread->release();
    // A count written past the entries reaches none of them.
    attributes->mAttributeSeDataNum = 1000;
    EXPECT_EQ(attributes->getItem(500), nullptr);
    EXPECT_TRUE(attributes->resize(-3));
    EXPECT_EQ(attributes->mAttributeSeDataNum, 0);
    EXPECT_EQ(attributes->getItem(0), nullptr);
    table->release();
    plain->release();
    loaded->release();
    attributes->release();
}

}  // namespace
