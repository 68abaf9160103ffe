#include "engine/network_service/nNetworkPeerSet.h"

#include <atomic>

#include "platform/store/StoreClient.h"

namespace nNetwork {

namespace {
std::atomic<PeerSet*> gCurrent{nullptr};
}  // namespace

PeerSet::~PeerSet() {
    PeerSet* self = this;
    gCurrent.compare_exchange_strong(self, nullptr);
}

void PeerSet::makeCurrent() {
    gCurrent.store(this);
    if (mpStoreClient) mpStoreClient->makeCurrent();
}

PeerSet& PeerSet::current() {
    PeerSet* set = gCurrent.load();
    return set ? *set : defaultSet();
}

PeerSet& PeerSet::defaultSet() {
    static PeerSet set;
    return set;
}

}  // namespace nNetwork
