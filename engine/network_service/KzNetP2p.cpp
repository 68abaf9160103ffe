#include "engine/network_service/KzNetP2p.h"

#include <cstring>

#include "engine/network_service/KzNetContext.h"
#include "engine/network_service/KzNetRoot.h"
#include "engine/network_service/nNetworkPeerSet.h"
#include "platform/win32/Clock.h"

namespace {
// The opening packet that makes the store open a peer session.
constexpr u8 kOpening[6] = {'S', 't', 'e', 'a', 'm', '\0'};
}  // namespace

// ---- the base ----

KzNetP2p::KzNetP2p(KzNetContext* context) : mpSet(&nNetwork::PeerSet::current()), mQueue(this), mpContext(context) {
    mQueue.shareLock(this);
    if (mpContext) mpContext->addChild(this);
}

KzNetP2p::~KzNetP2p() {
    shutdown();
    if (mpContext) mpContext->removeChild(this);
    mQueue.setHandler(nullptr);
}

void KzNetP2p::releaseParent(KzNetObject* parent) {
    Lock guard(this);
    if (leaveParent(mpContext, parent, ERROR_NO_CONTEXT)) mpContext = nullptr;
}

void KzNetP2p::shutdown() {
    if (mIsShutDown) return;
    mIsDestroying = true;
    if (mQueue.isBusy()) {
        setFatal(ERROR_DESTROYED, 0, KZ_NET_NO_NATIVE);
        while (mQueue.isBusy()) {
            if (KzNetRoot* root = mpSet->mpRoot) root->tick(this);
            update();
            if (mQueue.isBusy()) Sleep(17);
        }
    }
    Lock guard(this);
    for (u32 i = 0; i < LINK_MAX; ++i) close(static_cast<s32>(i));
    if (mpListener) mpListener->onDetach();
    mpListener = nullptr;
    mIsShutDown = true;
}

s32 KzNetP2p::openLink(u32* sequence, const u8* peerRecord) {
    u8* copy = new u8[PEER_RECORD_SIZE]();
    if (peerRecord) std::memcpy(copy, peerRecord, PEER_RECORD_SIZE);
    return mQueue.push(sequence, REQUEST_OPEN, KzNetRequestQueue::FLAG_NEED_ANSWER | KzNetRequestQueue::FLAG_REENTRANT,
                       {reinterpret_cast<uintptr_t>(copy), static_cast<uintptr_t>(-1)});
}

void KzNetP2p::setListener(Listener* listener) {
    Lock guard(this);
    mpListener = listener;
}

void KzNetP2p::update() {
    Lock guard(this);
    followFatal(mpContext, ERROR_NO_CONTEXT);
    if (isFatal() && mFatalState == 0) {
        mFatalState = 1;
        KzNetErrorRecord error;
        getFatal(&error);
        if (mpListener) mpListener->onFatal(&error);
        mFatalState = 2;
    }
    mQueue.update();
    if (!isFatal()) updateService();
    if (mFatalState == 2 && !mQueue.isBusy()) {
        for (u32 i = 0; i < LINK_MAX; ++i) close(static_cast<s32>(i));
        if (mpListener) mpListener->onDead();
        mFatalState = 3;
    }
}

s32 KzNetP2p::onStart(KzNetRequest* request) {
    if (!mpContext && !isFatal()) setFatal(ERROR_NO_CONTEXT, 0, KZ_NET_NO_NATIVE);
    if (!isFatal()) return 0;
    request->copyFatalFrom(this);
    return -1;
}

s32 KzNetP2p::step(KzNetRequest* request) { return request->mId == REQUEST_OPEN ? stepOpen(request) : 1; }

void KzNetP2p::onFinish(KzNetRequest* request) {
    if (request->mId != REQUEST_OPEN) return;
    delete[] reinterpret_cast<u8*>(request->getArgument(0));
    request->mArgument[0] = 0;
}

void KzNetP2p::notify(KzNetRequest* request) {
    KzNetErrorRecord error;
    request->getFatal(&error);
    reportOpenFailed(request, &error);
}

const u8* KzNetP2p::peerRecordOf(KzNetRequest* request) { return reinterpret_cast<const u8*>(request->getArgument(0)); }

void KzNetP2p::reportOpened(KzNetRequest* request, s32 index) {
    Lock guard(this);
    if (!request->mIsNeedAnswer || !mpListener) return;
    if (isFatal()) {
        KzNetErrorRecord fatal;
        getFatal(&fatal);
        mpListener->onLinkOpenFailed(request->mSequence, &fatal);
    } else {
        mpListener->onLinkOpened(request->mSequence, index);
    }
}

void KzNetP2p::reportOpenFailed(KzNetRequest* request, const KzNetErrorRecord* error) {
    Lock guard(this);
    if (request->mIsNeedAnswer && mpListener) mpListener->onLinkOpenFailed(request->mSequence, error);
}

void KzNetP2p::reportLinkError(s32 index, const KzNetErrorRecord* error) {
    Lock guard(this);
    if (mpListener && !isFatal()) mpListener->onLinkError(index, error);
}

void KzNetP2p::reportReceive(s32 index, const void* bytes, u32 length) {
    if (mpListener && !isFatal()) mpListener->onReceive(index, bytes, length);
}

// ---- the store link ----

KzNetSteamP2p::KzNetSteamP2p(KzNetContext* context) : KzNetP2p(context) {
    SteamAPI_RegisterCallback(&mRequestCallback, StoreP2PSessionRequestNotice::k_iCallback);
    SteamAPI_RegisterCallback(&mFailCallback, StoreP2PSessionConnectFailNotice::k_iCallback);
}

KzNetSteamP2p::~KzNetSteamP2p() {
    shutdown();
    SteamAPI_UnregisterCallback(&mRequestCallback);
    SteamAPI_UnregisterCallback(&mFailCallback);
}

void KzNetSteamP2p::writePeerRecord(u8* record, u64 user) {
    if (!record) return;
    std::memset(record, 0, PEER_RECORD_SIZE);
    for (u32 i = 0; i < 8; ++i) record[i] = static_cast<u8>(user >> (8 * i));
}

u64 KzNetSteamP2p::readPeerRecord(const u8* record) {
    u64 user = 0;
    if (!record) return 0;
    for (u32 i = 0; i < 8; ++i) user |= static_cast<u64>(record[i]) << (8 * i);
    return user;
}

bool KzNetSteamP2p::isOpen(s32 index) {
    Lock guard(this);
    return index >= 0 && index < static_cast<s32>(LINK_MAX) && mLink[index].mInUse && mLink[index].mIsOpen;
}

void KzNetSteamP2p::release(s32 index) { mLink[index] = Link(); }

s32 KzNetSteamP2p::stepOpen(KzNetRequest* request) {
    Lock guard(this);
    auto failWith = [&](s32 no, s32 native) {
        const s32 index = static_cast<s32>(request->getArgument(1));
        if (index >= 0 && index < static_cast<s32>(LINK_MAX)) release(index);
        request->setFatal(no, 0, native);
        KzNetErrorRecord error;
        request->getFatal(&error);
        reportOpenFailed(request, &error);
        return 1;
    };
    ISteamNetworking* net = SteamNetworking();
    if (request->mPhase == 0) {
        if (!net) return failWith(ERROR_NO_INTERFACE, KZ_NET_NO_NATIVE);
        s32 index = -1;
        for (u32 i = 0; i < LINK_MAX && index < 0; ++i)
            if (!mLink[i].mInUse) index = static_cast<s32>(i);
        if (index < 0) return failWith(ERROR_NO_RECORD, KZ_NET_NO_NATIVE);
        Link& link = mLink[index];
        link.mInUse = true;
        link.mUser = readPeerRecord(peerRecordOf(request));
        request->mArgument[1] = static_cast<uintptr_t>(index);
        net->SendP2PPacket(link.mUser, kOpening, sizeof(kOpening), k_EP2PSendUnreliable, 0);
        request->mPhase = 1;
        return 0;
    }
    const s32 index = static_cast<s32>(request->getArgument(1));
    if (index < 0 || index >= static_cast<s32>(LINK_MAX)) return failWith(ERROR_NO_RECORD, KZ_NET_NO_NATIVE);
    Link& link = mLink[index];
    if (link.mFailed) return failWith(ERROR_OPEN_FAILED, link.mError);
    if (!net) return failWith(ERROR_NO_INTERFACE, KZ_NET_NO_NATIVE);
    P2PSessionState_t state{};
    if (!net->GetP2PSessionState(link.mUser, &state)) return 0;
    if (state.m_eP2PSessionError) return failWith(ERROR_OPEN_FAILED, state.m_eP2PSessionError);
    if (!state.m_bConnectionActive) return 0;
    link.mIsOpen = true;
    reportOpened(request, index);
    return 1;
}

s32 KzNetSteamP2p::send(s32 index, const void* bytes, u32 length) {
    Lock guard(this);
    if (index < 0 || index >= static_cast<s32>(LINK_MAX) || !mLink[index].mInUse) return 0;
    ISteamNetworking* net = SteamNetworking();
    KzNetErrorRecord error;
    if (!net) {
        error = {ERROR_SEND_IMPOSSIBLE, 0, -1};
    } else if (net->SendP2PPacket(mLink[index].mUser, bytes, length, k_EP2PSendUnreliable, 0)) {
        return static_cast<s32>(length);
    } else {
        P2PSessionState_t state{};
        net->GetP2PSessionState(mLink[index].mUser, &state);
        error = {ERROR_SEND_REFUSED, state.m_eP2PSessionError, -1};
    }
    reportLinkError(index, &error);
    close(index);
    return error.mNo;
}

void KzNetSteamP2p::close(s32 index) {
    Lock guard(this);
    if (index < 0 || index >= static_cast<s32>(LINK_MAX) || !mLink[index].mInUse) return;
    if (ISteamNetworking* net = SteamNetworking()) net->CloseP2PSessionWithUser(mLink[index].mUser);
    release(index);
}

void KzNetSteamP2p::updateService() {
    if (!SteamAPI_IsSteamRunning()) {
        setFatal(ERROR_NOT_RUNNING, 0, KZ_NET_NO_NATIVE);
        return;
    }
    ISteamNetworking* net = SteamNetworking();
    if (!net) return;
    u32 size = 0;
    while (net->IsP2PPacketAvailable(&size, 0)) {
        u64 user = 0;
        if (!net->ReadP2PPacket(mReceive, RECEIVE_SIZE, &size, &user, 0)) break;
        if (size > RECEIVE_SIZE) continue;
        if (size == sizeof(kOpening) && std::memcmp(mReceive, kOpening, sizeof(kOpening)) == 0) continue;
        for (u32 i = 0; i < LINK_MAX; ++i) {
            if (mLink[i].mInUse && mLink[i].mUser == user) {
                reportReceive(static_cast<s32>(i), mReceive, size);
                break;
            }
        }
    }
}

void KzNetSteamP2p::onSessionRequest(StoreP2PSessionRequestNotice* notice) {
    Lock guard(this);
    for (const Link& link : mLink) {
        if (link.mInUse && link.mUser == notice->m_steamIDRemote) {
            if (ISteamNetworking* net = SteamNetworking()) net->AcceptP2PSessionWithUser(notice->m_steamIDRemote);
            return;
        }
    }
}

void KzNetSteamP2p::onConnectFail(StoreP2PSessionConnectFailNotice* notice) {
    Lock guard(this);
    for (u32 i = 0; i < LINK_MAX; ++i) {
        Link& link = mLink[i];
        if (!link.mInUse || link.mUser != notice->m_steamIDRemote) continue;
        link.mFailed = true;
        link.mError = notice->m_eP2PSessionError;
        if (link.mIsOpen) {
            const KzNetErrorRecord error{ERROR_OPEN_FAILED, 0, notice->m_eP2PSessionError};
            reportLinkError(static_cast<s32>(i), &error);
            close(static_cast<s32>(i));
        }
    }
}
