#include <gtest/gtest.h>

#include "engine/sound_unit/rSoundSequenceSe.h"
#include "engine/sound_unit/uSoundGenerator.h"
#include "engine/sound_unit/uSoundSequenceSe.h"
#include "tests/engine/sound_unit/SoundUnitFixture.h"

namespace {

using soundunittest::SoundZoneBuilder;
using soundunittest::box;
using soundunittest::v3;
using GeneratorInfo = cSoundGeneratorLayoutInfo;

cSoundGeneratorLayoutInfo* generatorInfo() {
    auto* info = new cSoundGeneratorLayoutInfo();
    for (u32 k = 0; k < GeneratorInfo::KIND_NUM; ++k) info->mContentsIndex[k] = static_cast<s32>(k);
    return info;
}

std::vector<cZoneContents*> generatorContents(f32 stopDist) {
    auto* base = new nSoundGenerator::cBaseContents();
    base->mStopDist = stopDist;
    return {base, new nSoundGenerator::cSeContents(), new nSoundGenerator::cStreamContents(),
            new nSoundGenerator::cSeqSeContents()};
}

class SoundGeneratorTest : public soundunittest::SoundUnitTest {
protected:
    uSoundGenerator* make(SoundZoneBuilder& b) {
        resource = b.load();
        EXPECT_NE(resource, nullptr);
        unit = std::make_unique<uSoundGenerator>();
        unit->setZone(resource);
        EXPECT_NE(unit->getZoneLayout(), nullptr);
        return unit.get();
    }
    nSoundGenerator::cSeContents* se(u32 element) {
        return static_cast<nSoundGenerator::cSeContents*>(
            unit->getContentsOfKind(unit->getZoneLayout()->getElement(element), GeneratorInfo::KIND_SE));
    }
    void step(const KzVector3& pos) {
        clearQueues();
        unit->setListenerPosition(pos);
        unit->move();
    }
    void TearDown() override {
        unit.reset();
        if (resource != nullptr) resource->release();
        bank->release();
        other->release();
        SoundUnitTest::TearDown();
    }
    rSoundRequest* bank = new rSoundRequest();
    rSoundRequest* other = new rSoundRequest();
    rZone* resource = nullptr;
    std::unique_ptr<uSoundGenerator> unit;
};

void expectAt(const sSound::Request& r, const KzVector3& p) {
    EXPECT_FLOAT_EQ(r.params.w[0].f, p.x);
    EXPECT_FLOAT_EQ(r.params.w[1].f, p.y);
    EXPECT_FLOAT_EQ(r.params.w[2].f, p.z);
}

TEST_F(SoundGeneratorTest, SoundSitsAtTheListenerOrTheNearestPointWithinItsStopDistance) {
    SoundZoneBuilder b;
    const u32 g = b.addGroup(-1);
    const u32 e = b.addElement(g, box(v3(0, 0, 0), v3(10, 10, 10)), generatorContents(10.0f), generatorInfo());
    uSoundGenerator* gen = make(b);
    se(e)->setRequest(bank);
    se(e)->mSeRequestNo = 3;
    const intptr_t owner = reinterpret_cast<intptr_t>(gen->getZoneLayout()->getElement(e));

    step(v3(5, 5, 5));  // inside: at the listener
    std::vector<sSound::Request> p = plays(false, bank);
    ASSERT_EQ(p.size(), 1u);
    expectAt(p[0], v3(5, 5, 5));
    EXPECT_EQ(p[0].requestNo, 3);
    EXPECT_EQ(p[0].owner, owner);
    EXPECT_EQ(p[0].callback, &uSoundGenerator::occlusionCallback);
    EXPECT_EQ(p[0].user, gen->getRegistryId());

    step(v3(15, 5, 5));  // outside, 5 away: the voice moves to the nearest point
    EXPECT_TRUE(plays(false).empty());
    std::vector<sSound::Request> moves = commands(false, sSound::CMD_PARAM, 0);
    ASSERT_EQ(moves.size(), 1u);
    expectAt(moves[0], v3(10, 5, 5));
    EXPECT_TRUE(moves[0].links);

    step(v3(25, 5, 5));  // 15 away: stopped with its release
    EXPECT_EQ(commands(false, sSound::CMD_STOP, 1).size(), 1u);
    step(v3(26, 5, 5));  // stays stopped
    EXPECT_TRUE(queued(false).empty());
    step(v3(18, 5, 5));  // back within 10: started again
    p = plays(false, bank);
    ASSERT_EQ(p.size(), 1u);
    expectAt(p[0], v3(10, 5, 5));
}

TEST_F(SoundGeneratorTest, RegionKeepsItsVoiceAcrossElementsAndSwitchesOnAnotherSe) {
    SoundZoneBuilder b;
    const u32 g = b.addGroup(1);
    const u32 a = b.addElement(g, box(v3(0, 0, 0), v3(10, 10, 10)), generatorContents(0.0f), generatorInfo());
    const u32 c = b.addElement(g, box(v3(20, 0, 0), v3(30, 10, 10)), generatorContents(0.0f), generatorInfo());
    const u32 d = b.addElement(g, box(v3(40, 0, 0), v3(50, 10, 10)), generatorContents(0.0f), generatorInfo());
    b.addGroup(-1);  // the last group, empty: no requests
    uSoundGenerator* gen = make(b);
    se(a)->setRequest(bank);
    se(c)->setRequest(bank);
    se(d)->setRequest(other);
    const intptr_t owner = reinterpret_cast<intptr_t>(gen->getZoneLayout()->getGroupManager(0));

    step(v3(-100, 5, 5));  // far away: no stop distance, plays at A's nearest point
    std::vector<sSound::Request> p = plays(false, bank);
    ASSERT_EQ(p.size(), 1u);
    expectAt(p[0], v3(0, 5, 5));
    EXPECT_EQ(p[0].owner, owner);
    step(v3(25, 5, 5));  // into C, same SE: moved, not restarted
    EXPECT_TRUE(plays(false).empty());
    ASSERT_EQ(commands(false, sSound::CMD_PARAM, 0).size(), 1u);
    step(v3(45, 5, 5));  // into D, another SE: release the first, start the second
    EXPECT_EQ(commands(false, sSound::CMD_STOP, 1).size(), 1u);
    EXPECT_EQ(plays(false, other).size(), 1u);

    clearQueues();
    gen->stopAll();
    const std::vector<sSound::Request> stops = commands(false, sSound::CMD_STOP, 1);
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0].resource, other);
}

TEST_F(SoundGeneratorTest, SequencesPlayAtThePointAndFollowIt) {
    auto* sequence = new rSoundSequenceSe();
    sequence->setSeResource(bank);
    sequence->addSequence(2)->addCommand(5, 100.0f);
    SoundZoneBuilder b;
    const u32 g = b.addGroup(-1);
    const u32 e = b.addElement(g, box(v3(0, 0, 0), v3(10, 10, 10)), generatorContents(30.0f), generatorInfo());
    uSoundGenerator* gen = make(b);
    static_cast<nSoundGenerator::cSeqSeContents*>(
        gen->getContentsOfKind(gen->getZoneLayout()->getElement(e), GeneratorInfo::KIND_SEQ_SE))
        ->setSequence(sequence);

    step(v3(15, 5, 5));
    auto* group = static_cast<uSoundGenerator::cGeneratorGroupManager*>(gen->getZoneLayout()->getGroupManager(0));
    uSoundSequenceSe* seq = group->getPlayInfo(0)->getSequenceUnit();
    ASSERT_NE(seq, nullptr);
    EXPECT_EQ(seq->mRequestMode, uSoundSequenceSe::MODE_CALL_POS);
    EXPECT_EQ(seq->mSeqState, uSoundSequenceSe::STATE_PLAY);
    EXPECT_TRUE(seq->mFollowPosition);
    EXPECT_FLOAT_EQ(seq->mCallPos.x, 10.0f);
    step(v3(5, 5, 5));
    EXPECT_FLOAT_EQ(seq->mCallPos.x, 5.0f);
    step(v3(50, 5, 5));  // 40 away: stopped
    EXPECT_EQ(seq->mSeqState, uSoundSequenceSe::STATE_STOP);
    EXPECT_EQ(group->getPlayInfo(0)->mLayoutUniqueId, -1);
    sequence->release();
}

// The index within its group comes from the file: an element whose index
// names no play information entry is skipped.
TEST_F(SoundGeneratorTest, ElementPastThePlayInformationIsSkipped) {
    SoundZoneBuilder b;
    const u32 g = b.addGroup(-1);
    const u32 e = b.addElement(g, box(v3(0, 0, 0), v3(10, 10, 10)), generatorContents(0.0f), generatorInfo());
    b.desc.elements[e].indexInGroup = 99;
    make(b);
    se(e)->setRequest(bank);
    step(v3(5, 5, 5));
    EXPECT_TRUE(queued(false).empty());
}

}  // namespace
