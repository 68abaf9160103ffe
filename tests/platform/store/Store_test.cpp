#include "platform/store/Store.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>

#include "tests/support/Wait.h"

namespace {

struct Owner {
    int shutdowns = 0;
    int overlayActive = -1;
    StoreCallback<Owner, StoreShutdownNotice>* toDrop = nullptr;
    void onShutdown(StoreShutdownNotice*) {
        ++shutdowns;
        if (toDrop) SteamAPI_UnregisterCallback(toDrop);
    }
    void onOverlay(StoreOverlayNotice* notice) { overlayActive = *reinterpret_cast<std::uint8_t*>(notice); }
};

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(SteamAPI_Init()); }
    void TearDown() override {
        SteamAPI_Shutdown();
        store::headless::setInitResult(true);
        store::headless::setCountry(nullptr);
    }
};

TEST_F(StoreTest, NoticesReachTheRecordsOfTheirIdInOrder) {
    Owner owner;
    StoreCallback<Owner, StoreShutdownNotice> shutdown(&owner, &Owner::onShutdown);
    StoreCallback<Owner, StoreOverlayNotice> overlay(&owner, &Owner::onOverlay);
    SteamAPI_RegisterCallback(&shutdown, StoreShutdownNotice::k_iCallback);
    SteamAPI_RegisterCallback(&overlay, StoreOverlayNotice::k_iCallback);
    EXPECT_EQ(store::headless::registeredCount(704), 1);
    EXPECT_EQ(store::headless::registeredCount(331), 1);

    store::headless::raiseOverlay(true);
    store::headless::raiseOverlay(false);
    EXPECT_EQ(owner.overlayActive, -1);  // nothing runs before the dispatch
    SteamAPI_RunCallbacks();
    EXPECT_EQ(owner.overlayActive, 0);   // the later notice wins
    EXPECT_EQ(owner.shutdowns, 0);
    store::headless::raiseShutdown();
    SteamAPI_RunCallbacks();
    SteamAPI_RunCallbacks();
    EXPECT_EQ(owner.shutdowns, 1);

    SteamAPI_UnregisterCallback(&shutdown);
    store::headless::raiseShutdown();
    SteamAPI_RunCallbacks();
    EXPECT_EQ(owner.shutdowns, 1);
}

TEST_F(StoreTest, RecordsThatGoAwayAreNeverCalled) {
    Owner owner;
    auto first = std::make_unique<StoreCallback<Owner, StoreShutdownNotice>>(&owner, &Owner::onShutdown);
    auto second = std::make_unique<StoreCallback<Owner, StoreShutdownNotice>>(&owner, &Owner::onShutdown);
    SteamAPI_RegisterCallback(first.get(), 704);
    SteamAPI_RegisterCallback(second.get(), 704);
    owner.toDrop = second.get();  // the first handler unregisters the second
    store::headless::raiseShutdown();
    SteamAPI_RunCallbacks();
    EXPECT_EQ(owner.shutdowns, 1);

    owner.toDrop = nullptr;
    SteamAPI_RegisterCallback(second.get(), 704);
    second.reset();  // destroying a record unregisters it
    EXPECT_EQ(store::headless::registeredCount(704), 1);
    store::headless::raiseShutdown();
    SteamAPI_RunCallbacks();
    EXPECT_EQ(owner.shutdowns, 2);
}

TEST_F(StoreTest, ShutdownDropsWaitingNoticesAndTheUtilities) {
    Owner owner;
    StoreCallback<Owner, StoreShutdownNotice> shutdown(&owner, &Owner::onShutdown);
    SteamAPI_RegisterCallback(&shutdown, 704);
    store::headless::raiseShutdown();
    ASSERT_NE(SteamUtils(), nullptr);
    SteamAPI_Shutdown();
    EXPECT_EQ(SteamUtils(), nullptr);
    SteamAPI_RunCallbacks();
    ASSERT_TRUE(SteamAPI_Init());
    SteamAPI_RunCallbacks();
    EXPECT_EQ(owner.shutdowns, 0);

    store::headless::setInitResult(false);
    EXPECT_FALSE(SteamAPI_Init());
    EXPECT_EQ(SteamUtils(), nullptr);
}

TEST_F(StoreTest, CountryIsTwoLettersAndCanBeSet) {
    const char* country = SteamUtils()->GetIPCountry();
    ASSERT_EQ(std::strlen(country), 2u);
    store::headless::setCountry("JP");
    EXPECT_STREQ(SteamUtils()->GetIPCountry(), "JP");
}

// Registration from the game thread while the UI thread dispatches.
TEST_F(StoreTest, RegistrationFromAnotherThreadWhileDispatching) {
    Owner owner;
    std::atomic<bool> stop{false};
    std::atomic<bool> finished{false};
    std::thread ui([&] {
        while (!stop) {
            store::headless::raiseOverlay(true);
            SteamAPI_RunCallbacks();
        }
        finished = true;
    });
    for (int i = 0; i < 200; ++i) {
        StoreCallback<Owner, StoreOverlayNotice> overlay(&owner, &Owner::onOverlay);
        SteamAPI_RegisterCallback(&overlay, 331);
    }  // each record unregisters as it goes
    stop = true;
    ASSERT_TRUE(testsupport::waitUntil([&] { return finished.load(); })) << "the dispatching thread never stopped";
    ui.join();
    EXPECT_EQ(store::headless::registeredCount(331), 0);
}

}  // namespace
