#pragma once
// KzNetWinsockP2p: the peer link of the socket service. It carries a
// session's datagrams between this peer and up to 16 members over one UDP
// socket bound to this peer's peer-to-peer port; the socket is made with the
// first link and deleted when the last one closes. A datagram is delivered
// only when its source address and port are a link's.
//
// The peer record the socket session fills (a 32-byte work area that stays
// in this process): the peer's IPv4 address (network order), the peer's
// peer-to-peer port and the local port to bind (host order).
//
//   u8 record[KzNetP2p::PEER_RECORD_SIZE];
//   KzNetWinsockP2p::writePeerRecord(record, {address, peerPort}, ownPort);
//   link->openLink(&sequence, record);   // onLinkOpened(sequence, index)
#include "engine/network_service/KzNetP2p.h"
#include "engine/network_service/KzNetSocket.h"

class KzNetWinsockP2p : public KzNetP2p {
public:
    static constexpr u32 RECEIVE_SIZE = 1024;

    struct PeerRecord {
        KzNetSocketAddress mPeer;
        u16 mLocalPort = 0;
    };
    static void writePeerRecord(u8* record, const KzNetSocketAddress& peer, u16 localPort);
    static PeerRecord readPeerRecord(const u8* record);

    explicit KzNetWinsockP2p(KzNetContext* context);
    ~KzNetWinsockP2p() override;

    bool isOpen(s32 index) override;
    // Index -1 sends to every open link and answers 0 whatever they answer.
    s32 send(s32 index, const void* bytes, u32 length) override;
    void close(s32 index) override;
    s32 stepOpen(KzNetRequest* request) override;

    bool hasSocket() const { return mpSocket != nullptr; }
    // The address the socket is bound to (port 0 without a socket).
    KzNetSocketAddress getLocalAddress() const;

protected:
    void updateService() override;

private:
    struct Link {
        bool mInUse = false;
        bool mIsOpen = false;
        u32 mAddress = 0;
        u16 mPort = 0;
    };
    s32 sendLink(s32 index, const void* bytes, u32 length);
    // Index -1: every open link, errors ignored.
    void sendEveryLink(const void* bytes, u32 length);

    s32 mSocketKind = KzNetSocket::KIND_DATAGRAM;
    KzNetSocket* mpSocket = nullptr;
    u8 mReceive[RECEIVE_SIZE] = {};
    Link mLink[LINK_MAX];
};
