// The save manager: registration, packing, the header block, every
// operation against the stand-in's storage, and the block walk over
// damaged data.
#include "prog/game/save/sSaveManager.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/KzBufferedReader.h"
#include "engine/core/KzBufferedWriter.h"
#include "prog/game/id/GameId.h"
#include "tests/prog/game/save/SaveFixture.h"

namespace {

using savetest::GameFixture;

std::vector<std::string> names(const std::vector<cSaveProcBase*>& procs) {
    std::vector<std::string> out;
    for (cSaveProcBase* p : procs) out.push_back(p->getDTI()->getName());
    return out;
}

u32 le32(const u8* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<u32>(p[3]) << 24; }

class ManagerTest : public GameFixture {};

}  // namespace

TEST_F(ManagerTest, ProceduresAreRegisteredInTheFileOrder) {
    using V = std::vector<std::string>;
    EXPECT_EQ(names(manager()->getProcs(save::System)), (V{"sGameCommon::cSaveProc", "sGameConfig::cSaveProc"}));
    EXPECT_EQ(names(manager()->getProcs(save::Coop)), (V{"cMiscDataCoop"}));
    EXPECT_EQ(names(manager()->getProcs(save::NewCampaign)),
              (V{"sCheckPoint::cSaveProc", "sCampaignManager::cSaveProc", "cMiscDataCampaign"}));
}

TEST_F(ManagerTest, AProcedureWithoutKindsIsReportedAndLandsNowhere) {
    struct NoKind : cSaveProcBase {
        NoKind() : cSaveProcBase(nullptr, SaveFlag::None, 0) {}
        bool save(s32, KzBufferedWriter*, u32) override { return true; }
        bool load(s32, KzBufferedReader*, u32) override { return true; }
        void reset(s32, u32) override {}
    } proc;
    const u32 reports = save::getReportCount();
    manager()->registerProc(&proc);
    EXPECT_EQ(save::getReportCount(), reports + 1);
    EXPECT_STREQ(save::getLastReport(), "flag != SaveFlag::None");
    for (s32 k = 0; k < 3; ++k) EXPECT_EQ(manager()->getProcs(k).size(), k == 2 ? 3u : k == 0 ? 2u : 1u);
}

TEST_F(ManagerTest, TheHeaderBlockHoldsEveryRecordIn446Bytes) {
    manager()->packHeaderBlock(7, 0);
    cSaveBuffer& block = manager()->getHeaderBuffer(0);
    ASSERT_EQ(block.getDataLength(), 446u);
    const u8* b = block.getBuffer();
    EXPECT_EQ(le32(b), sSaveManager::DTI.getID());
    EXPECT_EQ(le32(b + 4), 20u);
    EXPECT_EQ(le32(b + 28), 20u);
    EXPECT_EQ(le32(b + 52), 13u * 30u);
    // A fresh campaign record: "@USD", version 0x108, state 5, no location, no play time.
    const u8* slot0 = b + 56;
    EXPECT_EQ(std::memcmp(slot0, "@USD", 4), 0);
    EXPECT_EQ(le32(slot0 + 4), 0x108u);
    EXPECT_EQ(slot0[20], 5u);
    EXPECT_EQ(slot0[21] | slot0[22] << 8, sceneIDToCode(cUserHeaderData::LOCATION_NONE));
    EXPECT_EQ(le32(slot0 + 26), 0u);
}

TEST_F(ManagerTest, StartsRefuseWhatTheyCannotDo) {
    EXPECT_FALSE(manager()->save(SaveFlag::Campaign, 13, 0));
    EXPECT_FALSE(manager()->save(SaveFlag::Campaign, -1, 0));
    EXPECT_FALSE(manager()->load(SaveFlag::Campaign, 0, 0));  // the slot's record has state 5
    EXPECT_FALSE(manager()->copySlot(0, 1, 0));
    EXPECT_FALSE(manager()->clearSlot(13));
    ASSERT_TRUE(manager()->save(SaveFlag::System, 0, 0));
    EXPECT_TRUE(manager()->isExec());
    EXPECT_EQ(manager()->getResult(), save::RESULT_STORAGE);  // 5 while executing
    EXPECT_FALSE(manager()->save(SaveFlag::System, 0, 0));
    EXPECT_FALSE(manager()->loadHeaders());
    ASSERT_TRUE(run());
    EXPECT_EQ(manager()->getResult(), save::RESULT_OK);
}

TEST_F(ManagerTest, AMemoryOnlySaveWritesNoFile) {
    ASSERT_TRUE(manager()->save(SaveFlag::Campaign, 4, Attr::Cache));
    ASSERT_TRUE(run());
    EXPECT_EQ(manager()->getResult(), save::RESULT_OK);
    EXPECT_EQ(manager()->getCacheSlot(), 4);
    EXPECT_FALSE(SteamRemoteStorage()->FileExists(GreSaveData::FILE_NAME));
    // Its blocks: checkpoint (9 bytes), campaign (45) and the campaign misc data.
    const cSaveBuffer* data = manager()->getDataBuffer(save::NewCampaign);
    ASSERT_NE(data, nullptr);
    const u8* b = const_cast<cSaveBuffer*>(data)->getBuffer();
    EXPECT_EQ(le32(b), sCheckPoint::DTI.getID());
    EXPECT_EQ(le32(b + 4), 9u);
    EXPECT_EQ(le32(b + 17), sCampaignManager::DTI.getID());
    EXPECT_EQ(le32(b + 21), 45u);
    EXPECT_EQ(le32(b + 70), sSaveManager::DTI.getID());
}

TEST_F(ManagerTest, ASaveComesBackThroughTheHeadersAndALoad) {
    campaign()->addAvoidCount();
    campaign()->addClearNum();
    common()->setPlayTime(5000.0f, 0);
    common()->setFlagB(3, true);
    config->mBgmVolume = 7;
    checkpoint()->getData(0).mLastCheckpoint = 4;
    checkpoint()->getData(0).mLocation = 0x91030200u;
    ASSERT_TRUE(manager()->save(SaveFlag::System | SaveFlag::Coop | SaveFlag::Campaign, 3, 0));
    ASSERT_TRUE(run());
    ASSERT_EQ(manager()->getResult(), save::RESULT_OK);
    EXPECT_TRUE(manager()->isSystemDone());

    // Everything is forgotten, then read back.
    manager()->reset(7, Attr::NewData);
    config->mBgmVolume = 20;
    checkpoint()->getData(0).reset();
    EXPECT_EQ(campaign()->getAvoidCount(), 0);
    ASSERT_TRUE(manager()->loadHeaders());
    ASSERT_TRUE(run());
    ASSERT_EQ(manager()->getResult(), save::RESULT_OK);
    EXPECT_TRUE(manager()->isCampaignSlotValid(3));
    EXPECT_FALSE(manager()->isCampaignSlotValid(0));
    EXPECT_EQ(manager()->getCampaignHeader(3)->getLocation(), 0x91030200u);
    EXPECT_EQ(manager()->getCampaignHeader(3)->getPlayTime(), 5000.0f);
    EXPECT_TRUE(manager()->getCampaignHeader(3)->getCampaignFlag() == false);

    ASSERT_TRUE(manager()->load(SaveFlag::System | SaveFlag::Coop, -1, 0));
    ASSERT_TRUE(run());
    EXPECT_EQ(manager()->getResult(), save::RESULT_OK);
    EXPECT_EQ(config->mBgmVolume, 7u);
    EXPECT_TRUE(common()->testFlagB(3));
    ASSERT_TRUE(manager()->load(SaveFlag::Campaign, 3, 0));
    ASSERT_TRUE(run());
    EXPECT_EQ(manager()->getResult(), save::RESULT_OK);
    EXPECT_EQ(manager()->getCacheSlot(), 3);
    EXPECT_EQ(campaign()->getAvoidCount(), 1);
    EXPECT_EQ(campaign()->getClearNum(), 1);
    EXPECT_EQ(common()->getPlayTime(0), 5000.0f);
    EXPECT_EQ(checkpoint()->getData(0).mLastCheckpoint, 4);
    EXPECT_EQ(checkpoint()->getData(0).mLocation, 0x91030200u);  // from the slot's header record
}

TEST_F(ManagerTest, AFailedCampaignSaveShowsItsSlotEmptyInTheHeaderBlock) {
    savedata.reset();  // no storage: the previous file cannot be read
    ASSERT_TRUE(manager()->save(SaveFlag::Campaign, 2, 0));
    ASSERT_TRUE(run());
    EXPECT_EQ(manager()->getResult(), save::RESULT_STORAGE);
    const u8* part = manager()->getHeaderBuffer(3).getBuffer();
    EXPECT_EQ(part[2 * 30 + 20], 5u);
    EXPECT_EQ(manager()->getCampaignHeader(2)->getState(), 0);  // the record itself keeps its state
}

TEST_F(ManagerTest, CopyAndClearWorkOnSlots) {
    campaign()->addKillCount();
    ASSERT_TRUE(manager()->save(SaveFlag::System | SaveFlag::Coop | SaveFlag::Campaign, 1, 0));
    ASSERT_TRUE(run());
    ASSERT_TRUE(manager()->copySlot(1, 5, 0));
    ASSERT_TRUE(run());
    EXPECT_EQ(manager()->getResult(), save::RESULT_OK);
    EXPECT_TRUE(manager()->isCampaignSlotValid(5));

    ASSERT_TRUE(manager()->clearSlot(1));
    ASSERT_TRUE(run());
    EXPECT_EQ(manager()->getResult(), save::RESULT_OK);
    EXPECT_FALSE(manager()->isCampaignSlotValid(1));
    EXPECT_EQ(manager()->getCacheSlot(), -1);  // slot 1 was in memory: its data is freed
    EXPECT_EQ(manager()->getDataBuffer(save::NewCampaign), nullptr);

    // The file agrees: a fresh header read finds 5 and not 1.
    ASSERT_TRUE(manager()->loadHeaders());
    ASSERT_TRUE(run());
    EXPECT_TRUE(manager()->isCampaignSlotValid(5));
    EXPECT_FALSE(manager()->isCampaignSlotValid(1));
    campaign()->cleanup();
    ASSERT_TRUE(manager()->load(SaveFlag::Campaign, 5, 0));
    ASSERT_TRUE(run());
    EXPECT_EQ(campaign()->getKillCount(), 1);
}

TEST_F(ManagerTest, HeadersOfADamagedBlockAreBroken) {
    // A header block whose part claims more than 1,024 bytes.
    manager()->packHeaderBlock(7, 0);
    cSaveBuffer& block = manager()->getHeaderBuffer(0);
    u8* b = block.getBuffer();
    b[4] = 0x01;
    b[5] = 0x04;  // 1,025
    EXPECT_FALSE(manager()->splitHeaderBlock());
    b[4] = 20;
    b[5] = 0;
    b[0] ^= 1;  // another magic
    EXPECT_FALSE(manager()->splitHeaderBlock());
}

TEST_F(ManagerTest, TheFirstHeaderLoadWithoutAFileGivesNoFile) {
    ASSERT_TRUE(manager()->loadHeaders());
    ASSERT_TRUE(run());
    EXPECT_EQ(manager()->getResult(), save::RESULT_NO_FILE);
    EXPECT_FALSE(manager()->getHeader(save::System, 0)->isUsable());
}

TEST_F(ManagerTest, GameModeChangesReachEveryProcedureOnce) {
    struct Watcher : cSaveProcBase {
        std::vector<s32> modes;
        Watcher() : cSaveProcBase(nullptr, SaveFlag::System | SaveFlag::Coop, 0) {}
        bool save(s32, KzBufferedWriter*, u32) override { return true; }
        bool load(s32, KzBufferedReader*, u32) override { return true; }
        void reset(s32, u32) override {}
        void gameModeChanged(s32 mode) override { modes.push_back(mode); }
    } watcher;
    manager()->registerProc(&watcher);
    setCoop(true);
    setCoop(true);
    setCoop(false);
    // In two lists, so told twice per change; the same mode again tells nobody.
    EXPECT_EQ(watcher.modes, (std::vector<s32>{1, 1, 0, 0}));
    manager()->unregisterProc(&watcher);
}

// ---- the block walk ---------------------------------------------------------------------

namespace {

// A procedure that reads its block byte by byte into a text, and can ask
// to be called again.
class TextProc : public cSaveProcBase {
public:
    TextProc(KzObject* owner, u32 mask) : cSaveProcBase(owner, mask, 0) {}
    bool save(s32, KzBufferedWriter* w, u32) override {
        w->write(text.data(), static_cast<u32>(text.size()));
        return true;
    }
    bool load(s32, KzBufferedReader* r, u32) override {
        ++calls;
        if (again > 0) {
            --again;
            read += static_cast<char>(r->readU8());
            return false;
        }
        u8 c;
        while (r->read(&c, 1) == 1) read += static_cast<char>(c);
        return true;
    }
    void reset(s32, u32) override {}
    std::string text, read;
    int calls = 0, again = 0;
};

class Owner : public KzObject {
    KZ_DTI_DECLARE(Owner)
};
class OtherOwner : public KzObject {
    KZ_DTI_DECLARE(OtherOwner)
};

void block(std::vector<u8>& out, u32 owner, const std::string& bytes, u32 claimed = 0xFFFFFFFFu) {
    const u32 n = claimed == 0xFFFFFFFFu ? static_cast<u32>(bytes.size()) : claimed;
    for (u32 v : {owner, n})
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

class WalkTest : public savetest::StorageFixture {
protected:
    sSaveManager manager;  // alone: only its misc data are registered
    Owner owner;
    OtherOwner other;
    TextProc first{&owner, SaveFlag::System};
    TextProc second{&other, SaveFlag::System};
    WalkTest() {
        manager.registerProc(&first);
        manager.registerProc(&second);
    }
    s32 walk(const std::vector<u8>& data) {
        s32 result = 0;
        int frames = 0;
        while (manager.applyKind(save::System, data.data(), static_cast<u32>(data.size()), 0, &result) ==
                   sSaveManager::WalkState::Again &&
               ++frames < 100) {
        }
        return result;
    }
};

}  // namespace

KZ_DTI_DEFINE(Owner, KzObject, 0, 0);
KZ_DTI_DEFINE(OtherOwner, KzObject, 0, 0);

TEST_F(WalkTest, EachProcedureReadsOnlyItsOwnBlock) {
    std::vector<u8> data;
    block(data, Owner::DTI.getID(), "abc");
    block(data, OtherOwner::DTI.getID(), "defg");
    EXPECT_EQ(walk(data), save::RESULT_OK);
    EXPECT_EQ(first.read, "abc");
    EXPECT_EQ(second.read, "defg");
}

TEST_F(WalkTest, ALoadAnsweringFalseIsAskedAgainWhereItLeftOff) {
    std::vector<u8> data;
    block(data, Owner::DTI.getID(), "abcd");
    block(data, OtherOwner::DTI.getID(), "xy");
    first.again = 2;
    EXPECT_EQ(walk(data), save::RESULT_OK);
    EXPECT_EQ(first.calls, 3);
    EXPECT_EQ(first.read, "abcd");
    EXPECT_EQ(second.read, "xy");
}

TEST_F(WalkTest, ABlockRunningPastTheDataEndsTheKindBroken) {
    std::vector<u8> data;
    block(data, Owner::DTI.getID(), "abc");
    block(data, OtherOwner::DTI.getID(), "de", 0x7FFFFFF0u);
    EXPECT_EQ(walk(data), save::RESULT_BROKEN);
    EXPECT_EQ(first.read, "abc");
    EXPECT_EQ(second.calls, 0);
    std::vector<u8> torn;
    block(torn, Owner::DTI.getID(), "abc");
    torn.push_back(1);  // less than a block head
    second.calls = 0;
    EXPECT_EQ(walk(torn), save::RESULT_BROKEN);
}

TEST_F(WalkTest, AForeignBlockIsReportedAndSkipped) {
    std::vector<u8> data;
    block(data, 0x12345678u, "???");
    block(data, OtherOwner::DTI.getID(), "ok");
    const u32 reports = save::getReportCount();
    EXPECT_EQ(walk(data), save::RESULT_OK);
    EXPECT_EQ(save::getReportCount(), reports + 1);
    EXPECT_NE(std::string(save::getLastReport()).find("(Owner=Owner) load is invalid!"), std::string::npos);
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(second.read, "ok");
}

TEST_F(WalkTest, DataWithoutALaterProceduresBlockLeavesItUnread) {
    // A file written before the second procedure existed.
    std::vector<u8> data;
    block(data, Owner::DTI.getID(), "abc");
    EXPECT_EQ(walk(data), save::RESULT_OK);
    EXPECT_EQ(second.calls, 0);
    // A missing first block: the second still gets its own.
    std::vector<u8> later;
    block(later, OtherOwner::DTI.getID(), "xy");
    first.read.clear();
    EXPECT_EQ(walk(later), save::RESULT_OK);
    EXPECT_EQ(first.read, "");
    EXPECT_EQ(second.read, "xy");
}

TEST_F(ManagerTest, DataLargerThanItsSlotFailsTheSaveAndKeepsTheFile) {
    ASSERT_TRUE(manager()->save(SaveFlag::System, 0, 0));
    ASSERT_TRUE(run());
    const std::vector<u8> before = savetest::readStored(GreSaveData::FILE_NAME);
    TextProc big(config.get(), SaveFlag::System);
    big.text.assign(0x8000, 'x');  // with the other blocks, more than the 32 KiB slot
    manager()->registerProc(&big);
    ASSERT_TRUE(manager()->save(SaveFlag::System, 0, 0));
    ASSERT_TRUE(run());
    EXPECT_EQ(manager()->getResult(), save::RESULT_BROKEN);
    EXPECT_EQ(savetest::readStored(GreSaveData::FILE_NAME), before);
    manager()->unregisterProc(&big);
}
