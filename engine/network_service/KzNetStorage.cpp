#include "engine/network_service/KzNetStorage.h"

#include <cstring>

#include "engine/network_service/KzNetContext.h"
#include "engine/network_service/KzNetRoot.h"
#include "engine/network_service/nNetworkPeerSet.h"
#include "platform/win32/Clock.h"

namespace {

bool isStorageKind(s32 kind) { return kind >= KzNetStorage::REQUEST_ENUMERATE && kind <= KzNetStorage::REQUEST_READ; }

}  // namespace

void KzNetStorageFileEntry::clear() {
    std::memset(mName, 0, sizeof(mName));
    mId = KzNetUniqueId();
    mTime = 0;
}

void KzNetStorageFileTable::clear() {
    mCount = 0;
    for (KzNetStorageFileEntry& entry : mEntry) entry.clear();
}

bool KzNetStorageFileTable::add(const char* name, u64 time) {
    if (mCount >= ENTRY_MAX || !name) return false;
    KzNetStorageFileEntry& entry = mEntry[mCount++];
    std::strncpy(entry.mName, name, KzNetStorageFileEntry::NAME_SIZE - 1);
    entry.mName[KzNetStorageFileEntry::NAME_SIZE - 1] = 0;
    entry.mTime = time;
    return true;
}

KzNetStorage::KzNetStorage(KzNetContext* context)
    : mpSet(&nNetwork::PeerSet::current()), mQueue(this), mpContext(context) {
    if (mpContext) mpContext->addChild(this);
}

KzNetStorage::~KzNetStorage() {
    {
        Lock guard(this);
        if (mpListener) mpListener->onDetach();
    }
    if (mpContext) mpContext->removeChild(this);
}

void KzNetStorage::releaseParent(KzNetObject* parent) {
    Lock guard(this);
    if (leaveParent(mpContext, parent, ERROR_NO_CONTEXT)) mpContext = nullptr;
}

void KzNetStorage::setListener(KzNetStorageListener* listener) {
    Lock guard(this);
    mpListener = listener;
}

void KzNetStorage::clearListener() { setListener(nullptr); }

s32 KzNetStorage::postEnumerate(u32* sequenceOut) {
    return mQueue.post(sequenceOut, REQUEST_ENUMERATE, KzNetRequestQueue::FLAG_NEED_ANSWER, {1});
}

s32 KzNetStorage::postDelete(u32* sequenceOut, const char* name) {
    return mQueue.post(sequenceOut, REQUEST_DELETE, KzNetRequestQueue::FLAG_NEED_ANSWER,
                       {reinterpret_cast<uintptr_t>(name)});
}

s32 KzNetStorage::postOpen(u32* sequenceOut, const char* name) {
    return mQueue.post(sequenceOut, REQUEST_OPEN, KzNetRequestQueue::FLAG_NEED_ANSWER,
                       {reinterpret_cast<uintptr_t>(name)});
}

s32 KzNetStorage::postClose(u32* sequenceOut) {
    return mQueue.post(sequenceOut, REQUEST_CLOSE,
                       KzNetRequestQueue::FLAG_NEED_ANSWER | KzNetRequestQueue::FLAG_FINALIZE);
}

s32 KzNetStorage::postWrite(u32* sequenceOut, const void* data, s32 size) {
    return mQueue.post(sequenceOut, REQUEST_WRITE, KzNetRequestQueue::FLAG_NEED_ANSWER,
                       {reinterpret_cast<uintptr_t>(data), static_cast<uintptr_t>(static_cast<intptr_t>(size))});
}

s32 KzNetStorage::postRead(u32* sequenceOut, void* buffer, s32 size) {
    return mQueue.post(sequenceOut, REQUEST_READ, KzNetRequestQueue::FLAG_NEED_ANSWER,
                       {reinterpret_cast<uintptr_t>(buffer), static_cast<uintptr_t>(static_cast<intptr_t>(size))});
}

bool KzNetStorage::abort(u32 sequence) { return mQueue.abort(sequence); }

void KzNetStorage::waitQueue() {
    while (mQueue.isBusy()) {
        if (KzNetRoot* root = mpSet->mpRoot) root->tick(this);
        update();
        if (mQueue.isBusy()) Sleep(17);
    }
}

void KzNetStorage::close() {
    mClosing = true;
    if (mQueue.isBusy()) {
        setFatal(ERROR_CLOSING, 0, KZ_NET_NO_NATIVE);
        waitQueue();
    }
    if (mOpened) {
        mQueue.push(nullptr, REQUEST_CLOSE, KzNetRequestQueue::FLAG_FINALIZE);
        waitQueue();
    }
}

void KzNetStorage::updateState() {
    followFatal(mpContext, ERROR_NO_CONTEXT);
    if (isFatal() && mState == STATE_NORMAL) mState = STATE_FATAL;
    if (mState == STATE_FATAL) {
        {
            Lock guard(this);
            KzNetErrorRecord fatal;
            getFatal(&fatal);
            if (mpListener) mpListener->onFatal(&fatal);
        }
        if (mOpened) mQueue.push(nullptr, REQUEST_CLOSE, KzNetRequestQueue::FLAG_FINALIZE);
        mState = STATE_CLOSING;
    }
    mQueue.update();
}

void KzNetStorage::checkDead() {
    if (mState != STATE_CLOSING || mQueue.isBusy()) return;
    {
        Lock guard(this);
        if (mpListener) mpListener->onDead();
    }
    mState = STATE_DEAD;
}

bool KzNetStorage::canStart(KzNetRequest* request) {
    auto running = [&](std::initializer_list<s32> kinds) {
        for (s32 kind : kinds)
            if (mQueue.isRunning(kind)) return true;
        return false;
    };
    switch (request->mId) {
        case REQUEST_ENUMERATE:
            return !running({REQUEST_DELETE, REQUEST_CLOSE});
        case REQUEST_DELETE:
            return !running({REQUEST_OPEN, REQUEST_CLOSE, REQUEST_WRITE, REQUEST_READ});
        case REQUEST_OPEN:
            return !running({REQUEST_DELETE, REQUEST_CLOSE, REQUEST_WRITE, REQUEST_READ});
        case REQUEST_CLOSE:
            return !running({REQUEST_ENUMERATE, REQUEST_DELETE, REQUEST_OPEN, REQUEST_WRITE, REQUEST_READ});
        case REQUEST_WRITE:
            return !running({REQUEST_OPEN, REQUEST_CLOSE, REQUEST_READ});
        case REQUEST_READ:
            return !running({REQUEST_OPEN, REQUEST_CLOSE, REQUEST_WRITE});
        default:
            return true;
    }
}

s32 KzNetStorage::onStart(KzNetRequest* request) {
    if (!mpContext && !isFatal()) setFatal(ERROR_NO_CONTEXT, 0, KZ_NET_NO_NATIVE);
    if (!isFatal()) return 0;
    request->copyFatalFrom(this);
    return isStorageKind(request->mId) && request->mId != REQUEST_CLOSE ? -1 : 0;
}

s32 KzNetStorage::step(KzNetRequest* request) {
    switch (request->mId) {
        case REQUEST_ENUMERATE:
            return enumerateFiles(request);
        case REQUEST_DELETE:
            return deleteFile(request);
        case REQUEST_OPEN:
            return openFile(request);
        case REQUEST_CLOSE:
            return closeFile(request);
        case REQUEST_WRITE:
            return writeFile(request);
        case REQUEST_READ:
            return readFile(request);
        default:
            return 0;
    }
}

void KzNetStorage::onFinish(KzNetRequest* request) { mOpened = request->mId != REQUEST_CLOSE; }

template <class Deliver>
void KzNetStorage::answer(KzNetRequest* request, Deliver deliver) {
    if (!request->mIsNeedAnswer || request->mIsAbort) return;
    Lock guard(this);
    if (mpListener) deliver(mpListener);
}

void KzNetStorage::notify(KzNetRequest* request) {
    KzNetErrorRecord error;
    request->getFatal(&error);
    reportFailed(request, &error);
}

void KzNetStorage::reportFailed(KzNetRequest* request, const KzNetErrorRecord* error) {
    const u32 sequence = request->mSequence;
    answer(request, [&](KzNetStorageListener* l) {
        switch (request->mId) {
            case REQUEST_ENUMERATE:
                l->onEnumerateFailed(sequence, error);
                break;
            case REQUEST_DELETE:
                l->onDeleteFailed(sequence, error);
                break;
            case REQUEST_OPEN:
                l->onOpenFailed(sequence, error);
                break;
            case REQUEST_WRITE:
                l->onWriteFailed(sequence, error);
                break;
            case REQUEST_READ:
                l->onReadFailed(sequence, error);
                break;
            default:
                break;  // a failed close reports nothing
        }
    });
}

bool KzNetStorage::reportedFatal(KzNetRequest* request) {
    if (!isFatal()) return false;
    KzNetErrorRecord fatal;
    getFatal(&fatal);
    reportFailed(request, &fatal);
    return true;
}

void KzNetStorage::reportEnumerateDone(KzNetRequest* request, const KzNetStorageFileTable* table) {
    if (reportedFatal(request)) return;
    answer(request, [&](KzNetStorageListener* l) { l->onEnumerateDone(request->mSequence, table); });
}

void KzNetStorage::reportDeleteDone(KzNetRequest* request) {
    if (reportedFatal(request)) return;
    answer(request, [&](KzNetStorageListener* l) { l->onDeleteDone(request->mSequence); });
}

void KzNetStorage::reportOpenDone(KzNetRequest* request) {
    if (reportedFatal(request)) return;
    answer(request, [&](KzNetStorageListener* l) { l->onOpenDone(request->mSequence); });
}

void KzNetStorage::reportCloseDone(KzNetRequest* request) {
    answer(request, [&](KzNetStorageListener* l) { l->onCloseDone(request->mSequence); });
}

void KzNetStorage::reportWriteDone(KzNetRequest* request) {
    if (reportedFatal(request)) return;
    answer(request, [&](KzNetStorageListener* l) { l->onWriteDone(request->mSequence); });
}

void KzNetStorage::reportReadDone(KzNetRequest* request, u32 bytes) {
    if (reportedFatal(request)) return;
    answer(request, [&](KzNetStorageListener* l) { l->onReadDone(request->mSequence, bytes); });
}
