// The save body: its layout, its parse of outside bytes, and its file tasks
// against the stand-in's remote storage.
#include "prog/game/save/GreSaveData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/core/KzDataProtection.h"
#include "tests/prog/game/save/SaveFixture.h"

namespace {

using Request = GreSaveData::Request;

void putU32(std::vector<u8>& body, u32 at, u32 v) {
    for (u32 i = 0; i < 4; ++i) body[at + i] = static_cast<u8>(v >> (8 * i));
}

// A body with the given slots written the way the file writes them.
std::vector<u8> makeBody(const GreSaveData& file, const std::vector<Request>& slots) {
    const u32 length = GreSaveData::bodyLength(file.getItems());
    std::vector<u8> body(length, 0);
    file.buildBody(body.data(), length, slots.data(), static_cast<u32>(slots.size()));
    return body;
}

void fill(cSaveBuffer& buffer, const char* text) {
    const u32 n = static_cast<u32>(std::strlen(text));
    buffer.growTo(n);
    std::memcpy(buffer.getBuffer(), text, n);
    buffer.setDataLength(n);
}

std::string contents(cSaveBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.getBuffer()), buffer.getDataLength());
}

class GreLayoutTest : public ::testing::Test {
protected:
    GreSaveData file;
    GreLayoutTest() {
        GreSaveData::Item items[GreSaveData::ITEM_NUM];
        EXPECT_TRUE(GreSaveData::computeItems(items));
        // The tasks fill the file's own table; a header load runs it.
        file.request(0);
        file.update();
    }
};

}  // namespace

TEST_F(GreLayoutTest, ItemsSitAtTheirOffsetsAndTheBodyIsRounded) {
    const GreSaveData::Item* items = file.getItems();
    EXPECT_EQ(items[0].offset, 72u);
    EXPECT_EQ(items[1].offset, 1096u);
    EXPECT_EQ(items[2].offset, 33864u);
    EXPECT_EQ(items[3].offset, 58440u);
    EXPECT_EQ(items[3].size, 122880u);
    EXPECT_EQ(items[3].cnt, 13u);
    EXPECT_EQ(items[6].offset, 1655880u);
    EXPECT_EQ(items[4].cnt + items[5].cnt + items[7].cnt + items[15].cnt, 0u);
    EXPECT_EQ(GreSaveData::bodyLength(items), 1655936u);
}

TEST_F(GreLayoutTest, ARoundTripFillsEveryRequestedSlot) {
    cSaveBuffer system(16), campaign(16), out1(4), out2(4);
    fill(system, "system data");
    fill(campaign, "campaign slot twelve");
    std::vector<u8> body = makeBody(file, {{save::System, 0, &system}, {save::NewCampaign, 12, &campaign}});
    EXPECT_EQ(std::memcmp(body.data(), "GQDR", 4), 0);
    // Slot 12 lies 12 slots into item 3.
    EXPECT_EQ(std::memcmp(body.data() + 58440 + 12 * 122880, "@CAM", 4), 0);
    const Request back[] = {{save::System, 0, &out1}, {save::NewCampaign, 12, &out2}};
    EXPECT_EQ(file.parseBody(body.data(), static_cast<u32>(body.size()), back, 2), save::RESULT_OK);
    EXPECT_EQ(contents(out1), "system data");  // grown from 4 bytes
    EXPECT_EQ(contents(out2), "campaign slot twelve");
}

TEST_F(GreLayoutTest, ABrokenBodyFillsNothingItCannotVouchFor) {
    cSaveBuffer system(16), campaign(16);
    fill(system, "sys");
    fill(campaign, "cam");
    const std::vector<u8> good = makeBody(file, {{save::System, 0, &system}, {save::NewCampaign, 3, &campaign}});
    struct Case {
        const char* what;
        void (*damage)(std::vector<u8>&);
        bool systemFilled;
    };
    const Case cases[] = {
        {"magic", [](std::vector<u8>& b) { b[0] = 'X'; }, false},
        {"version", [](std::vector<u8>& b) { putU32(b, 4, 6); }, false},
        {"cut short", [](std::vector<u8>& b) { b.resize(40); }, false},
        {"campaign tag", [](std::vector<u8>& b) { putU32(b, 58440 + 3 * 122880, GreSaveData::makeMagic("@SYS")); },
         true},
        {"campaign length", [](std::vector<u8>& b) { putU32(b, 58440 + 3 * 122880 + 4, 122880 - 7); }, true},
        {"campaign slot past the body", [](std::vector<u8>& b) { b.resize(58440 + 3 * 122880 + 100); }, true},
    };
    for (const Case& c : cases) {
        std::vector<u8> body = good;
        c.damage(body);
        cSaveBuffer outSystem(8), outCampaign(8);
        fill(outCampaign, "untouched");
        const Request back[] = {{save::System, 0, &outSystem}, {save::NewCampaign, 3, &outCampaign}};
        EXPECT_EQ(file.parseBody(body.data(), static_cast<u32>(body.size()), back, 2), save::RESULT_BROKEN) << c.what;
        EXPECT_EQ(contents(outCampaign), "untouched") << c.what;
        EXPECT_EQ(contents(outSystem), c.systemFilled ? "sys" : "") << c.what;
    }
}

TEST_F(GreLayoutTest, ASavedBufferLongerThanItsSlotIsCut) {
    cSaveBuffer big(0x9000);
    big.setDataLength(0x9000);
    std::memset(big.getBuffer(), 0xAB, 0x9000);
    std::vector<u8> body = makeBody(file, {{save::System, 0, &big}});
    u32 length = 0;
    std::memcpy(&length, body.data() + 1096 + 4, 4);
    EXPECT_EQ(length, 0x8000u - 8);
    EXPECT_EQ(body[1096 + 0x8000], 0u);  // the co-op item starts untouched
}

TEST_F(GreLayoutTest, RequestsOutsideTheKindTableAreDropped) {
    cSaveBuffer buffer(8);
    const Request list[] = {{5, 0, &buffer}, {-1, 0, &buffer}, {save::NewCampaign, 13, &buffer}, {save::System, 1, &buffer},
                            {save::Coop, 0, &buffer}};
    file.setRequests(list, 5);
    EXPECT_EQ(file.getRequest(0).kind, save::Coop);
    EXPECT_EQ(file.getRequest(1).kind, -1);
}

// ---- against the storage ----------------------------------------------------------------

class GreFileTest : public savetest::StorageFixture {
protected:
    GreSaveData file;

    s32 saveSlots(std::vector<Request> slots) {
        file.setRequests(slots.data(), static_cast<u32>(slots.size()));
        EXPECT_EQ(file.request(GreSaveData::TYPE_SAVE), save::RESULT_OK);
        EXPECT_TRUE(runFile(file));
        return file.getResult();
    }
    s32 loadSlots(std::vector<Request> slots) {
        file.setRequests(slots.data(), static_cast<u32>(slots.size()));
        EXPECT_EQ(file.request(GreSaveData::TYPE_LOAD), save::RESULT_OK);
        EXPECT_TRUE(runFile(file));
        return file.getResult();
    }
    std::vector<u8> storedBody() {
        // The stored container holds the enciphered body as its one and last block.
        const std::vector<u8> stored = savetest::readStored(GreSaveData::FILE_NAME);
        EXPECT_GT(stored.size(), 1655936u);
        if (stored.size() <= 1655936u) return {};
        std::vector<u8> body(stored.end() - 1655936, stored.end());
        std::vector<u8> plain(body.size());
        EXPECT_TRUE(GreSaveData::decipher(body.data(), plain.data(), static_cast<u32>(body.size())));
        return plain;
    }
};

TEST_F(GreFileTest, TheFirstLoadWithoutAFileGivesNoFile) {
    cSaveBuffer out(8);
    EXPECT_EQ(loadSlots({{save::Header, 0, &out}}), save::RESULT_NO_FILE);
    EXPECT_EQ(file.getItems()[0].cnt, 1u);  // the header task ran first
}

TEST_F(GreFileTest, ARequestWhileQueuedIsRefusedAndChangesNothing) {
    cSaveBuffer out(8);
    const Request list[] = {{save::Header, 0, &out}};
    file.setRequests(list, 1);
    ASSERT_EQ(file.request(GreSaveData::TYPE_LOAD), save::RESULT_OK);
    EXPECT_EQ(file.request(GreSaveData::TYPE_SAVE), save::RESULT_BUSY);
    EXPECT_EQ(file.getRequestType(), GreSaveData::TYPE_LOAD);
    EXPECT_TRUE(runFile(file));
    EXPECT_EQ(file.getResult(), save::RESULT_NO_FILE);
}

TEST_F(GreFileTest, SavingCoopDataKeepsTheCampaignSlotsByteForByte) {
    cSaveBuffer a(8), b(8), coop(8);
    fill(a, "slot zero");
    fill(b, "slot twelve");
    ASSERT_EQ(saveSlots({{save::NewCampaign, 0, &a}, {save::NewCampaign, 12, &b}}), save::RESULT_OK);
    const std::vector<u8> before = storedBody();
    fill(coop, "co-op");
    ASSERT_EQ(saveSlots({{save::Coop, 0, &coop}}), save::RESULT_OK);
    const std::vector<u8> after = storedBody();
    ASSERT_EQ(after.size(), before.size());
    EXPECT_EQ(std::memcmp(after.data() + 58440, before.data() + 58440, 13 * 122880), 0);
    cSaveBuffer out0(4), out12(4), outCoop(4);
    EXPECT_EQ(loadSlots({{save::NewCampaign, 0, &out0}, {save::NewCampaign, 12, &out12}, {save::Coop, 0, &outCoop}}),
              save::RESULT_OK);
    EXPECT_EQ(contents(out0), "slot zero");
    EXPECT_EQ(contents(out12), "slot twelve");
    EXPECT_EQ(contents(outCoop), "co-op");
}

TEST_F(GreFileTest, ADamagedPreviousFileIsKeptBesideBeforeItIsReplaced) {
    const std::vector<u8> junk = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    savetest::writeStored(GreSaveData::FILE_NAME, junk);
    cSaveBuffer system(8);
    fill(system, "new");
    EXPECT_EQ(saveSlots({{save::System, 0, &system}}), save::RESULT_OK);
    EXPECT_EQ(savetest::readStored(GreSaveData::BACKUP_NAME), junk);
    cSaveBuffer out(4);
    EXPECT_EQ(loadSlots({{save::System, 0, &out}}), save::RESULT_OK);
    EXPECT_EQ(contents(out), "new");
}

TEST_F(GreFileTest, AFileOfAnotherKeyIsKeptBesideAndLoadsAsBroken) {
    cSaveBuffer system(8), out(4);
    fill(system, "old key");
    KzDataProtection::setDefaultKey("AnotherKeyForTheTest");
    ASSERT_EQ(saveSlots({{save::System, 0, &system}}), save::RESULT_OK);
    KzDataProtection::setDefaultKey(nullptr);
    const std::vector<u8> previous = savetest::readStored(GreSaveData::FILE_NAME);
    EXPECT_EQ(loadSlots({{save::System, 0, &out}}), save::RESULT_BROKEN);
    EXPECT_EQ(out.getDataLength(), 0u);
    EXPECT_EQ(savetest::readStored(GreSaveData::FILE_NAME), previous);  // no load writes the file
    fill(system, "new key");
    EXPECT_EQ(saveSlots({{save::System, 0, &system}}), save::RESULT_OK);
    EXPECT_EQ(savetest::readStored(GreSaveData::BACKUP_NAME), previous);
}

TEST_F(GreFileTest, APreviousFileThatCannotBeReadFailsTheSaveAndStaysAsItIs) {
    // The storage reports a failure for an empty file (not a missing one).
    const std::filesystem::path userFolder = client.userStorageFolder();
    ASSERT_FALSE(userFolder.empty());
    std::filesystem::create_directories(userFolder);
    std::ofstream(userFolder / GreSaveData::FILE_NAME).close();
    ASSERT_TRUE(SteamRemoteStorage()->FileExists(GreSaveData::FILE_NAME));
    cSaveBuffer system(8);
    fill(system, "lost?");
    EXPECT_EQ(saveSlots({{save::System, 0, &system}}), save::RESULT_STORAGE);
    EXPECT_TRUE(savetest::readStored(GreSaveData::FILE_NAME).empty());
    EXPECT_TRUE(savetest::readStored(GreSaveData::BACKUP_NAME).empty());
}

TEST_F(GreFileTest, DeleteReportsDoneEvenWithoutAFile) {
    EXPECT_EQ(file.request(GreSaveData::TYPE_DELETE), save::RESULT_OK);
    EXPECT_TRUE(runFile(file));
    EXPECT_EQ(file.getResult(), save::RESULT_OK);
}

TEST_F(GreFileTest, ABlobOfAnotherSizeNeverReadsAnEarlierBody) {
    cSaveBuffer system(8), out(4);
    fill(system, "earlier");
    ASSERT_EQ(saveSlots({{save::System, 0, &system}}), save::RESULT_OK);
    ASSERT_EQ(loadSlots({{save::System, 0, &out}}), save::RESULT_OK);
    // A container whose blob has another size: the storage leaves the body unread.
    u8 small[16] = {};
    savedata->mItemNum = 0;
    savedata->registerBlock(small, sizeof(small), GreSaveData::BLOB_NAME);
    savedata->setFileName(GreSaveData::FILE_NAME);
    ASSERT_EQ(savedata->requestSave(), 0u);
    ASSERT_EQ(savedata->getResult(), 0u);
    cSaveBuffer again(4);
    EXPECT_EQ(loadSlots({{save::System, 0, &again}}), save::RESULT_BROKEN);
    EXPECT_EQ(again.getDataLength(), 0u);
}
