// The save-data system against the stand-in's remote storage.
#include "engine/network/sSavedata.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "engine/core/KzCrc.h"
#include "platform/store/Store.h"
#include "platform/store/StoreClient.h"
#include "platform/store/StoreHub.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wait.h"

namespace {

class SavedataTest : public ::testing::Test {
protected:
    TempFolder folder;
    store::Hub hub;
    std::uint64_t alice = hub.addUser("Alice");
    store::Client client{hub, alice};
    std::unique_ptr<sSavedata> save;

    SavedataTest() {
        hub.setStorageFolder(folder.str());
        client.makeCurrent();
        EXPECT_TRUE(SteamAPI_Init());
        save = std::make_unique<sSavedata>();
        save->setFileName("DATA0.DAT");
    }
    ~SavedataTest() override {
        save.reset();
        SteamAPI_Shutdown();
    }
    u32 finish() {
        EXPECT_TRUE(testsupport::waitUntil([&] { return save->getBusy() == 0; }));
        return save->getResult();
    }
    std::vector<u8> stored() {
        std::vector<u8> bytes(SteamRemoteStorage()->GetFileSize("DATA0.DAT"));
        SteamRemoteStorage()->FileRead("DATA0.DAT", bytes.data(), static_cast<s32>(bytes.size()));
        return bytes;
    }
    void store(const std::vector<u8>& bytes) {
        ASSERT_TRUE(SteamRemoteStorage()->FileWrite("DATA0.DAT", bytes.data(), static_cast<s32>(bytes.size())));
    }
};

std::vector<u8> le(std::initializer_list<u32> words) {
    std::vector<u8> out;
    for (u32 w : words)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<u8>(w >> (8 * i)));
    return out;
}

}  // namespace

TEST_F(SavedataTest, AnEmptySaveIsTheHeaderAlone) {
    EXPECT_EQ(save->requestSave(), sSavedata::RESULT_OK);
    EXPECT_EQ(finish(), sSavedata::RESULT_OK);
    EXPECT_EQ(save->getLastOperation(), sSavedata::OPERATION_SAVE);
    EXPECT_EQ(stored(), le({0, 0, 0, 0}));
}

TEST_F(SavedataTest, ItemsRoundTripInKeyOrder) {
    u8 flag = 7;
    u16 shortValue = 0xBEEF;
    u32 word = 0x12345678;
    u64 wide = 0x1122334455667788ull;
    char block[5] = "abcd";
    EXPECT_EQ(save->registerItem(&flag, 1, 1, "flag"), 0u);
    EXPECT_EQ(save->registerItem(&shortValue, 1, 3, "short"), 0u);
    EXPECT_EQ(save->registerItem(&word, 1, 4, "word"), 0u);
    EXPECT_EQ(save->registerItem(&wide, 1, 5, "wide"), 0u);
    EXPECT_EQ(save->registerBlock(block, 4, "block"), 0u);
    EXPECT_EQ(save->registerItem(&flag, 1, 1, "flag"), sSavedata::RESULT_REFUSED);  // name taken
    save->requestSave();
    ASSERT_EQ(finish(), sSavedata::RESULT_OK);
    const std::vector<u8> bytes = stored();
    ASSERT_EQ(bytes.size(), 16u + 5 * 4 + 5 * 16 + 4);
    EXPECT_EQ(bytes[8], 20);  // table size
    // Offsets point at records in ascending key order.
    u32 lastKey = 0;
    for (int i = 0; i < 5; ++i) {
        u32 offset = 0, key = 0;
        std::memcpy(&offset, bytes.data() + 16 + 4 * i, 4);
        ASSERT_LE(offset + 16, bytes.size());
        std::memcpy(&key, bytes.data() + offset, 4);
        EXPECT_GT(key, lastKey);
        lastKey = key;
    }

    flag = 0;
    shortValue = 0;
    word = 0;
    wide = 0;
    std::memcpy(block, "zzzz", 4);
    save->requestLoad();
    ASSERT_EQ(finish(), sSavedata::RESULT_OK);
    EXPECT_EQ(flag, 7);
    EXPECT_EQ(shortValue, 0xBEEF);
    EXPECT_EQ(word, 0x12345678u);
    EXPECT_EQ(wide, 0x1122334455667788ull);
    EXPECT_STREQ(block, "abcd");
    EXPECT_EQ(save->getLoadedVersion(), 0);
}

TEST_F(SavedataTest, BadFilesAnswerTheirResultAndChangeNothing) {
    u32 word = 5;
    char block[4] = {'o', 'l', 'd', '!'};
    save->registerItem(&word, 1, 4, "word");
    save->registerBlock(block, 4, "block");
    const u32 wordKey = crc32Text("word", 0xFFFFFFFFu);
    const u32 blockKey = crc32Text("block", 0xFFFFFFFFu);
    auto fileWith = [&](u32 version, std::vector<u8> records, u32 count) {
        std::vector<u8> file = le({0, version, 4 * count, 0});
        for (u32 i = 0; i < count; ++i) {
            const std::vector<u8> offset = le({0});
            file.insert(file.end(), offset.begin(), offset.end());
        }
        file.insert(file.end(), records.begin(), records.end());
        return file;
    };
    struct Case {
        const char* what;
        std::vector<u8> file;
        u32 result;
    };
    std::vector<u8> wordRecord = le({wordKey, 4, 99, 0});
    std::vector<u8> wrongBlock = le({blockKey, 12, 6, 0});
    const std::vector<u8> six = {'n', 'e', 'w', 'e', 'r', '!'};
    wrongBlock.insert(wrongBlock.end(), six.begin(), six.end());
    std::vector<u8> blockThenWord = wrongBlock;
    blockThenWord.insert(blockThenWord.end(), wordRecord.begin(), wordRecord.end());
    std::vector<u8> shortBlock = le({blockKey, 12, 4, 0});
    shortBlock.push_back('x');
    const Case cases[] = {
        {"short header", {0, 0, 0}, sSavedata::RESULT_DAMAGED},
        {"first word", le({1, 0, 0, 0}), sSavedata::RESULT_BAD_HEADER},
        {"other version", fileWith(1, wordRecord, 1), sSavedata::RESULT_VERSION},
        {"table beyond the file", le({0, 0, 400, 0}), sSavedata::RESULT_DAMAGED},
        {"short record", fileWith(0, {1, 2, 3}, 1), sSavedata::RESULT_DAMAGED},
        {"short block after a good record", [&] {
             std::vector<u8> r = wordRecord;
             r.insert(r.end(), shortBlock.begin(), shortBlock.end());
             return fileWith(0, r, 2);
         }(),
         sSavedata::RESULT_DAMAGED},
    };
    for (const Case& c : cases) {
        store(c.file);
        save->requestLoad();
        EXPECT_EQ(finish(), c.result) << c.what;
        EXPECT_EQ(word, 5u) << c.what;
        EXPECT_EQ(std::memcmp(block, "old!", 4), 0) << c.what;
    }

    // A block of another size keeps the old block; the records after it load.
    store(fileWith(0, blockThenWord, 2));
    save->requestLoad();
    EXPECT_EQ(finish(), sSavedata::RESULT_OK);
    EXPECT_EQ(word, 99u);
    EXPECT_EQ(std::memcmp(block, "old!", 4), 0);

    // A file above the limit is refused before anything is allocated for it.
    std::vector<u8> huge(sSavedata::FILE_SIZE_MAX + 1, 0);
    store(huge);
    save->requestLoad();
    EXPECT_EQ(finish(), sSavedata::RESULT_DAMAGED);

    SteamRemoteStorage()->FileDelete("DATA0.DAT");
    save->requestLoad();
    EXPECT_EQ(finish(), sSavedata::RESULT_NOT_FOUND);
    save->requestDelete();
    EXPECT_EQ(finish(), sSavedata::RESULT_STORE);  // nothing to delete
}

TEST_F(SavedataTest, BusyRefusesAndTheSynchronousSwitchRunsInPlace) {
    u32 word = 1;
    save->registerItem(&word, 1, 4, "word");
    save->setSynchronous(true);
    EXPECT_EQ(save->requestSave(), 0u);
    EXPECT_EQ(save->getBusy(), 0u);  // done on this thread already
    EXPECT_EQ(save->getResult(), sSavedata::RESULT_OK);
    save->setSynchronous(false);

    // Until the load has finished, requests are refused and the load goes on.
    // Right after the request the storage thread is almost always still at
    // it; a save that got in after a quick load is simply waited for.
    bool refused = false;
    for (int attempt = 0; attempt < 100 && !refused; ++attempt) {
        EXPECT_EQ(save->requestLoad(), 0u);
        refused = save->requestSave() == sSavedata::RESULT_REFUSED;
        EXPECT_EQ(finish(), sSavedata::RESULT_OK);
    }
    EXPECT_TRUE(refused);
    EXPECT_EQ(save->getLastOperation(), sSavedata::OPERATION_LOAD);

    // A full table refuses more items.
    save->mItemNum = 0;
    static u8 slots[sSavedata::ITEM_MAX + 1];
    for (u32 i = 0; i < sSavedata::ITEM_MAX; ++i)
        EXPECT_EQ(save->registerItem(&slots[i], 1, 1, std::to_string(i).c_str()), 0u);
    EXPECT_EQ(save->registerItem(&slots[sSavedata::ITEM_MAX], 1, 1, "one more"), sSavedata::RESULT_REFUSED);
}

TEST(Savedata, WithoutTheStoreEveryOperationFails) {
    store::Client client;
    client.makeCurrent();
    SteamAPI_Shutdown();
    sSavedata save;
    save.setFileName("DATA0.DAT");
    for (u32 (sSavedata::*op)() : {&sSavedata::requestSave, &sSavedata::requestLoad, &sSavedata::requestDelete}) {
        EXPECT_EQ((save.*op)(), 0u);
        ASSERT_TRUE(testsupport::waitUntil([&] { return save.getBusy() == 0; }));
        EXPECT_EQ(save.getResult(), sSavedata::RESULT_STORE);
    }
}
