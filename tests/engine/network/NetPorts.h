#pragma once
// Free loopback UDP ports for tests that bind fixed ports, so parallel test
// programs do not collide: the system picks each one.
#include <vector>

#include "engine/network_service/KzNetSocket.h"

inline std::vector<u16> freeUdpPorts(u32 count) {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    std::vector<KzNetSocket*> held;
    std::vector<u16> ports;
    for (u32 i = 0; i < count; ++i) {
        auto* s = new KzNetSocket(KzNetSocket::KIND_DATAGRAM, 0);
        KzNetSocketAddress any{0, 0};
        s->bind(&any);
        KzNetSocketAddress local;
        SOCKADDR_IN_WS a{};
        int length = sizeof(a);
        getsockname(s->getHandle(), &a, &length);
        local.mPort = ntohs(a.sin_port);
        ports.push_back(local.mPort);
        held.push_back(s);  // held until all are drawn: no port twice
    }
    for (KzNetSocket* s : held) delete s;
    WSACleanup();
    return ports;
}
