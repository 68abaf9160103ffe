#pragma once
// Test helpers of the network layer: a store hub on a driven clock with a
// loopback-only machine, and peers that each have their own set of the
// layer's process-wide objects and their own store client.
#include <gtest/gtest.h>

#include <memory>

#include "engine/network_service/KzNetClock.h"
#include "engine/network_service/KzNetUserRecord.h"
#include "engine/network_service/nNetworkPeerSet.h"
#include "engine/network/sNetwork.h"
#include "platform/store/StoreClient.h"
#include "platform/store/StoreHub.h"
#include "platform/win32/Clock.h"
#include "platform/winsock/WinSock.h"

// A valid user record of a store user.
inline KzNetUserRecord storeUser(u64 storeId, bool host = false) {
    KzNetUserRecord r;
    r.mValid = 1;
    r.mId.setStoreId(storeId);
    r.mIsHost = host;
    return r;
}

// One program instance: its set, its store client and (once made) its
// network system. Every call makes the peer current first.
struct NetTestPeer {
    nNetwork::PeerSet set;
    store::Client client;
    std::unique_ptr<sNetwork> network;

    NetTestPeer(store::Hub& hub, std::uint64_t user) : client(hub, user) {
        set.mpStoreClient = &client;
        set.makeCurrent();
        EXPECT_TRUE(SteamAPI_Init());
    }
    ~NetTestPeer() {
        set.makeCurrent();
        network.reset();
        SteamAPI_Shutdown();
        nNetwork::PeerSet::defaultSet().makeCurrent();
    }
    template <class Network = sNetwork>
    Network& start() {
        set.makeCurrent();
        auto made = std::make_unique<Network>();
        Network& result = *made;
        network = std::move(made);
        return result;
    }
    // The store's callbacks, then the network system's frame.
    void frame() {
        set.makeCurrent();
        SteamAPI_RunCallbacks();
        if (network) network->move();
    }
    void use() { set.makeCurrent(); }
};

// A hub with the users Alice and Bob, on a driven clock, seen from a
// loopback-only machine.
class NetTest : public ::testing::Test {
protected:
    NetTest() {
        winsock::headless::setLoopbackMachine();
        KzNetClock::getInstance().advance();  // take up the jump to the driven clock
    }
    ~NetTest() override {
        winsock::headless::resetMachine();
        nNetwork::PeerSet::defaultSet().makeCurrent();
    }
    win32::ManualClock clock{1'000'000 * win32::kCountsPerMs};
    store::Hub hub;
    std::uint64_t alice = hub.addUser("Alice");
    std::uint64_t bob = hub.addUser("Bob");
};
