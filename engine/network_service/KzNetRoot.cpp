#include "engine/network_service/KzNetRoot.h"

#include "engine/network_service/KzNetClock.h"
#include "engine/network_service/KzNetP2p.h"
#include "engine/network_service/KzNetLocalStorage.h"
#include "engine/network_service/KzNetRanking.h"
#include "engine/network_service/KzNetPlatformState.h"
#include "engine/network_service/KzNetSocket.h"
#include "engine/network_service/KzNetSteamSession.h"
#include "engine/network_service/KzNetServiceError.h"
#include "engine/network_service/KzNetSteamContext.h"
#include "engine/network_service/KzNetUserStats.h"
#include "engine/network_service/KzNetWinsockContext.h"
#include "engine/network_service/KzNetWinsockP2p.h"
#include "engine/network_service/KzNetWinsockSession.h"
#include "engine/network_service/nNetworkPeerSet.h"
#include "platform/winsock/WinSock.h"

KzNetRoot::KzNetRoot(const KzNetStartParams* params) : mpSet(&nNetwork::PeerSet::current()) {
    mpSet->mpRoot = this;
    mpSet->mpPrimaryContext = nullptr;
    mpServiceError = new KzNetServiceError();
    mpUserStats = new KzNetUserStats();
    start(params);
}

KzNetRoot::~KzNetRoot() {
    {
        Lock guard(this);
        delete mpPlatformState;
        mpPlatformState = nullptr;
        WSACleanup();
        for (KzNetContext*& context : mpContext) context = nullptr;
    }
    // The tick of the achievements' drain must not reach them again.
    KzNetUserStats* stats = mpUserStats;
    mpUserStats = nullptr;
    delete stats;
    delete mpServiceError;
    if (mpSet->mpRoot == this) mpSet->mpRoot = nullptr;
}

KzNetRoot* KzNetRoot::getInstance() { return nNetwork::PeerSet::current().mpRoot; }

void KzNetRoot::start(const KzNetStartParams* params) {
    Lock guard(this);
    WSADATA data;
    mWinsockStarted = WSAStartup(MAKEWORD(2, 2), &data) == 0 && data.wVersion == MAKEWORD(2, 2);
    if (!mWinsockStarted) return;
    mpPlatformState = new KzNetPlatformState();
    if (!mpPlatformState || !params) return;
    mpPlatformState->setWindow(params->mWindow);
    mpPlatformState->setTitleHash(params->mTitle);
    mpPlatformState->setAchievements(params->mFirstAchievement, params->mAchievementCount);
    mpPlatformState->setFormats(params->mAchievementFormat, params->mLeaderboardFormat);
}

KzNetPlatformState* KzNetRoot::getPlatformState() const { return mpPlatformState; }

void KzNetRoot::registerContext(KzNetContext* context) {
    Lock guard(this);
    for (KzNetContext*& slot : mpContext) {
        if (!slot) {
            slot = context;
            return;
        }
    }
}

void KzNetRoot::unregisterContext(KzNetContext* context) {
    Lock guard(this);
    for (KzNetContext*& slot : mpContext)
        if (slot == context) slot = nullptr;
}

void KzNetRoot::registerPrimaryContext(KzNetContext* context) {
    Lock guard(this);
    if (!mpSet->mpPrimaryContext) mpSet->mpPrimaryContext = context;
}

void KzNetRoot::unregisterPrimaryContext(KzNetContext* context) {
    Lock guard(this);
    if (mpSet->mpPrimaryContext == context) mpSet->mpPrimaryContext = nullptr;
}

KzNetContext* KzNetRoot::createContext(s32 userIndex, s32 service) {
    switch (service) {
        case SERVICE_SOCKET:
            return new KzNetWinsockContext(userIndex);
        case SERVICE_STORE:
            return new KzNetSteamContext(userIndex);
        default:
            return nullptr;
    }
}

KzNetSession* KzNetRoot::createSession(KzNetContext* context, s32 service) {
    switch (service) {
        case SERVICE_SOCKET:
            return new KzNetWinsockSession(context);
        case SERVICE_STORE:
            return new KzNetSteamSession(context);
        default:
            return nullptr;
    }
}

KzNetP2p* KzNetRoot::createPeerLink(KzNetContext* context, s32 service) {
    switch (service) {
        case SERVICE_SOCKET:
            return new KzNetWinsockP2p(context);
        case SERVICE_STORE:
            return new KzNetSteamP2p(context);
        default:
            return nullptr;
    }
}

KzNetSocket* KzNetRoot::createSocket(s32 family, s32 kind, u32 options) {
    return family == 2 ? new KzNetSocket(kind, options) : nullptr;
}

KzNetStorage* KzNetRoot::createStorage(KzNetContext* context, s32 service, u32 flags) {
    if (service != SERVICE_SOCKET || !(flags & 2)) return nullptr;
    if (flags & 8) return new KzNetLocalStorage(context, KzNetLocalStorage::KIND_TITLE);
    if (flags & 16) return new KzNetLocalStorage(context, KzNetLocalStorage::KIND_USER);
    return nullptr;
}

KzNetRanking* KzNetRoot::createRanking(KzNetContext* context) { return new KzNetRanking(context); }

void KzNetRoot::tick(KzNetObject* object) {
    KzNetClock::getInstance().advance();
    if (mpUserStats) mpUserStats->update();
    if (!mpPlatformState) return;
    mpPlatformState->update();
    if (mpPlatformState->isFatal() && object && !object->isFatal()) {
        object->copyFatalFrom(mpPlatformState);
    }
}

void KzNetRoot::clearAllFatal() {
    lock();
    unlock();
    if (mpPlatformState) mpPlatformState->clearFatal();
    clearFatal();
}

void KzNetRoot::acceptLobbyInvitation(u64 lobby) {
    if (mpPlatformState) mpPlatformState->startInvitation(lobby, 0);
}
