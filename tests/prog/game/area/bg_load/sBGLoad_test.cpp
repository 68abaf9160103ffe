#include "prog/game/area/bg_load/sBGLoad.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/core/KzStream.h"
#include "engine/unit/rScheduler.h"
#include "engine/unit/sUnit.h"
#include "engine/unit/uScheduler.h"
#include "engine/zone/ShapeInfoRound.h"
#include "engine/zone/rZone.h"
#include "engine/zone/sZone.h"
#include "prog/game/scroll/rScrollVisibility.h"
#include "prog/game/scroll/sScrollModel.h"
#include "prog/game/scroll/sScrollVisibility.h"
#include "prog/game/zone/sZoneManager.h"
#include "tests/support/ZonWriter.h"

namespace {

// A stage collision as the archive holds it.
class rBgTestCollision : public cResource {
public:
    const char* getExtension() override { return "sbc"; }
};

// An archive standing in for a loaded one: its members in order.
class rBgTestArchive : public cResource {
public:
    ~rBgTestArchive() override {
        for (cResource* m : members) m->release();
    }
    std::vector<cResource*> members;
};

template <class T>
T* bgMember(rBgTestArchive* archive, const char* path) {
    auto* r = new T();
    r->setPath(path);
    r->setState(cResource::STATE_LOADED);
    archive->members.push_back(r);
    return r;
}

rZone* bgZone(rBgTestArchive* archive, const char* path) {
    testsupport::ZonDesc desc;
    auto* sphere = new nZone::ShapeInfoSphere();
    sphere->mSphere.pos = KzVector3(0.0f, 0.0f, 0.0f, 10.0f);
    desc.addElement(sphere);
    std::vector<u8> bytes = testsupport::writeZon(desc);
    KzMemoryStream stream(bytes.data(), static_cast<u32>(bytes.size()), KzMemoryStream::MODE_READ);
    auto* zone = new rZone();
    EXPECT_TRUE(zone->load(&stream));
    zone->setPath(path);
    zone->setState(cResource::STATE_LOADED);
    archive->members.push_back(zone);
    return zone;
}

// The loader over prepared archives: a path not in the map does not exist;
// an archive stays loading while `pending` holds it.
class sBgTestLoad : public sBGLoad {
public:
    ~sBgTestLoad() override {
        cleanup();
        for (auto& a : archives) a.second->release();
    }
    bool archiveExists(const char* path) override { return archives.count(path) != 0; }
    cResource* requestArchive(const char* path) override {
        requested.push_back(path);
        cResource* r = archives.at(path);
        r->addRef();
        return r;
    }
    u32 getMemberNum(cResource* archive) override {
        return static_cast<u32>(static_cast<rBgTestArchive*>(archive)->members.size());
    }
    cResource* getMember(cResource* archive, u32 i) override {
        return static_cast<rBgTestArchive*>(archive)->members[i];
    }
    rBgTestArchive* add(const std::string& path, bool loaded = true) {
        auto* a = new rBgTestArchive();
        a->setPath(path.c_str());
        if (loaded) a->setState(cResource::STATE_LOADED);
        archives[path] = a;
        return a;
    }
    std::map<std::string, rBgTestArchive*> archives;
    std::vector<std::string> requested;
};

const char* kBgGame12 = "archive\\game\\stage\\s001\\s001_2_game";
const char* kBgScroll12 = "archive\\model\\stage\\s0\\s001\\s001_2_scroll";
const char* kBgGame13 = "archive\\game\\stage\\s001\\s001_3_game";

class BGLoadTest : public ::testing::Test {
protected:
    // Runs frames until the loader settles the request, then until every
    // entry is idle or loaded; answers the frames taken.
    int settle(const s32 stages[4], const s32 blocks[4]) {
        int frames = 0;
        while (!loader.requestBlocks(stages, blocks) && frames < 50) ++frames;
        for (int i = 0; i < 10; ++i) loader.move();
        return frames;
    }
    s32 process(u32 slot) const { return loader.getEntry(slot)->mProcess; }

    sUnit units{35};
    sZone zones;
    sScrollModel registry;
    sScrollVisibility visibility;
    sZoneManager filters{sZoneManager::SLOT_FILTERS};
    sZoneManager lights{sZoneManager::SLOT_LIGHTS};
    sZoneManager colour{sZoneManager::SLOT_COLOR_CORRECT};
    sBgTestLoad loader;
};

TEST_F(BGLoadTest, TwoBlocksLoadOneAfterTheOther) {
    EXPECT_EQ(loader.getCurrentStage(), -1);
    EXPECT_EQ(loader.getCurrentBlock(), -1);
    loader.add(kBgGame12, false);
    loader.add(kBgGame13);
    const s32 stages[4] = {1, 1, -1, 0}, blocks[4] = {2, 3, 0, 0};
    EXPECT_FALSE(loader.requestBlocks(stages, blocks));
    EXPECT_EQ(process(0), cBGLoadBlock::PROCESS_WAIT);
    EXPECT_EQ(process(1), cBGLoadBlock::PROCESS_WAIT);
    EXPECT_EQ(process(2), cBGLoadBlock::PROCESS_IDLE);
    EXPECT_EQ(loader.getCurrentStage(), 1);
    EXPECT_EQ(loader.getCurrentBlock(), 2);
    // The first is loading its archive; the second waits for its turn.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(loader.requestBlocks(stages, blocks));
    EXPECT_EQ(process(0), cBGLoadBlock::PROCESS_LOAD);
    EXPECT_EQ(process(1), cBGLoadBlock::PROCESS_WAIT);
    loader.archives[kBgGame12]->setState(cResource::STATE_LOADED);
    settle(stages, blocks);
    EXPECT_EQ(process(0), cBGLoadBlock::PROCESS_LOADED);
    EXPECT_EQ(process(1), cBGLoadBlock::PROCESS_LOADED);
    EXPECT_TRUE(loader.isBlockLoaded(1, 2));
    EXPECT_TRUE(loader.isBlockLoaded(1, 3));
    EXPECT_FALSE(loader.isBlockLoaded(1, 4));
    EXPECT_TRUE(loader.areBlocksLoaded(stages, blocks));
    // Only game archives exist: the scroll archive was never requested.
    EXPECT_EQ(loader.requested, (std::vector<std::string>{kBgGame12, kBgGame13}));
}

TEST_F(BGLoadTest, AReleaseWhileWaitingHasNothingToUndo) {
    loader.add(kBgGame12, false);
    loader.add(kBgGame13);
    const s32 stages[4] = {1, 1, -1, -1}, blocks[4] = {2, 3, 0, 0};
    loader.requestBlocks(stages, blocks);
    loader.requestBlocks(stages, blocks);
    ASSERT_EQ(process(1), cBGLoadBlock::PROCESS_WAIT);
    // Block 3 is no longer wanted.
    const s32 only[4] = {1, -1, -1, -1}, onlyBlocks[4] = {2, 0, 0, 0};
    loader.setBlocks(only, onlyBlocks);
    loader.move();
    EXPECT_EQ(process(1), cBGLoadBlock::PROCESS_IDLE);
    EXPECT_EQ(loader.getEntry(1)->mRequestData, 0);
    EXPECT_EQ(loader.requested, (std::vector<std::string>{kBgGame12}));
}

TEST_F(BGLoadTest, ContentsAreRegisteredByExtensionAndPathWords) {
    rBgTestArchive* game = loader.add(kBgGame12);
    rBgTestArchive* scroll = loader.add(kBgScroll12);
    bgMember<rScheduler>(scroll, "stage\\s001\\model_s001_2");
    bgMember<rScheduler>(game, "stage\\s001\\light_s000");
    bgMember<rScheduler>(game, "stage\\s001\\light_only");
    bgMember<rScheduler>(game, "stage\\s001\\filter_anim");
    for (int i = 0; i < 5; ++i) bgMember<rScheduler>(game, ("stage\\s001\\event" + std::to_string(i)).c_str());
    for (int i = 0; i < 8; ++i) bgMember<rBgTestCollision>(game, ("stage\\s001\\coll" + std::to_string(i)).c_str());
    rZone* both = bgZone(game, "stage\\s001\\light_effect");
    bgZone(game, "stage\\s001\\filter");
    auto* svd = bgMember<rScrollVisibility>(game, "stage\\s001\\vis");

    const s32 stages[4] = {1, -1, -1, -1}, blocks[4] = {2, 0, 0, 0};
    settle(stages, blocks);
    cBGLoadBlock* entry = loader.getEntry(0);
    ASSERT_EQ(entry->mProcess, cBGLoadBlock::PROCESS_LOADED);
    // The model timeline in slot 0, "light" with "s000" and the first three
    // others in 4-7; "light" alone, "filter" and the fifth other skipped.
    ASSERT_NE(entry->mTimelines[0], nullptr);
    EXPECT_STREQ(entry->mTimelines[0]->getPath(), "stage\\s001\\model_s001_2");
    EXPECT_STREQ(entry->mTimelines[4]->getPath(), "stage\\s001\\light_s000");
    EXPECT_STREQ(entry->mTimelines[7]->getPath(), "stage\\s001\\event2");
    EXPECT_EQ(entry->mTmpSdlCount, 4u);
    EXPECT_EQ(entry->mTimelines[1], nullptr);
    EXPECT_NE(entry->mTimelineUnits[4], nullptr);
    EXPECT_EQ(units.getUnitNum(2), 5u);
    // Six collisions kept, the surplus skipped.
    EXPECT_EQ(entry->mCollCount, 6u);
    // One layout to both the light and the colour-correction managers.
    EXPECT_NE(entry->mLightHandle, cBGLoadBlock::NONE);
    EXPECT_NE(entry->mEffectHandle, cBGLoadBlock::NONE);
    EXPECT_EQ(lights.findHandle(1, 2), entry->mLightHandle);
    EXPECT_EQ(colour.findHandle(1, 2), entry->mEffectHandle);
    EXPECT_NE(filters.findHandle(1, 2), sZoneManager::NONE);
    EXPECT_EQ(entry->mArrangeHandle, cBGLoadBlock::NONE);  // no such manager here
    EXPECT_EQ(visibility.getSlot(0), svd);
    EXPECT_EQ(svd->mBlock, 2);
    EXPECT_EQ(registry.getStageUnitGroup(), (1ull << 21) | (1ull << 20));
    EXPECT_EQ(registry.mCurrentBlock, 2);
    (void)both;

    // Unwanted again: everything comes down.
    const s32 none[4] = {-1, -1, -1, -1}, noBlocks[4] = {0, 0, 0, 0};
    loader.setBlocks(none, noBlocks);
    loader.move();
    EXPECT_EQ(entry->mProcess, cBGLoadBlock::PROCESS_IDLE);
    EXPECT_EQ(lights.findHandle(1, 2), sZoneManager::NONE);
    EXPECT_EQ(colour.findHandle(1, 2), sZoneManager::NONE);
    EXPECT_EQ(entry->mLightHandle, cBGLoadBlock::NONE);
    EXPECT_EQ(visibility.getSlot(0), nullptr);
    EXPECT_EQ(entry->mTimelines[0], nullptr);
    EXPECT_EQ(entry->mCollCount, 0u);
}

}  // namespace
