#include "engine/system/cFrameClock.h"
#include "engine/network/sNetwork.h"

#include "engine/core/KzPropertyList.h"
#include "engine/network/nNetworkAchievement.h"
#include "engine/network_service/nNetworkPeerSet.h"
#include "engine/network/nNetworkRanking.h"
#include "engine/network/nNetworkSession.h"
#include "engine/network/nNetworkSessionDatabase.h"
#include "engine/network/nNetworkSharedMemory.h"
#include "engine/network/nNetworkStorage.h"
#include "engine/network/nNetworkVoiceChat.h"

KZ_DTI_DEFINE(sNetwork, cSystem, 0, 0);

namespace {

// The network log: its level is 3 at program start.
struct NetworkLog {
    u32 mFlags = 0;
    s32 mLevel = 3;
};
NetworkLog gLog;


}  // namespace

sNetwork::sNetwork(const KzNetStartParams* params) : mpSet(&nNetwork::PeerSet::current()) {
    for (nNetwork::Context& context : mContext) context.setNetwork(this);
    setLockFlag(true);
    mpSet->mpNetwork = this;
    mSystemError = {};
    mpCore = new KzNetRoot(params);
    if (!mpCore) mSystemError = {ERROR_NO_ROOT, 0, KZ_NET_NO_NATIVE};
    cleanup();
}

sNetwork::~sNetwork() {
    // The shared-memory objects leave session slot 0's listeners before the
    // sessions go.
    for (u32 index = 0; index < SHARED_MEMORY_NUM; ++index) destroySharedMemory(index);
    cleanup();
    delete mpCore;
    mpCore = nullptr;
    if (mpSet->mpNetwork == this) mpSet->mpNetwork = nullptr;
}

sNetwork* sNetwork::getInstance() { return nNetwork::PeerSet::current().mpNetwork; }

s32 sNetwork::getLogLevel() const { return gLog.mLevel; }

void sNetwork::setLogLevel(s32 level) { gLog.mLevel = level; }


void sNetwork::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    cSystem::createProperty(list);
    list->add(P::accessor<P::TYPE_S32, &sNetwork::getLogLevel, &sNetwork::setLogLevel>("LogLevel", 0, this));
    list->add(P::group("SYSTEM"));
    list->add(P::field("mUnresponsiveLimit", 0, this, &mUnresponsiveLimit));
    list->add(P::field("mMuteListChange", 0, this, &mMuteListChange));
    list->add(P::groupEnd());
    list->add(P::objectField("mpCore", P::ATTR_NOSAVE, this, &mpCore, &KzNetObject::DTI));
    KzProperty contexts = P::array("mContext", P::ATTR_NOSAVE | P::ATTR_ARRAY, this, mContext, CONTEXT_NUM);
    contexts.mpClass = &nNetwork::Context::DTI;
    list->add(contexts);
    KzProperty sessions = P::array("mpSession", P::ATTR_NOSAVE | P::ATTR_ARRAY, this, mpSession, SESSION_NUM);
    sessions.mpClass = &nNetwork::Session::DTI;
    list->add(sessions);
    list->add(P::objectField("mpRanking", P::ATTR_NOSAVE, this, &mpRanking, &KzNetObject::DTI));
    list->add(P::objectField("mpStorage", P::ATTR_NOSAVE, this, &mpStorage, &KzObject::DTI));
}

void sNetwork::cleanup() {
    if (mpVoiceChat) destroyVoiceChat();
    destroyRanking();
    if (mpSession[0]) destroySessions();
    destroyAchievement();
    destroyStorage();
    for (nNetwork::Context& context : mContext) context.reset();
    mUnresponsiveLimit = 20000;
    mMuteListChange = false;
    setService(SERVICE_STORE, 0);
}

void sNetwork::move() {
    if (mpCore) {
        const bool wasFatal = mpCore->isFatal();
        mpCore->tick(mpCore);
        if (!wasFatal && mpCore->isFatal()) {
            mpCore->getFatal(&mSystemError);
            reportError(&mSystemError);
            onStateChange(0, STATE_NO_ROOT, &mSystemError);
        }
    }
    for (nNetwork::Context& context : mContext) context.update();
    for (nNetwork::Session* session : mpSession)
        if (session) session->update();
    for (nNetwork::Session* session : mpSession)
        if (session) session->dispatch();
    for (nNetwork::Session* session : mpSession)
        if (session) session->flush();
    if (mpRanking) mpRanking->update();
    if (mpVoiceChat) mpVoiceChat->update();
    if (mpAchievement) mpAchievement->update();
    if (mpStorage) mpStorage->update();
    mMuteListChange = false;
}

void sNetwork::createAchievement() {
    if (!mpAchievement) mpAchievement = new nNetwork::nAchievement::Object();
}

void sNetwork::destroyAchievement() {
    delete mpAchievement;
    mpAchievement = nullptr;
}

void sNetwork::createVoiceChat() {
    if (mpVoiceChat) return;
    mpVoiceChat = new nNetwork::VoiceChat();
    mpVoiceChat->start();
}

void sNetwork::destroyVoiceChat() {
    delete mpVoiceChat;
    mpVoiceChat = nullptr;
}

void sNetwork::createSharedMemory(u32 index) {
    if (index >= SHARED_MEMORY_NUM || mpSharedMemory[index]) return;
    mpSharedMemory[index] = new nNetwork::nSharedMemory2::Object();
    mpSharedMemory[index]->init(static_cast<s32>(index));
}

void sNetwork::destroySharedMemory(u32 index) {
    if (index >= SHARED_MEMORY_NUM || !mpSharedMemory[index]) return;
    mpSharedMemory[index]->shutdown();
    delete mpSharedMemory[index];
    mpSharedMemory[index] = nullptr;
}

void sNetwork::createRanking() {
    if (!mpRanking) mpRanking = new nNetwork::nRanking::Object();
}

void sNetwork::destroyRanking() {
    delete mpRanking;
    mpRanking = nullptr;
}

void sNetwork::createStorage() {
    if (!mpStorage) mpStorage = new nNetwork::Storage();
}

void sNetwork::destroyStorage() {
    delete mpStorage;
    mpStorage = nullptr;
}

// ---- local-user contexts ----

void sNetwork::setService(s32 service, s32 option) {
    lock();
    for (nNetwork::Context& context : mContext)
        if (context.mState != nNetwork::Context::STATE_NONE) context.reset();
    for (nNetwork::Context& context : mContext) {
        context.mService = service;
        context.mOption = option;
    }
    unlock();
}

s32 sNetwork::getService() const {
    for (const nNetwork::Context& context : mContext)
        if (context.mService != mContext[0].mService || context.mOption != mContext[0].mOption) return 0;
    return mContext[0].mService;
}

s32 sNetwork::getOption() const {
    for (const nNetwork::Context& context : mContext)
        if (context.mService != mContext[0].mService || context.mOption != mContext[0].mOption) return 0;
    return mContext[0].mOption;
}

void sNetwork::bootup(u32 userIndex, s32 reqLevel, s32 service, s32 option) {
    lock();
    if (service == 0) {
        service = getService();
        option = getOption();
    }
    bool allIdle = true;
    for (const nNetwork::Context& context : mContext) allIdle = allIdle && context.mState == nNetwork::Context::STATE_NONE;
    if (reqLevel != 0 && allIdle && mpCore) mpCore->clearAllFatal();
    nNetwork::Context* existing = const_cast<nNetwork::Context*>(userContext(userIndex, service));
    if (existing && existing->mService == service) {
        if (existing->mOption == option) {
            existing->mReqLevel = reqLevel;
            existing->bootup();
        }
    } else {
        for (nNetwork::Context& context : mContext) {
            if (context.mState != nNetwork::Context::STATE_NONE) continue;
            context.mUserIndex = userIndex;
            context.mReqLevel = reqLevel;
            context.mService = service;
            context.mOption = option;
            context.bootup();
            break;
        }
    }
    unlock();
}

void sNetwork::shutdown(s32 service) {
    lock();
    for (nNetwork::Context& context : mContext)
        if (service == 0 || context.mService == service) context.shutdown();
    unlock();
}

void sNetwork::shutdownUser(u32 userIndex, s32 service) {
    lock();
    for (nNetwork::Context& context : mContext)
        if (context.mUserIndex == userIndex && (service == 0 || context.mService == service)) context.shutdown();
    unlock();
}

const nNetwork::Context& sNetwork::activeContext() const { return mContext[getActiveIndex()]; }

u32 sNetwork::getActiveIndex() const {
    for (u32 i = 0; i < CONTEXT_NUM; ++i) {
        const s32 state = mContext[i].mState;
        if (state != nNetwork::Context::STATE_NONE && state != nNetwork::Context::STATE_SIGNED_OUT) return i;
    }
    return 0;
}

const nNetwork::Context* sNetwork::userContext(u32 userIndex, s32 service) const {
    for (const nNetwork::Context& context : mContext) {
        if (context.mState == nNetwork::Context::STATE_NONE || context.mUserIndex != userIndex) continue;
        if (service == 0 || context.mService == service) return &context;
    }
    return nullptr;
}

u32 sNetwork::getActiveUserIndex() const { return activeContext().mUserIndex; }

s32 sNetwork::getState() const { return rootDown() ? STATE_NO_ROOT : activeContext().mState; }

void sNetwork::getServiceError(KzNetErrorRecord* out) const {
    if (!out) return;
    *out = rootDown() ? mSystemError : activeContext().mServiceError;
}

bool sNetwork::isSignedIn() const {
    const s32 state = activeContext().mState;
    return state == nNetwork::Context::STATE_LOCAL || state == nNetwork::Context::STATE_ONLINE;
}

KzNetContext* sNetwork::getActiveContext() const { return activeContext().mpContext; }

KzNetUniqueIdList* sNetwork::getFriendList() const {
    KzNetContext* context = activeContext().mpContext;
    return context ? context->getFriendList() : nullptr;
}

s32 sNetwork::getUserState(u32 userIndex, s32 service) const {
    if (rootDown()) return STATE_NO_ROOT;
    const nNetwork::Context* context = userContext(userIndex, service);
    return context ? context->mState : 0;
}

s32 sNetwork::getUserOption(u32 userIndex, s32 service) const {
    const nNetwork::Context* context = userContext(userIndex, service);
    return context ? context->mOption : 0;
}

bool sNetwork::isUserSignedIn(u32 userIndex, s32 service) const {
    const nNetwork::Context* context = userContext(userIndex, service);
    return context && (context->mState == nNetwork::Context::STATE_LOCAL ||
                       context->mState == nNetwork::Context::STATE_ONLINE);
}

KzNetContext* sNetwork::findContext(u32 userIndex, s32 service) const {
    const nNetwork::Context* context = userContext(userIndex, service);
    return context ? context->mpContext : nullptr;
}

s32 sNetwork::getInviteState(u32 userIndex) const {
    const nNetwork::Context* context = userContext(userIndex, 0);
    return context ? context->mInviteState : 0;
}

void sNetwork::getInviteError(u32 userIndex, KzNetErrorRecord* out) const {
    if (const nNetwork::Context* context = userContext(userIndex, 0)) context->getInviteResult(out);
}

void sNetwork::getInviteData(u32 userIndex, void* out) const {
    if (const nNetwork::Context* context = userContext(userIndex, 0)) context->getInviteData(out);
}

void sNetwork::clearInvite(u32 userIndex) {
    if (const nNetwork::Context* context = userContext(userIndex, 0))
        const_cast<nNetwork::Context*>(context)->clearInvite();
}

void sNetwork::reportError(const KzNetErrorRecord* error) {
    if (!error) return;
    // Errors are no longer reported once the program is ending.
    const cFrameClock* clock = cFrameClock::getInstance();
    if (clock && clock->isEnding()) return;
    onServiceError(error);
}

void sNetwork::onContextState(u32 userIndex, s32 state, const KzNetErrorRecord* error) {
    if (rootDown()) return;
    if (error) reportError(error);
    onStateChange(userIndex, state, error);
}

bool sNetwork::clearReceiver(u32 channel) {
    if (channel >= RECEIVER_NUM) return false;
    mReceiver[channel].clear();
    if (mpSession[0]) mpSession[0]->mCallback.unregisterEntry(channel);
    return true;
}

void sNetwork::registerReceiver(u32 channel) {
    if (channel < RECEIVER_NUM && mpSession[0] && mReceiver[channel].getObject())
        mpSession[0]->mCallback.registerEntry(channel, &mReceiver[channel], true, false);
}

// ---- sessions ----

void sNetwork::createSession() { createSessions(1, &nNetwork::Session::DTI); }

void sNetwork::createSessions(u32 count, KzDTI* dti) {
    if (!dti || !dti->isKindOf(&nNetwork::Session::DTI)) return;
    if (!mBlockPool.hasMemory()) mBlockPool.allocate(getDTI()->getAllocator(), BLOCK_POOL_SIZE);
    for (u32 slot = 0; slot < SESSION_NUM && count > 0; ++slot) {
        if (mpSession[slot]) continue;
        auto* session = static_cast<nNetwork::Session*>(dti->newInstance());
        if (!session) break;
        mpSession[slot] = session;
        session->init();
        if (slot == 0)
            for (u32 channel = 0; channel < RECEIVER_NUM; ++channel) registerReceiver(channel);
        --count;
    }
    if (!mpSession[0]) mBlockPool.release();
}

void sNetwork::destroySessions() {
    for (nNetwork::Session*& session : mpSession) {
        if (!session) continue;
        session->close();
        delete session;
        session = nullptr;
    }
    mBlockPool.release();
}

nNetwork::SessionDatabase* sNetwork::getSessionData() const {
    return mpSession[0] ? mpSession[0]->getDatabase() : nullptr;
}

s32 sNetwork::getSessionState() const {
    const nNetwork::SessionDatabase* db = getSessionData();
    return db ? static_cast<s32>(db->getState()) : -1;
}

void sNetwork::closeSessions(u32 kind) {
    lock();
    for (nNetwork::Session* session : mpSession)
        if (session && (kind == 0 || session->mService == kind)) session->close();
    unlock();
}
