#include <gtest/gtest.h>

#include "prog/game/system/sAccountManager.h"
#include "tests/engine/network/NetTestPeer.h"

namespace {

// The sign-in state is the network system's active context: local, online
// or none.
TEST_F(NetTest, AccountSignInStateFollowsTheNetworkSystem) {
    NetTestPeer peer(hub, alice);
    sAccountManager account;
    EXPECT_EQ(account.getSignInState(), sAccountManager::SIGN_IN_NONE);
    sNetwork& network = peer.start();
    network.bootup(0, 2, 0, 0);
    EXPECT_EQ(account.getSignInState(), sAccountManager::SIGN_IN_NONE);  // signing in
    peer.frame();
    peer.frame();
    EXPECT_EQ(account.getSignInState(), sAccountManager::SIGN_IN_ONLINE);
    network.setService(sNetwork::SERVICE_SOCKET, 0);
    network.bootup(0, 1, 0, 0);
    peer.frame();  // asks to sign in
    peer.frame();  // signed in
    EXPECT_EQ(account.getSignInState(), sAccountManager::SIGN_IN_LOCAL);
    hub.stop();  // the socket service does not mind
    peer.frame();
    EXPECT_EQ(account.getSignInState(), sAccountManager::SIGN_IN_LOCAL);
}

}  // namespace
