// The save flow: its task queues over the save manager, with a message
// window that records what it was asked to show and answers questions.
#include "prog/game/save/uSaveFlowHD.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/prog/game/save/SaveFixture.h"

namespace {

class FakeWindow : public uSaveFlowHD::MessageWindow {
public:
    std::vector<std::pair<s32, s32>> shown;
    std::vector<std::pair<s32, s32>> asked;
    s32 answer = 1;
    void show(s32 file, s32 message) override { shown.emplace_back(file, message); }
    void ask(s32 file, s32 message) override { asked.emplace_back(file, message); }
    s32 getAnswer() override { return answer; }
    bool isOpen() override { return false; }
    void close() override {}
    bool showed(s32 file, s32 message) const {
        for (const auto& m : shown)
            if (m.first == file && m.second == message) return true;
        return false;
    }
};

class FlowTest : public savetest::GameFixture {
protected:
    FakeWindow window;
    std::vector<std::pair<s32, bool>> results;

    FlowTest() { uSaveFlowHD::setMessageWindow(&window); }
    ~FlowTest() override { uSaveFlowHD::setMessageWindow(nullptr); }

    bool runFlow(uSaveFlowHD& flow) {
        return testsupport::waitUntil([&] {
            manager()->move();
            flow.move();
            return flow.isIdle() && !manager()->isExec();
        });
    }
    // A file with valid system, co-op and campaign slot `slot` data.
    void makeSaveFile(s32 slot) {
        ASSERT_TRUE(manager()->save(SaveFlag::System | SaveFlag::Coop | SaveFlag::Campaign, slot, 0));
        ASSERT_TRUE(run());
        ASSERT_EQ(manager()->getResult(), save::RESULT_OK);
        manager()->setFileReady(true);
    }
    void watch(uSaveFlowHD& flow) {
        flow.setResultCallback([this](s32 op, bool ok) { results.emplace_back(op, ok); });
    }
};

}  // namespace

TEST_F(FlowTest, AFirstBootWithoutAFileCreatesTheSaveData) {
    campaign()->addAvoidCount();
    uSaveFlowHD flow;
    ASSERT_TRUE(flow.startBoot());
    // The boot resets the data before anything is read.
    EXPECT_EQ(campaign()->getAvoidCount(), 0);
    EXPECT_TRUE(campaign()->isWeaponObtained(0));
    ASSERT_TRUE(runFlow(flow));
    EXPECT_TRUE(window.showed(25, 129));
    EXPECT_EQ(window.asked, (std::vector<std::pair<s32, s32>>{{25, 125}}));
    EXPECT_TRUE(window.showed(25, 128));
    EXPECT_TRUE(window.showed(25, 18));
    EXPECT_TRUE(window.showed(6, 37));
    EXPECT_TRUE(manager()->isFileReady());
    EXPECT_TRUE(flow.isPreviousSucceeded());
    EXPECT_TRUE(SteamRemoteStorage()->FileExists(GreSaveData::FILE_NAME));
    EXPECT_TRUE(manager()->getHeader(save::System, 0)->isUsable());
    EXPECT_FALSE(manager()->isCampaignSlotValid(0));
}

TEST_F(FlowTest, ABootWithAGoodFileLoadsIt) {
    config->mSeVolume = 4;
    makeSaveFile(0);
    config->mSeVolume = 20;
    manager()->setFileReady(false);
    uSaveFlowHD flow;
    ASSERT_TRUE(flow.startBoot());
    ASSERT_TRUE(runFlow(flow));
    EXPECT_TRUE(window.showed(25, 21));
    EXPECT_TRUE(window.asked.empty());
    EXPECT_TRUE(manager()->isFileReady());
    EXPECT_EQ(config->mSeVolume, 4u);
    EXPECT_TRUE(manager()->isCampaignSlotValid(0));
}

TEST_F(FlowTest, ABrokenFileAtBootIsReportedAndReplaced) {
    savetest::writeStored(GreSaveData::FILE_NAME, std::vector<u8>(40, 7));
    uSaveFlowHD flow;
    ASSERT_TRUE(flow.startBoot());
    ASSERT_TRUE(runFlow(flow));
    EXPECT_TRUE(window.showed(25, 23));  // the container itself is damaged: a storage result
    EXPECT_TRUE(window.asked.empty());
    EXPECT_TRUE(manager()->isFileReady());
    EXPECT_EQ(savetest::readStored(GreSaveData::BACKUP_NAME), std::vector<u8>(40, 7));
}

TEST_F(FlowTest, StartsAreRefusedUntilTheFileIsReady) {
    uSaveFlowHD flow;
    const u32 reports = save::getReportCount();
    EXPECT_FALSE(flow.startSaveSlot(1, false));
    EXPECT_FALSE(flow.start(3));
    EXPECT_TRUE(flow.isIdle());
    EXPECT_EQ(save::getReportCount(), reports + 2);
}

TEST_F(FlowTest, DeclingTheOverwriteLeavesTheSlotAndEndsTheQueue) {
    makeSaveFile(2);
    const u64 stamp = manager()->getCampaignHeader(2)->getTimeStamp();
    const std::vector<u8> before = savetest::readStored(GreSaveData::FILE_NAME);
    window.answer = 2;
    uSaveFlowHD flow;
    watch(flow);
    ASSERT_TRUE(flow.startSaveSlot(2, false));
    ASSERT_TRUE(runFlow(flow));
    EXPECT_EQ(window.asked, (std::vector<std::pair<s32, s32>>{{25, 28}}));
    EXPECT_FALSE(flow.isPreviousSucceeded());
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(manager()->getCampaignHeader(2)->getTimeStamp(), stamp);
    EXPECT_EQ(savetest::readStored(GreSaveData::FILE_NAME), before);
}

TEST_F(FlowTest, ASlotSaveStoresTheSlotAndReportsIt) {
    makeSaveFile(0);
    uSaveFlowHD flow;
    watch(flow);
    ASSERT_TRUE(flow.startSaveSlot(6, true));
    ASSERT_TRUE(runFlow(flow));
    EXPECT_EQ(results, (std::vector<std::pair<s32, bool>>{{1, true}}));
    EXPECT_TRUE(window.showed(25, 18));
    EXPECT_TRUE(manager()->isCampaignSlotValid(6));
    EXPECT_EQ(common()->getCurrentSlot(), 6u);
    EXPECT_EQ(common()->getFirstSlot(), 6u);

    // And a load of it comes back through the flow.
    uSaveFlowHD load;
    watch(load);
    ASSERT_TRUE(load.startLoadSlot(6));
    ASSERT_TRUE(runFlow(load));
    EXPECT_EQ(results.back(), std::make_pair(0, true));
    EXPECT_EQ(manager()->getCacheSlot(), 6);
}

TEST_F(FlowTest, AFailedCampaignSaveShowsTheSlotEmpty) {
    makeSaveFile(4);
    savedata.reset();  // the storage is gone
    uSaveFlowHD flow;
    watch(flow);
    ASSERT_TRUE(flow.startSaveSlot(4, false));
    ASSERT_TRUE(runFlow(flow));
    EXPECT_EQ(results, (std::vector<std::pair<s32, bool>>{{1, false}}));
    EXPECT_TRUE(flow.isError());
    EXPECT_TRUE(window.showed(25, 19));
    EXPECT_FALSE(manager()->isCampaignSlotValid(4));
}

TEST_F(FlowTest, AFailedCopyStillEndsItsOwnTaskWell) {
    makeSaveFile(1);
    savedata.reset();
    uSaveFlowHD flow;
    watch(flow);
    ASSERT_TRUE(flow.startCopySlot(1, 3));
    ASSERT_TRUE(runFlow(flow));
    EXPECT_EQ(results, (std::vector<std::pair<s32, bool>>{{2, false}}));
    EXPECT_TRUE(window.showed(25, 19));
    EXPECT_TRUE(flow.isPreviousSucceeded());
}

TEST_F(FlowTest, ClearingASlotAsksFirstAndAnEmptySlotEndsAtOnce) {
    makeSaveFile(5);
    uSaveFlowHD flow;
    watch(flow);
    ASSERT_TRUE(flow.startClearSlot(5));
    ASSERT_TRUE(runFlow(flow));
    EXPECT_EQ(window.asked, (std::vector<std::pair<s32, s32>>{{13, 0}}));
    EXPECT_EQ(results, (std::vector<std::pair<s32, bool>>{{3, true}}));
    EXPECT_FALSE(manager()->isCampaignSlotValid(5));
    results.clear();
    ASSERT_TRUE(flow.startClearSlot(5));
    ASSERT_TRUE(runFlow(flow));
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(window.asked.size(), 1u);
}
