#pragma once
// The process-wide objects of the network layer, gathered so that several
// peers can live in one process: the network system, the network root, the
// platform state, the service-error holder, the store achievements object,
// the primary context and the store client they talk to. Each object
// publishes itself in the current set when it is made and leaves it when it
// goes; every "the one X" look-up reads the current set.
//
// A program has one set (the default). A test that runs two peers makes
// each peer's set current while it runs that peer's frame and callbacks:
//
//   nNetwork::PeerSet a, b;
//   a.mpStoreClient = &clientA;  b.mpStoreClient = &clientB;
//   a.makeCurrent();  sNetwork* na = new sNetwork;  ...  na->move();
//   b.makeCurrent();  sNetwork* nb = new sNetwork;  ...  nb->move();
namespace store {
class Client;
}
class sNetwork;
class sRemoteProcedure;
class KzNetRoot;
class KzNetPlatformState;
class KzNetServiceError;
class KzNetUserStats;
class KzNetContext;

namespace nNetwork {

struct PeerSet {
    sNetwork* mpNetwork = nullptr;
    sRemoteProcedure* mpRemoteProcedure = nullptr;
    KzNetRoot* mpRoot = nullptr;
    KzNetPlatformState* mpPlatformState = nullptr;
    KzNetServiceError* mpServiceError = nullptr;
    KzNetUserStats* mpUserStats = nullptr;
    KzNetContext* mpPrimaryContext = nullptr;
    // The peer's store client; null leaves the process's current client.
    store::Client* mpStoreClient = nullptr;

    PeerSet() = default;
    PeerSet(const PeerSet&) = delete;
    PeerSet& operator=(const PeerSet&) = delete;
    // A set that goes away while current gives way to the default set.
    ~PeerSet();

    // Makes this set (and its store client) current.
    void makeCurrent();
    static PeerSet& current();
    static PeerSet& defaultSet();
};

}  // namespace nNetwork
