#include "engine/network_service/KzNetContext.h"

#include "engine/core/KzPropertyList.h"
#include "engine/network_service/KzNetPlatformState.h"
#include "engine/network_service/KzNetRoot.h"
#include "engine/network_service/KzNetServiceError.h"
#include "engine/network_service/nNetworkPeerSet.h"
#include "platform/win32/Clock.h"

KzNetContext::KzNetContext(s32 serviceArgument)
    : mpSet(&nNetwork::PeerSet::current()), mServiceArgument(serviceArgument), mQueue(this) {
    if (KzNetRoot* root = getRoot()) {
        root->registerContext(this);
        root->registerPrimaryContext(this);
    }
}

KzNetContext::~KzNetContext() {
    KzNetObject* children[CHILD_MAX] = {};
    {
        Lock guard(this);
        if (mpListener) mpListener->onDetach();
        mpListener = nullptr;
        for (u32 i = 0; i < CHILD_MAX; ++i) {
            children[i] = mpChild[i];
            mpChild[i] = nullptr;
        }
    }
    // A service made on this context must not keep it. Told outside the
    // lock: a service takes its own lock first and then reads ours.
    for (KzNetObject* child : children)
        if (child) child->releaseParent(this);
    if (KzNetRoot* root = getRoot()) {
        root->unregisterContext(this);
        root->unregisterPrimaryContext(this);
    }
    mQueue.setHandler(nullptr);
}

KzNetRoot* KzNetContext::getRoot() const { return mpSet->mpRoot; }

void KzNetContext::createGroupProperty(KzPropertyList* list, const char* className) {
    using P = KzProperty;
    KzNetObject::createProperty(list);
    list->add(P::group(className));
    list->add(P::field("mIsStartSucceed", P::ATTR_READONLY, this, &mIsStartSucceed));
    list->add(P::field("mUniqueId", P::ATTR_READONLY, this, &mUniqueId));
    list->add(P::groupEnd());
}

void KzNetContext::setListener(Listener* listener) {
    Lock guard(this);
    mpListener = listener;
}

bool KzNetContext::addChild(KzNetObject* service) {
    Lock guard(this);
    for (KzNetObject*& child : mpChild) {
        if (!child) {
            child = service;
            return true;
        }
    }
    return false;
}

void KzNetContext::removeChild(KzNetObject* service) {
    Lock guard(this);
    for (KzNetObject*& child : mpChild)
        if (child == service) child = nullptr;
}

s32 KzNetContext::signIn(u32* sequenceOut, s32 level) {
    return mQueue.push(sequenceOut, REQUEST_SIGN_IN, KzNetRequestQueue::FLAG_NEED_ANSWER,
                       {static_cast<uintptr_t>(static_cast<u32>(level))});
}

s32 KzNetContext::signOut(u32* sequenceOut) {
    return mQueue.push(sequenceOut, REQUEST_SIGN_OUT,
                       KzNetRequestQueue::FLAG_NEED_ANSWER | KzNetRequestQueue::FLAG_FINALIZE);
}

void KzNetContext::update() {
    followFatal(getRoot(), ERROR_NO_ROOT);
    mQueue.update();
}

void KzNetContext::waitQueue() {
    while (mQueue.isBusy()) {
        if (KzNetRoot* root = getRoot()) root->tick(this);
        update();
        if (mQueue.isBusy()) Sleep(17);
    }
}

void KzNetContext::close() {
    mClosing = true;
    if (mQueue.isBusy()) {
        setFatal(ERROR_CLOSING, 0, KZ_NET_NO_NATIVE);
        waitQueue();
    }
    if (mSignedIn) {
        mQueue.push(nullptr, REQUEST_SIGN_OUT, KzNetRequestQueue::FLAG_FINALIZE);
        waitQueue();
    }
}

// ---- address and link queries ----

bool KzNetContext::hasLocalAddress() {
    KzNetPlatformState* platform = mpSet->mpPlatformState;
    return platform && platform->hasAddress();
}

bool KzNetContext::isLinkUp() {
    KzNetPlatformState* platform = mpSet->mpPlatformState;
    return platform && platform->isLinkUp();
}

s32 KzNetContext::getAddressCount() {
    KzNetPlatformState* platform = mpSet->mpPlatformState;
    return platform ? platform->getAddressCount() : 0;
}

bool KzNetContext::getAddress(s32 index, u32* out) {
    KzNetPlatformState* platform = mpSet->mpPlatformState;
    return platform && platform->getAddress(index, out);
}

s32 KzNetContext::getAdapterCount() {
    KzNetPlatformState* platform = mpSet->mpPlatformState;
    return platform ? platform->getAdapterCount() : 0;
}

bool KzNetContext::getPhysicalAddress(s32 index, u64* out) {
    KzNetPlatformState* platform = mpSet->mpPlatformState;
    return platform && platform->getPhysicalAddress(index, out);
}

void KzNetContext::selectAddress(s32 index) {
    if (KzNetPlatformState* platform = mpSet->mpPlatformState) platform->selectAddress(index);
}

s32 KzNetContext::getSelectedAddress() {
    KzNetPlatformState* platform = mpSet->mpPlatformState;
    return platform ? platform->getSelectedAddress() : 0;
}

s32 KzNetContext::stepSignOut(KzNetRequest* request) {
    if (request->mPhase != 0) return 0;
    mIsStartSucceed = false;
    reportSignOff(request);
    return 1;
}

// ---- the request handler ----

bool KzNetContext::canStart(KzNetRequest* request) {
    if (request->mId == REQUEST_SIGN_IN) return !mQueue.isRunning(REQUEST_SIGN_OUT);
    if (request->mId == REQUEST_SIGN_OUT) return !mQueue.isRunning(REQUEST_SIGN_IN);
    return true;
}

s32 KzNetContext::onStart(KzNetRequest* request) {
    if (!getRoot() && !isFatal()) setFatal(ERROR_NO_ROOT, 0, KZ_NET_NO_NATIVE);
    if (!isFatal()) return 0;
    request->copyFatalFrom(this);
    return request->mId == REQUEST_SIGN_IN ? -1 : 0;
}

s32 KzNetContext::step(KzNetRequest* request) {
    if (request->mId == REQUEST_SIGN_IN) return stepSignIn(request);
    if (request->mId == REQUEST_SIGN_OUT) return stepSignOut(request);
    return 0;
}

void KzNetContext::onFinish(KzNetRequest* request) { mSignedIn = request->mId != REQUEST_SIGN_OUT; }

void KzNetContext::notify(KzNetRequest* request) {
    if (request->mId != REQUEST_SIGN_IN) return;
    KzNetErrorRecord error;
    request->getFatal(&error);
    reportSignInError(request, &error);
}

// ---- reports ----

void KzNetContext::reportSignInChange(s32 level, const KzNetErrorRecord* error) {
    Lock guard(this);
    if (mpListener && !isFatal()) mpListener->onSignInChange(level, error);
}

void KzNetContext::reportFriendListChange() {
    Lock guard(this);
    if (mpListener && !isFatal()) mpListener->onFriendListChange(&mFriendList);
}

void KzNetContext::reportInviteAccept() {
    Lock guard(this);
    if (mpListener && !isFatal()) mpListener->onInviteAccept();
}

void KzNetContext::reportInviteData(const KzNetSessionRecord& record) {
    Lock guard(this);
    if (mpListener && !isFatal()) mpListener->onInviteData(&record, sizeof(record));
}

void KzNetContext::reportInviteError(const KzNetErrorRecord* error) {
    if (KzNetServiceError* holder = mpSet->mpServiceError) holder->add(3, error);
    Lock guard(this);
    if (mpListener && !isFatal()) mpListener->onInviteError(error);
}

void KzNetContext::reportSignInDone(KzNetRequest* request, s32 level) {
    if (!request->mIsNeedAnswer) return;
    Lock guard(this);
    if (!mpListener) return;
    if (isFatal()) {
        KzNetErrorRecord fatal;
        getFatal(&fatal);
        mpListener->onSignInError(request->mSequence, &fatal);
    } else {
        mpListener->onSignInDone(request->mSequence, level);
    }
}

bool KzNetContext::refuseSignInToLevelZero(KzNetRequest* request, s32 level) {
    if (level != 0) return false;
    request->setFatal(ERROR_LEVEL_ZERO, 0, KZ_NET_NO_NATIVE);
    KzNetErrorRecord error;
    request->getFatal(&error);
    reportSignInError(request, &error);
    return true;
}

void KzNetContext::reportSignInError(KzNetRequest* request, const KzNetErrorRecord* error) {
    if (KzNetServiceError* holder = mpSet->mpServiceError) holder->add(1, error);
    if (!request->mIsNeedAnswer) return;
    Lock guard(this);
    if (!mpListener) return;
    // A fatal context answers with its own record.
    if (isFatal()) {
        KzNetErrorRecord fatal;
        getFatal(&fatal);
        mpListener->onSignInError(request->mSequence, &fatal);
    } else {
        mpListener->onSignInError(request->mSequence, error);
    }
}

void KzNetContext::reportSignOff(KzNetRequest* request) {
    if (!request->mIsNeedAnswer) return;
    // Also from a fatal context: the user context waits for it to let go.
    Lock guard(this);
    if (mpListener) mpListener->onSignOff(request->mSequence);
}

void KzNetContext::raiseFatal(s32 no, s32 priority) {
    const KzNetErrorRecord record{no, 0, KZ_NET_NO_NATIVE};
    setFatalError(&record);
    if (KzNetServiceError* holder = mpSet->mpServiceError) holder->add(priority, &record);
}
