#include "engine/network/nNetworkStorage.h"

#include "engine/core/KzPropertyList.h"
#include "engine/core/KzPropertyCall.h"
#include "engine/network_service/KzNetContext.h"
#include "engine/network_service/KzNetRoot.h"
#include "engine/network_service/nNetworkPeerSet.h"
#include "engine/network/sNetwork.h"

KZ_DTI_DEFINE_NAMED(nNetwork::Storage, "nNetwork::Storage", KzObject, 0, 0, true);

namespace nNetwork {

Storage::Storage() : mpSet(&PeerSet::current()) {}

Storage::~Storage() {
    mPendingRead = 0;
    closeService();
    for (ClosingSlot& slot : mClosing) {
        if (!slot.service) continue;
        slot.service->clearListener();
        delete slot.service;
        slot.service = nullptr;
    }
}

void Storage::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    KzObject::createProperty(list);
    list->add(P::field("mState", 0, this, &mState));
    list->add(P::field("mUserIndex", 0, this, &mUserIndex));
    list->add(P::field("mService", 0, this, &mService));
    list->add(P::field("mOption", 0, this, &mOption));
    list->add(P::event<&Storage::close>("close", this));
    list->add(P::event<&Storage::abort>("abort", this));
    list->add(P::objectField("mpStorage", P::ATTR_NOSAVE, this, &mpStorage, &KzNetObject::DTI));
}

void Storage::clearResults() {
    mDeleteDone = mEnumerateDone = mReadDone = mWriteDone = false;
    mBytesRead = 0;
    mError = KzNetErrorRecord();
    mErrorSet = false;
}

void Storage::keepError(const KzNetErrorRecord* error) {
    if (mErrorSet || !error) return;
    mError = *error;
    mErrorSet = true;
}

bool Storage::getError(KzNetErrorRecord* out) const {
    if (mErrorSet && out) *out = mError;
    return mErrorSet;
}

u32 Storage::getClosingCount() const {
    u32 n = 0;
    for (const ClosingSlot& slot : mClosing) n += slot.service ? 1 : 0;
    return n;
}

void Storage::closeService(bool atOnce) {
    if (!mpStorage) return;
    ClosingSlot* free = nullptr;
    if (mPendingRead == 0 && !atOnce) {
        for (ClosingSlot& slot : mClosing) {
            if (!slot.service) {
                free = &slot;
                break;
            }
        }
    }
    if (free) {
        free->service = mpStorage;
        free->context = mpContext;
        free->listener.mOpen = mOpened;
        free->listener.mPending = false;
        mpStorage->setListener(&free->listener);
        if (mOpened) {
            free->listener.mPending = mpStorage->postClose(nullptr) != 0;
        }
    } else {
        // No room, or a read still holds the caller's buffer: closed here
        // and now (the storage drains its queue as it goes).
        mpStorage->clearListener();
        delete mpStorage;
    }
    mpStorage = nullptr;
    mpContext = nullptr;
    mPendingOpen = mPendingRead = 0;
    mOpened = false;
    mCloseRequested = false;
}

void Storage::setUser(u32 userIndex, s32 service, s32 option) {
    if (service == 0) {
        sNetwork* network = mpSet->mpNetwork;
        service = network ? network->getService() : 0;
        if (service == 0) return;
    }
    if (userIndex != mUserIndex || service != mService || option != mOption || mState != STATE_CLOSED) closeService();
    mUserIndex = userIndex;
    mService = service;
    mOption = option;
    clearResults();
    mState = STATE_CLOSED;
}

bool Storage::open(const char* name) {
    if (mState != STATE_CLOSED) return false;
    if (!mpStorage) {
        sNetwork* network = mpSet->mpNetwork;
        KzNetRoot* root = mpSet->mpRoot;
        if (!network || !root) return false;
        const s32 service = mService ? mService : network->getService();
        const s32 option = mService ? mOption : network->getOption();
        KzNetContext* context = network->findContext(mUserIndex, service);
        KzNetStorage* storage = context ? root->createStorage(context, service, static_cast<u32>(option)) : nullptr;
        if (!storage) return false;
        storage->setListener(&mListener);
        mpStorage = storage;
        mpContext = context;
    }
    clearResults();
    mpStorage->postOpen(&mPendingOpen, name);
    mOpened = true;
    mState = STATE_OPEN;
    return true;
}

bool Storage::read(void* buffer, s32 size) {
    if (mState != STATE_OPEN || !mpStorage) return false;
    clearResults();
    mpStorage->postRead(&mPendingRead, buffer, size);
    mState = STATE_READING;
    return true;
}

void Storage::close() {
    closeService();
    mClosedThisFrame = true;
    mState = STATE_CLOSED;
}

void Storage::abort() {
    if (!mpStorage) return;
    if (mPendingOpen) mpStorage->abort(mPendingOpen);
    if (mPendingRead) mpStorage->abort(mPendingRead);
}

bool Storage::onContextGone(KzNetContext* context) {
    if (mpStorage && mpContext == context) {
        mPendingRead = 0;
        closeService();
    }
    for (const ClosingSlot& slot : mClosing)
        if (slot.service && slot.context == context) return false;
    return true;
}

void Storage::releaseContext(KzNetContext* context) {
    if (!context) return;
    if (mpStorage && mpContext == context) closeService(true);
    for (ClosingSlot& slot : mClosing) {
        if (!slot.service || slot.context != context) continue;
        slot.service->clearListener();
        delete slot.service;
        slot.service = nullptr;
        slot.context = nullptr;
    }
}

void Storage::update() {
    mClosedThisFrame = false;
    if (mpStorage) {
        mpStorage->update();
        if (mCloseRequested && mPendingRead == 0) {
            closeService();
            if (mState != STATE_CLOSED) {
                mClosedThisFrame = true;
                mState = STATE_CLOSED;
            }
        }
    }
    for (ClosingSlot& slot : mClosing) {
        if (!slot.service) continue;
        slot.service->update();
        if (!slot.listener.mOpen && !slot.listener.mPending) {
            slot.service->clearListener();
            delete slot.service;
            slot.service = nullptr;
            slot.context = nullptr;
        }
    }
}

// ---- the service's reports ----

void Storage::ServiceListener::onFatal(const KzNetErrorRecord* error) {
    mOwner->mPendingOpen = mOwner->mPendingRead = 0;
    mOwner->mCloseRequested = true;
    mOwner->keepError(error);
}
void Storage::ServiceListener::onEnumerateDone(u32, const KzNetStorageFileTable* table) {
    mOwner->mEnumerateDone = true;
    if (table) {
        mOwner->mFileList.clear();
        mOwner->mFileList.mCount = table->mCount;
        for (u32 i = 0; i < table->mCount && i < KzNetStorageFileTable::ENTRY_MAX; ++i)
            mOwner->mFileList.mEntry[i] = table->mEntry[i];
    }
    mOwner->mState = STATE_CLOSED;
}
void Storage::ServiceListener::onEnumerateFailed(u32, const KzNetErrorRecord* error) {
    mOwner->mEnumerateDone = true;
    mOwner->keepError(error);
    mOwner->mState = STATE_CLOSED;
}
void Storage::ServiceListener::onDeleteDone(u32) {
    mOwner->mDeleteDone = true;
    mOwner->mState = STATE_CLOSED;
}
void Storage::ServiceListener::onDeleteFailed(u32, const KzNetErrorRecord* error) {
    mOwner->mDeleteDone = true;
    mOwner->keepError(error);
    mOwner->mState = STATE_CLOSED;
}
void Storage::ServiceListener::onOpenDone(u32) { mOwner->mPendingOpen = 0; }
void Storage::ServiceListener::onOpenFailed(u32, const KzNetErrorRecord* error) {
    mOwner->mPendingOpen = 0;
    mOwner->keepError(error);
}
void Storage::ServiceListener::onCloseDone(u32) { mOwner->mOpened = false; }
void Storage::ServiceListener::onWriteDone(u32) {
    mOwner->mWriteDone = true;
    mOwner->mState = STATE_OPEN;
}
void Storage::ServiceListener::onWriteFailed(u32, const KzNetErrorRecord* error) {
    mOwner->mWriteDone = true;
    mOwner->mCloseRequested = true;
    mOwner->keepError(error);
}
void Storage::ServiceListener::onReadDone(u32, u32 bytes) {
    mOwner->mPendingRead = 0;
    mOwner->mBytesRead = bytes;
    mOwner->mReadDone = true;
    mOwner->mState = STATE_OPEN;
}
void Storage::ServiceListener::onReadFailed(u32, const KzNetErrorRecord* error) {
    mOwner->mPendingRead = 0;
    mOwner->mReadDone = true;
    mOwner->mCloseRequested = true;
    mOwner->keepError(error);
}

}  // namespace nNetwork
