#include "engine/network/nNetworkContext.h"

#include <cstring>

#include "engine/core/KzPropertyList.h"
#include "engine/network_service/KzNetRoot.h"
#include "engine/network_service/nNetworkPeerSet.h"
#include "engine/network/nNetworkRanking.h"
#include "engine/network/nNetworkSession.h"
#include "engine/network/nNetworkStorage.h"
#include "engine/network/sNetwork.h"

KZ_DTI_DEFINE_NAMED(nNetwork::Context, "nNetwork::Context", KzObject, 0, 0, true);

namespace nNetwork {

Context::Context() { reset(); }

Context::~Context() {
    delete mpContext;
    mpContext = nullptr;
}

void Context::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::event<&Context::bootup>("Bootup", this));
    list->add(P::event<&Context::shutdown>("Shutdown", this));
    list->add(P::field("mState", P::ATTR_NOSAVE, this, &mState));
    list->add(P::field("mService", 0, this, &mService));
    list->add(P::field("mOption", 0, this, &mOption));
    list->add(P::field("mUserIndex", 0, this, &mUserIndex));
    list->add(P::field("mReqLevel", 0, this, &mReqLevel));
    list->add(P::group("SERVICE ERROR"));
    list->add(P::field("mServiceError.mNo", 0, this, &mServiceError.mNo));
    list->add(P::field("mServiceError.mCause", 0, this, &mServiceError.mCause));
    list->add(P::field("mServiceError.mNative", 0, this, &mServiceError.mNative));
    list->add(P::groupEnd());
    list->add(P::field("mIsFriendListChange", 0, this, &mIsFriendListChange));
    list->add(P::field("mIsSignInChange", 0, this, &mIsSignInChange));
    list->add(P::field("mInviteState", P::ATTR_NOSAVE, this, &mInviteState));
    list->add(P::objectField("mpContext", P::ATTR_NOSAVE, this, &mpContext, &KzNetObject::DTI));
    list->add(P::objectField("mpFriendList", P::ATTR_NOSAVE, this, &mpFriendList, &KzNetObject::DTI));
}

KzNetRoot* Context::getRoot() const {
    return mpNetwork ? mpNetwork->getCore() : PeerSet::current().mpRoot;
}

void Context::setState(s32 state, const KzNetErrorRecord* error) {
    mState = state;
    if (mpNetwork) mpNetwork->onContextState(mUserIndex, state, error);
}

void Context::bootup() {
    if (mState == STATE_SHUTTING_DOWN || mState == STATE_ERROR) return;
    if (!mpContext) createServiceContext();
    if (!mpContext) return;
    if (mReqLevel != 0) requestSignIn();
}

void Context::createServiceContext() {
    KzNetRoot* root = getRoot();
    mpContext = root ? root->createContext(static_cast<s32>(mUserIndex), mService) : nullptr;
    if (!mpContext) {
        if (mState != STATE_SHUTTING_DOWN && mState != STATE_ERROR) {
            mServiceError = {ERROR_NO_SERVICE, 0, KZ_NET_NO_NATIVE};
            setState(STATE_ERROR, &mServiceError);
        }
        return;
    }
    mpFriendList = mpContext->getFriendList();
    mpContext->setListener(&mListener);
    if (mState != STATE_SIGNED_OUT && mState != STATE_SHUTTING_DOWN && mState != STATE_ERROR && !isServiceFatal())
        setState(STATE_SIGNED_OUT, nullptr);
    mIsSignInChange = true;
}

void Context::requestSignIn() {
    if (mState == STATE_SIGNING_IN) return;
    mServiceError = {};
    if (mState == STATE_SHUTTING_DOWN || mState == STATE_ERROR || isServiceFatal()) return;
    setState(STATE_SIGNING_IN, nullptr);
}

void Context::applySignIn(s32 level, const KzNetErrorRecord* error) {
    if (mIsLevelValid) {
        if (mpContext) {
            const s32 current = mpContext->getLevel();
            if (current < level) level = current;
        }
        if (level > mReqLevel) {
            level = mReqLevel;
        } else if (level < mReqLevel) {
            mReqLevel = level;
        }
    }
    s32 target;
    if (!mIsLevelValid || level == 0) {
        target = STATE_SIGNED_OUT;
    } else if (level == 1) {
        target = STATE_LOCAL;
    } else if (level == 2) {
        target = STATE_ONLINE;
    } else {
        return;
    }
    if (mState == target || mState == STATE_SHUTTING_DOWN || mState == STATE_ERROR || isServiceFatal()) return;
    if (error) mServiceError = *error;
    setState(target, error);
}

Session* Context::connectedSession() const {
    Session* session = mpNetwork ? mpNetwork->getSession(0) : nullptr;
    if (!session || session->mDriver.getState() == SessionDriver::STATE_NONE || session->mUserIndex != mUserIndex)
        return nullptr;
    return session;
}

nRanking::Object* Context::ranking() const { return mpNetwork ? mpNetwork->getRanking() : nullptr; }

void Context::shutdown() {
    if (mState == STATE_NONE || mState == STATE_SHUTTING_DOWN) return;
    if (Session* session = connectedSession()) session->close();
    nRanking::Object* rank = ranking();
    if (rank && rank->isRequestRunning(mUserIndex)) rank->abortRequest();
    setState(STATE_SHUTTING_DOWN, nullptr);
}

void Context::reset() {
    if (mpContext && mpNetwork) {
        // Services made on the service context cannot outlive it. A session
        // on it is closed while the context still serves its leave.
        for (u32 slot = 0; slot < sNetwork::SESSION_NUM; ++slot) {
            Session* session = mpNetwork->getSession(slot);
            KzNetSession* service = session ? session->mDriver.getService() : nullptr;
            if (service && service->getContext() == mpContext) session->close();
        }
        if (nRanking::Object* rank = ranking()) rank->onContextGone(mpContext);
        if (Storage* storage = mpNetwork->getStorage()) storage->releaseContext(mpContext);
    }
    delete mpContext;
    mpContext = nullptr;
    mpFriendList = nullptr;
    mServiceError = {};
    mSignInRequest = 0;
    mSignOutRequest = 0;
    mIsLevelValid = false;
    mIsSignedOn = false;
    mIsFriendListChange = false;
    mIsSignInChange = false;
    clearInvite();
    if (mState != STATE_NONE) setState(STATE_NONE, nullptr);
}

void Context::update() {
    mIsFriendListChange = false;
    mIsSignInChange = false;
    if (mpContext) {
        mpContext->update();
        if (mpContext->isFatal()) {
            mIsLevelValid = false;
            KzNetErrorRecord fatal;
            mpContext->getFatal(&fatal);
            if (mState != STATE_ERROR && mState != STATE_SHUTTING_DOWN) {
                mServiceError = fatal;
                setState(STATE_ERROR, &mServiceError);
            }
            if (mInviteState == 1 || mInviteState == 2) {
                mInviteResult = fatal;
                mInviteState = 3;
            }
        }
    }
    if (mIsSignInChange && (mInviteState == 1 || mInviteState == 2) && mpContext) {
        const s32 level = mpContext->getLevel();
        if (level == 1) {
            mInviteResult = mSignInError;
            mInviteState = 3;
        } else if (level == 0) {
            clearInvite();
        }
    }
    switch (mState) {
        case STATE_SIGNING_IN:
            if (mpContext && mSignInRequest == 0) {
                mpContext->signIn(&mSignInRequest, mReqLevel);
                mIsSignedOn = true;
            }
            break;
        case STATE_SHUTTING_DOWN:
            // A service that still holds the step keeps the service context
            // alive even once signed off: it still works on it.
            if (!shutdownStep() && !mIsSignedOn) reset();
            break;
        case STATE_ERROR:
            shutdownStep();
            break;
        default:
            break;
    }
}

bool Context::shutdownStep() {
    if (!mpContext) return false;
    // The user's session is left first.
    bool wait = false;
    if (Session* session = connectedSession()) {
        wait = true;
        if (session->mDriver.getState() != SessionDriver::STATE_LEAVING) session->mDriver.leave();
    }
    // A ranking request that has not asked the store anything yet is dropped;
    // one that has waits for the store's answer.
    nRanking::Object* rank = ranking();
    if (rank && rank->isRequestRunning(mUserIndex)) {
        if (rank->getRequestPhase() == 0) {
            rank->abortRequest();
        } else {
            wait = true;
        }
    }
    // The storage closes what it has open on this service context first.
    Storage* storage = mpNetwork ? mpNetwork->getStorage() : nullptr;
    if (storage && !storage->onContextGone(mpContext)) return true;
    if (!wait && mIsSignedOn && mSignOutRequest == 0) mpContext->signOut(&mSignOutRequest);
    return wait;
}

void Context::getInviteData(void* out) const {
    if (!out) return;
    if (mInviteState == 2) {
        std::memcpy(out, mInviteData, INVITE_DATA_SIZE);
    } else {
        std::memset(out, 0, INVITE_DATA_SIZE);
    }
}

void Context::getInviteResult(KzNetErrorRecord* out) const {
    if (out) *out = mInviteResult;
}

void Context::clearInvite() {
    mInviteState = 0;
    std::memset(mInviteData, 0, sizeof(mInviteData));
    mInviteResult = {};
}

// ---- what the service context reports ----

void Context::Listener::onSignInChange(s32 level, const KzNetErrorRecord* error) {
    Context& c = *mpOwner;
    c.mIsSignInChange = true;
    if (c.mpNetwork) c.mpNetwork->reportError(error);
    if (error) c.mSignInError = *error;
    if (c.mState == STATE_SIGNING_IN) {
        if (c.isServiceFatal()) return;
        if (error) c.mServiceError = *error;
        c.setState(STATE_SIGNING_IN, error);
    } else {
        c.applySignIn(level, error);
    }
}

void Context::Listener::onFriendListChange(KzNetUniqueIdList* list) {
    mpOwner->mIsFriendListChange = true;
    mpOwner->mpFriendList = list;
}

void Context::Listener::onInviteAccept() { mpOwner->mInviteState = 1; }

void Context::Listener::onInviteData(const void* data, u32 size) {
    Context& c = *mpOwner;
    c.mInviteState = 2;
    // What was delivered, and zeros after it.
    const u32 n = data ? (size < INVITE_DATA_SIZE ? size : INVITE_DATA_SIZE) : 0;
    if (n) std::memcpy(c.mInviteData, data, n);
    std::memset(c.mInviteData + n, 0, INVITE_DATA_SIZE - n);
}

void Context::Listener::onInviteError(const KzNetErrorRecord* error) {
    mpOwner->mInviteState = 3;
    mpOwner->mInviteResult = error ? *error : KzNetErrorRecord{};
}

void Context::Listener::onSignInDone(u32, s32 level) {
    Context& c = *mpOwner;
    c.mSignInRequest = 0;
    c.mIsLevelValid = true;
    c.applySignIn(level, nullptr);
}

void Context::Listener::onSignInError(u32, const KzNetErrorRecord* error) {
    Context& c = *mpOwner;
    c.mSignInRequest = 0;
    if (c.mState == STATE_SHUTTING_DOWN || c.mState == STATE_ERROR) return;
    if (error) c.mServiceError = *error;
    c.setState(STATE_ERROR, error);
}

void Context::Listener::onSignOff(u32) { mpOwner->mIsSignedOn = false; }

}  // namespace nNetwork
