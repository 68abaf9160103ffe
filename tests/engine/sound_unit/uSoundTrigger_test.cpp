#include <gtest/gtest.h>

#include "engine/sound_unit/rSoundSequenceSe.h"
#include "engine/sound_unit/uSoundSequenceSe.h"
#include "engine/sound_unit/uSoundTrigger.h"
#include "tests/engine/sound_unit/SoundUnitFixture.h"

namespace {

using soundunittest::SoundZoneBuilder;
using soundunittest::box;
using soundunittest::squarePanel;
using soundunittest::v3;
using TriggerInfo = cSoundTriggerLayoutInfo;

// Base at list index 0, Se at 1, then Play SeqSe and Stop SeqSe at 2 and 3
// when asked for.
cSoundTriggerLayoutInfo* triggerInfo(bool sequences = false) {
    auto* info = new cSoundTriggerLayoutInfo();
    info->mContentsIndex[TriggerInfo::KIND_BASE] = 0;
    info->mContentsIndex[TriggerInfo::KIND_SE] = 1;
    if (sequences) {
        info->mContentsIndex[TriggerInfo::KIND_PLAY_SEQ] = 2;
        info->mContentsIndex[TriggerInfo::KIND_STOP_SEQ] = 3;
    }
    return info;
}

std::vector<cZoneContents*> triggerContents(u32 option, bool sequences = false, s16 stopA = -1) {
    auto* base = new nSoundTrigger::cBaseContents();
    base->mOption = option;
    std::vector<cZoneContents*> list{base, new nSoundTrigger::cSeContents()};
    if (sequences) {
        list.push_back(new nSoundTrigger::cPlaySeqSeContents());
        auto* stop = new nSoundTrigger::cStopSeqSeContents();
        stop->mStopGroupID[0][0] = stopA;
        list.push_back(stop);
    }
    return list;
}

class SoundTriggerTest : public soundunittest::SoundUnitTest {
protected:
    // Loads the zone, gives every element's Se contents the two banks (A
    // request 1, B request 2) and runs the unit's first init.
    uSoundTrigger* make(SoundZoneBuilder& b) {
        resource = b.load();
        EXPECT_NE(resource, nullptr);
        unit = std::make_unique<uSoundTrigger>();
        unit->setZone(resource);
        cZoneLayout* layout = unit->getZoneLayout();
        EXPECT_NE(layout, nullptr);
        for (u32 i = 0; layout != nullptr && i < layout->getElementNum(); ++i) {
            auto* se = static_cast<nSoundTrigger::cSeContents*>(
                unit->getContentsOfKind(layout->getElement(i), TriggerInfo::KIND_SE));
            if (se == nullptr) continue;
            se->mRequest.set(0, bankA);
            se->mRequest.set(1, bankB);
            se->mRequestNo[0] = 1;
            se->mRequestNo[1] = 2;
        }
        unit->init();
        return unit.get();
    }
    // Moves the listener and runs one frame; answers the sides fired (A, B).
    std::pair<size_t, size_t> step(const KzVector3& pos) {
        clearQueues();
        unit->setListenerPosition(pos);
        unit->move();
        return {plays(false, bankA).size(), plays(false, bankB).size()};
    }
    void TearDown() override {
        unit.reset();
        if (resource != nullptr) resource->release();
        bankA->release();
        bankB->release();
        SoundUnitTest::TearDown();
    }
    rSoundRequest* bankA = new rSoundRequest();
    rSoundRequest* bankB = new rSoundRequest();
    rZone* resource = nullptr;
    std::unique_ptr<uSoundTrigger> unit;
};

using Sides = std::pair<size_t, size_t>;

TEST_F(SoundTriggerTest, EnteringFiresAOnceAndLeavingBOnce) {
    SoundZoneBuilder b;
    const u32 g = b.addGroup(-1);
    const u32 e = b.addElement(g, box(v3(0, 0, 0), v3(10, 10, 10)), triggerContents(0), triggerInfo());
    uSoundTrigger* t = make(b);
    const auto* info = static_cast<const cSoundLayoutInfo*>(t->getZoneLayout()->getElement(e)->mpExtendObj);
    EXPECT_EQ(step(v3(-5, 5, 5)), Sides(0, 0));
    EXPECT_EQ(step(v3(5, 5, 5)), Sides(1, 0));
    const std::vector<sSound::Request> p = plays(false, bankA);
    EXPECT_EQ(p[0].requestNo, 1);
    EXPECT_EQ(p[0].owner, reinterpret_cast<intptr_t>(t));
    EXPECT_EQ(step(v3(6, 5, 5)), Sides(0, 0));
    EXPECT_EQ(step(v3(20, 5, 5)), Sides(0, 1));
    // Hit then not: bit 1 set and bit 0 clear in that frame, nothing after.
    EXPECT_EQ(info->mZoneHit, cSoundLayoutInfo::HIT_BEFORE);
    EXPECT_EQ(step(v3(21, 5, 5)), Sides(0, 0));
    EXPECT_EQ(info->mZoneHit, 0u);
}

TEST_F(SoundTriggerTest, PanelsFireTheSideTheyAreCrossedFrom) {
    SoundZoneBuilder b;
    const u32 g = b.addGroup(-1);
    b.addElement(g, squarePanel(0.0f, 50.0f), triggerContents(0), triggerInfo());
    make(b);
    step(v3(0, 0, 10));
    EXPECT_EQ(step(v3(0, 0, 10)), Sides(0, 0));   // standing still
    EXPECT_EQ(step(v3(0, 0, -10)), Sides(1, 0));  // along the normal (-z): A
    EXPECT_EQ(step(v3(0, 0, 10)), Sides(0, 1));   // against it: B
    EXPECT_EQ(step(v3(300, 0, -10)), Sides(0, 0));  // crosses its plane beside it
}

TEST_F(SoundTriggerTest, GroupActsAsOneRegionAndOneShotSwitchesItOff) {
    SoundZoneBuilder b;
    const u32 g = b.addGroup(5);
    b.addElement(g, box(v3(0, 0, 0), v3(10, 10, 10)), triggerContents(nSoundTrigger::cBaseContents::OPTION_ONE_SHOT),
                 triggerInfo());
    b.addElement(g, box(v3(5, 0, 0), v3(20, 10, 10)), triggerContents(nSoundTrigger::cBaseContents::OPTION_ONE_SHOT),
                 triggerInfo());
    uSoundTrigger* t = make(b);
    auto* group = static_cast<uSoundTrigger::cTriggerGroupManager*>(t->getZoneLayout()->getGroupManager(0));
    EXPECT_EQ(step(v3(-5, 5, 5)), Sides(0, 0));
    EXPECT_EQ(step(v3(2, 5, 5)), Sides(1, 0));
    EXPECT_EQ(step(v3(7, 5, 5)), Sides(0, 0));   // into the overlap
    EXPECT_EQ(step(v3(15, 5, 5)), Sides(0, 0));  // into the second alone
    EXPECT_EQ(group->mHitCount, 1u);
    EXPECT_EQ(step(v3(30, 5, 5)), Sides(0, 1));  // out of the whole group
    EXPECT_FALSE(group->mFlgEnable);
    EXPECT_EQ(step(v3(15, 5, 5)), Sides(0, 0));  // switched off
}

TEST_F(SoundTriggerTest, SequencesPlayWithoutPositionAndStopAllStopsEveryOne) {
    auto* sequence = new rSoundSequenceSe();
    sequence->setSeResource(bankA);
    sequence->addSequence(4)->addCommand(1, 1000.0f);
    SoundZoneBuilder b;
    const u32 g = b.addGroup(-1);
    const u32 player = b.addElement(g, box(v3(0, 0, 0), v3(10, 10, 10)), triggerContents(0, true), triggerInfo(true));
    b.addElement(g, box(v3(100, 0, 0), v3(110, 10, 10)), triggerContents(0, true, -2), triggerInfo(true));
    uSoundTrigger* t = make(b);
    cZoneLayout* layout = t->getZoneLayout();
    static_cast<nSoundTrigger::cPlaySeqSeContents*>(t->getContentsOfKind(layout->getElement(player), TriggerInfo::KIND_PLAY_SEQ))
        ->mSequence.set(0, sequence);
    t->init();  // the side bits now count the sequence

    step(v3(-5, 5, 5));
    step(v3(5, 5, 5));
    auto* info = static_cast<cSoundTriggerLayoutInfo*>(layout->getElement(player)->mpExtendObj);
    uSoundSequenceSe* unitA = info->getSequenceUnit(0);
    ASSERT_NE(unitA, nullptr);
    EXPECT_EQ(unitA->getMoveLine(), 0u);
    EXPECT_EQ(unitA->mSeqState, uSoundSequenceSe::STATE_PLAY);
    unitA->move();
    const std::vector<sSound::Request> p = plays(false, bankA);
    ASSERT_FALSE(p.empty());
    EXPECT_EQ(p.back().requestNo, 4);
    EXPECT_EQ(p.back().owner, reinterpret_cast<intptr_t>(unitA));

    step(v3(105, 5, 5));  // the second element's stop ids say -2: every unit
    EXPECT_EQ(unitA->mSeqState, uSoundSequenceSe::STATE_STOP);
    sequence->release();
}

}  // namespace
