#pragma once
// Fills an engine session's database the way the session layer would, for
// tests that need members without running a join.
#include "engine/network/nNetworkRoute.h"
#include "engine/network/nNetworkSessionDatabase.h"
#include "engine/network/nNetworkTransport.h"
#include "tests/engine/network/NetTestPeer.h"

// Member m: store user 0x2000 + m with key 0x1000 + m, on its open route m.
// The transport, when given, hears that the route opened. False when the
// database refused the member.
inline bool addRouteMember(nNetwork::SessionDatabase& db, u32 m, nNetwork::Transport* transport, bool host = false) {
    const KzNetUserRecord other = storeUser(0x2000 + m, host);
    nNetwork::Route& route = db.getRoute(m);
    route.open(m, other.mId, nullptr);
    route.mPeerKey = 0x1000 + m;
    if (transport) transport->onRouteOpened(static_cast<s32>(m));
    return db.addMember(m, other);
}
