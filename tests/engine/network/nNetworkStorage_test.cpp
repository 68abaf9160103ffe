// The network system's storage object over a socket user's local storages.
#include "engine/network/nNetworkStorage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "NetTestPeer.h"
#include "engine/core/KzFile.h"
#include "engine/network_service/KzNetLocalStorage.h"
#include "tests/support/TempFolder.h"

namespace {

class NetStorageTest : public NetTest {
protected:
    TempFolder folder;
    std::string previous = getCurrentFolder();
    NetTestPeer peer{hub, alice};
    sNetwork& net = peer.start();
    nNetwork::Storage* storage = nullptr;

    NetStorageTest() {
        EXPECT_TRUE(setCurrentFolder(folder.str().c_str()));
        net.bootup(0, 1, sNetwork::SERVICE_SOCKET, 0);
        frames(3);
        EXPECT_TRUE(net.isUserSignedIn(0, sNetwork::SERVICE_SOCKET));
        net.createStorage();
        storage = net.getStorage();
        std::filesystem::create_directories(folder.path / "KzNetLocalTitleStorage");
        std::ofstream(folder.path / "KzNetLocalTitleStorage" / "profile.dat") << "0123456789";
    }
    ~NetStorageTest() override {
        peer.use();
        net.destroyStorage();
        setCurrentFolder(previous.c_str());
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) peer.frame();
    }
};

TEST_F(NetStorageTest, OpensReadsAndClosesInTheBackground) {
    EXPECT_FALSE(storage->read(nullptr, 0));  // not open
    storage->setUser(0, sNetwork::SERVICE_SOCKET, 2 | 8);
    ASSERT_TRUE(storage->open("profile.dat"));
    EXPECT_EQ(storage->getState(), nNetwork::Storage::STATE_OPEN);
    EXPECT_FALSE(storage->open("again.dat"));
    frames(1);
    char buffer[32] = {};
    ASSERT_TRUE(storage->read(buffer, sizeof(buffer)));
    EXPECT_EQ(storage->getState(), nNetwork::Storage::STATE_READING);
    frames(1);
    EXPECT_TRUE(storage->isReadDone());
    EXPECT_EQ(storage->getBytesRead(), 10u);
    EXPECT_EQ(std::string(buffer, 10), "0123456789");
    EXPECT_EQ(storage->getState(), nNetwork::Storage::STATE_OPEN);

    // Closing hands the service to a closing slot until its close has run.
    storage->close();
    EXPECT_EQ(storage->getService(), nullptr);
    EXPECT_TRUE(storage->isClosedThisFrame());
    EXPECT_EQ(storage->getClosingCount(), 1u);
    frames(2);
    EXPECT_EQ(storage->getClosingCount(), 0u);
    EXPECT_FALSE(storage->isClosedThisFrame());
}

TEST_F(NetStorageTest, AFailedReadClosesTheServiceAndKeepsTheFirstError) {
    storage->setUser(0, sNetwork::SERVICE_SOCKET, 2 | 8);
    ASSERT_TRUE(storage->open("profile.dat"));
    frames(1);
    ASSERT_TRUE(storage->read(nullptr, 8));  // no buffer: the storage refuses it
    frames(3);
    EXPECT_TRUE(storage->isReadDone());
    KzNetErrorRecord error;
    ASSERT_TRUE(storage->getError(&error));
    EXPECT_EQ(error.mNo, KzNetStorage::ERROR_ARGUMENT);
    EXPECT_EQ(error.mCause, 1);
    EXPECT_EQ(storage->getService(), nullptr);
    EXPECT_EQ(storage->getState(), nNetwork::Storage::STATE_CLOSED);
}

TEST_F(NetStorageTest, ServicesWithoutAStorageOrUserAreRefused) {
    storage->setUser(0, sNetwork::SERVICE_SOCKET, 2);  // neither title nor user storage
    EXPECT_FALSE(storage->open("profile.dat"));
    storage->setUser(3, sNetwork::SERVICE_SOCKET, 2 | 8);  // nobody signed in there
    EXPECT_FALSE(storage->open("profile.dat"));
    // The user's own storage opens, and the context going away closes it.
    storage->setUser(0, sNetwork::SERVICE_SOCKET, 2 | 16);
    ASSERT_TRUE(storage->open("mine.dat"));
    KzNetContext* context = net.findContext(0, sNetwork::SERVICE_SOCKET);
    frames(1);
    EXPECT_FALSE(storage->onContextGone(context));  // still closing in a slot
    EXPECT_EQ(storage->getService(), nullptr);
    frames(2);
    EXPECT_TRUE(storage->onContextGone(context));
}

TEST_F(NetStorageTest, ABusyStorageHoldsTheSignOutUntilItHasClosed) {
    storage->setUser(0, sNetwork::SERVICE_SOCKET, 2 | 8);
    ASSERT_TRUE(storage->open("profile.dat"));
    frames(1);
    nNetwork::Context& c = net.mContext[0];
    net.shutdownUser(0, 0);
    frames(1);
    EXPECT_EQ(c.mState, 5);
    EXPECT_EQ(storage->getService(), nullptr);  // closed by the shutdown
    EXPECT_EQ(c.mSignOutRequest, 0u);
    for (int i = 0; i < 5 && storage->getClosingCount() > 0; ++i) {
        frames(1);
        EXPECT_EQ(c.mSignOutRequest, 0u);  // seen busy before the slot closed
    }
    ASSERT_EQ(storage->getClosingCount(), 0u);
    frames(1);
    EXPECT_NE(c.mSignOutRequest, 0u);

    // Opened again while the sign-out runs: the signed-off context stays
    // until the storage has let go of it.
    storage->setUser(0, sNetwork::SERVICE_SOCKET, 2 | 8);
    ASSERT_TRUE(storage->open("profile.dat"));
    frames(1);
    EXPECT_FALSE(c.mIsSignedOn);
    EXPECT_EQ(c.mState, 5);
    for (int i = 0; i < 5 && c.mState != 0; ++i) frames(1);
    EXPECT_EQ(c.mState, 0);
    EXPECT_EQ(storage->getClosingCount(), 0u);
}

TEST_F(NetStorageTest, ServicesGoWithTheirContextWhenItIsReset) {
    storage->setUser(0, sNetwork::SERVICE_SOCKET, 2 | 8);
    ASSERT_TRUE(storage->open("profile.dat"));
    frames(1);
    storage->setUser(0, sNetwork::SERVICE_SOCKET, 2 | 16);  // the title storage closes in a slot
    ASSERT_TRUE(storage->open("mine.dat"));
    ASSERT_EQ(storage->getClosingCount(), 1u);
    net.setService(sNetwork::SERVICE_STORE, 0);  // resets the socket user's context
    EXPECT_EQ(storage->getService(), nullptr);
    EXPECT_EQ(storage->getClosingCount(), 0u);
    frames(2);  // nothing is left that works on the deleted context
}

}  // namespace
