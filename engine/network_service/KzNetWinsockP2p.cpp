#include "engine/network_service/KzNetWinsockP2p.h"

#include "engine/network_service/KzNetRoot.h"
#include "engine/network_service/nNetworkPeerSet.h"

void KzNetWinsockP2p::writePeerRecord(u8* record, const KzNetSocketAddress& peer, u16 localPort) {
    if (!record) return;
    for (u32 i = 0; i < PEER_RECORD_SIZE; ++i) record[i] = 0;
    for (u32 i = 0; i < 4; ++i) record[i] = static_cast<u8>(peer.mAddress >> (8 * i));
    record[4] = static_cast<u8>(peer.mPort);
    record[5] = static_cast<u8>(peer.mPort >> 8);
    record[6] = static_cast<u8>(localPort);
    record[7] = static_cast<u8>(localPort >> 8);
}

KzNetWinsockP2p::PeerRecord KzNetWinsockP2p::readPeerRecord(const u8* record) {
    PeerRecord out;
    if (!record) return out;
    for (u32 i = 0; i < 4; ++i) out.mPeer.mAddress |= static_cast<u32>(record[i]) << (8 * i);
    out.mPeer.mPort = static_cast<u16>(record[4] | record[5] << 8);
    out.mLocalPort = static_cast<u16>(record[6] | record[7] << 8);
    return out;
}

KzNetWinsockP2p::KzNetWinsockP2p(KzNetContext* context) : KzNetP2p(context) {}

KzNetWinsockP2p::~KzNetWinsockP2p() {
    shutdown();
    Lock guard(this);
    delete mpSocket;
    mpSocket = nullptr;
}

KzNetSocketAddress KzNetWinsockP2p::getLocalAddress() const {
    KzNetSocketAddress out;
    if (mpSocket) mpSocket->getLocalAddress(&out);
    return out;
}

bool KzNetWinsockP2p::isOpen(s32 index) {
    Lock guard(this);
    return index >= 0 && index < static_cast<s32>(LINK_MAX) && mLink[index].mInUse && mLink[index].mIsOpen;
}

s32 KzNetWinsockP2p::stepOpen(KzNetRequest* request) {
    Lock guard(this);
    s32 index = -1;
    for (u32 i = 0; i < LINK_MAX && index < 0; ++i)
        if (!mLink[i].mInUse) index = static_cast<s32>(i);
    auto failWith = [&](const KzNetErrorRecord& error) {
        if (index >= 0) mLink[index] = Link();
        request->setFatalError(&error);
        reportOpenFailed(request, &error);
        return 1;
    };
    if (index < 0) return failWith({ERROR_NO_RECORD, 0, KZ_NET_NO_NATIVE});
    mLink[index].mInUse = true;  // taken while the socket is made
    const PeerRecord peer = readPeerRecord(peerRecordOf(request));
    if (!mpSocket) {
        KzNetRoot* root = mpSet->mpRoot;
        mpSocket = root ? root->createSocket(2, mSocketKind, 0) : nullptr;
        if (!mpSocket) {
            setFatal(ERROR_NO_RECORD, 0, KZ_NET_NO_NATIVE);
            return failWith({ERROR_NO_RECORD, 0, KZ_NET_NO_NATIVE});
        }
        if (mpSocket->isFatal()) {
            KzNetErrorRecord error;
            mpSocket->getFatal(&error);
            setFatalError(&error);
            delete mpSocket;
            mpSocket = nullptr;
            return failWith(error);
        }
        KzNetSocketAddress local;
        mpSocket->getAnyAddress(&local.mAddress);
        local.mPort = peer.mLocalPort;
        if (mpSocket->bind(&local) != 1) {
            KzNetErrorRecord error;
            mpSocket->getFatal(&error);
            // A socket that could not bind serves nobody: the next open makes
            // a new one.
            delete mpSocket;
            mpSocket = nullptr;
            return failWith(error);
        }
    }
    Link& link = mLink[index];
    link.mAddress = peer.mPeer.mAddress;
    link.mPort = peer.mPeer.mPort;
    link.mIsOpen = true;
    reportOpened(request, index);
    return 1;
}

s32 KzNetWinsockP2p::sendLink(s32 index, const void* bytes, u32 length) {
    const Link& link = mLink[index];
    if (!link.mInUse || !link.mIsOpen || !mpSocket) return 0;
    const KzNetSocketAddress to{link.mAddress, link.mPort};
    const s32 sent = mpSocket->send(&to, bytes, length);
    if (sent >= 0) return sent;
    KzNetErrorRecord error;
    mpSocket->getFatal(&error);
    reportLinkError(index, &error);
    close(index);
    return error.mNo;
}

void KzNetWinsockP2p::sendEveryLink(const void* bytes, u32 length) {
    if (!mpSocket) return;
    for (const Link& link : mLink) {
        if (!link.mInUse || !link.mIsOpen) continue;
        // One member's failed datagram concerns that member alone: it is
        // neither reported nor allowed to leave the shared socket fatal, so
        // every other link keeps its route.
        const bool wasFatal = mpSocket->isFatal();
        const KzNetSocketAddress to{link.mAddress, link.mPort};
        if (mpSocket->send(&to, bytes, length) < 0 && !wasFatal) mpSocket->clearFatal();
    }
}

s32 KzNetWinsockP2p::send(s32 index, const void* bytes, u32 length) {
    Lock guard(this);
    if (isFatal()) return mFatal.mNo;
    if (index == -1) {
        sendEveryLink(bytes, length);
        return 0;
    }
    if (index < 0 || index >= static_cast<s32>(LINK_MAX)) return 0;
    return sendLink(index, bytes, length);
}

void KzNetWinsockP2p::close(s32 index) {
    Lock guard(this);
    if (index < 0 || index >= static_cast<s32>(LINK_MAX)) return;
    mLink[index] = Link();
    for (const Link& link : mLink)
        if (link.mInUse) return;
    delete mpSocket;
    mpSocket = nullptr;
}

void KzNetWinsockP2p::updateService() {
    while (mpSocket && !isFatal()) {
        KzNetSocketAddress from;
        const s32 got = mpSocket->receive(&from, mReceive, RECEIVE_SIZE);
        if (got < 0) {
            copyFatalFrom(mpSocket);
            break;
        }
        if (got == 0) break;
        for (u32 i = 0; i < LINK_MAX; ++i) {
            const Link& link = mLink[i];
            if (link.mInUse && link.mAddress == from.mAddress && link.mPort == from.mPort) {
                reportReceive(static_cast<s32>(i), mReceive, static_cast<u32>(got));
                break;
            }
        }
    }
}
