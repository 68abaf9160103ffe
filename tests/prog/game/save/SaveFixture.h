#pragma once
// The save tests' world: a store hub with one user whose remote storage is a
// temporary folder, the save-data storage (synchronous unless asked), the
// configuration and the game holder with the systems whose records the save
// file holds.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/network/sSavedata.h"
#include "platform/store/Store.h"
#include "platform/store/StoreClient.h"
#include "platform/store/StoreHub.h"
#include "prog/game/campaign/sCampaignManager.h"
#include "prog/game/check_point/sCheckPoint.h"
#include "prog/game/common/sGameCommon.h"
#include "prog/game/game_config/sGameConfig.h"
#include "prog/game/game_systems/sGameSystemsHolder.h"
#include "prog/game/save/GreSaveData.h"
#include "prog/game/save/sSaveManager.h"
#include "tests/support/TempFolder.h"
#include "tests/support/Wait.h"

namespace savetest {

inline std::vector<u8> readStored(const char* name) {
    ISteamRemoteStorage* remote = SteamRemoteStorage();
    if (!remote || !remote->FileExists(name)) return {};
    std::vector<u8> bytes(static_cast<size_t>(remote->GetFileSize(name)));
    if (!bytes.empty()) remote->FileRead(name, bytes.data(), static_cast<s32>(bytes.size()));
    return bytes;
}

inline void writeStored(const char* name, const std::vector<u8>& bytes) {
    ASSERT_TRUE(SteamRemoteStorage()->FileWrite(name, bytes.data(), static_cast<s32>(bytes.size())));
}

class StorageFixture : public ::testing::Test {
protected:
    TempFolder folder;
    store::Hub hub;
    std::uint64_t user = hub.addUser("Player");
    store::Client client{hub, user};
    std::unique_ptr<sSavedata> savedata;

    explicit StorageFixture(bool synchronous = true) {
        hub.setStorageFolder(folder.str());
        client.makeCurrent();
        EXPECT_TRUE(SteamAPI_Init());
        savedata = std::make_unique<sSavedata>();
        savedata->setSynchronous(synchronous);
    }
    ~StorageFixture() override {
        savedata.reset();
        SteamAPI_Shutdown();
    }
    // Steps the file until its queue is empty; false when it never empties.
    bool runFile(GreSaveData& file) {
        return testsupport::waitUntil([&] {
            file.update();
            return !file.isBusy();
        });
    }
};

class GameFixture : public StorageFixture {
protected:
    std::unique_ptr<sGameConfig> config = std::make_unique<sGameConfig>();
    std::unique_ptr<sGameSystemsHolder<game_systems::Game>> holder =
        std::make_unique<sGameSystemsHolder<game_systems::Game>>();

    ~GameFixture() override {
        holder.reset();
        config.reset();
    }
    sSaveManager* manager() { return sSaveManager::peekInstance(); }
    sGameCommon* common() { return sGameCommon::peekInstance(); }
    sCampaignManager* campaign() { return sCampaignManager::peekInstance(); }
    sCheckPoint* checkpoint() { return sCheckPoint::peekInstance(); }
    // Moves the manager until its operation ends.
    bool run() {
        return testsupport::waitUntil([&] {
            manager()->move();
            return !manager()->isExec();
        });
    }
    void setCoop(bool coop) { holder->getData().setGameMode(coop ? 1 : 0); }
};

}  // namespace savetest
