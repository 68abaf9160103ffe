#include "engine/network_service/KzNetObject.h"

#include <atomic>

#include "engine/core/KzPropertyList.h"

KZ_DTI_DEFINE(KzNetObject, KzObject, 0, 0);

KzNetObject::KzNetObject() = default;

KzNetObject::~KzNetObject() = default;

void KzNetObject::createProperty(KzPropertyList* list) {
    using P = KzProperty;
    list->add(P::group("NetObject-Common-Instance"));
    list->add(P::field("mIsThreadSafe", P::ATTR_READONLY, this, &mIsThreadSafe));
    list->add(P::field("mLockCount", P::ATTR_READONLY, this, &mLockCount));
    list->add(P::field("mFatal.mNo", 0, this, &mFatal.mNo));
    list->add(P::field("mFatal.mCause", 0, this, &mFatal.mCause));
    list->add(P::field("mFatal.mNative", 0, this, &mFatal.mNative));
    list->add(P::groupEnd());
}

bool KzNetObject::isFatal() {
    // Another thread may be storing the record: the number is read in one piece.
    return std::atomic_ref<s32>(mFatal.mNo).load(std::memory_order_acquire) != 0;
}

void KzNetObject::getFatal(KzNetErrorRecord* out) {
    if (!out) return;
    Lock guard(this);
    *out = mFatal;
}

void KzNetObject::clearFatal() {
    Lock guard(this);
    mFatal.mCause = 0;
    mFatal.mNative = 0;
    std::atomic_ref<s32>(mFatal.mNo).store(0, std::memory_order_release);
}

void KzNetObject::setFatal(s32 no, s32 cause, s32 native) {
    Lock guard(this);
    if (isFatal()) return;
    mFatal.mCause = cause;
    mFatal.mNative = native;
    std::atomic_ref<s32>(mFatal.mNo).store(no, std::memory_order_release);
}

void KzNetObject::setFatalError(const KzNetErrorRecord* record) {
    if (!record) return;
    setFatal(record->mNo, record->mCause, record->mNative);
}

void KzNetObject::copyFatalFrom(KzNetObject* other) {
    if (!other) return;
    KzNetErrorRecord record;
    other->getFatal(&record);
    setFatalError(&record);
}

void KzNetObject::followFatal(KzNetObject* owner, s32 noOwner) {
    if (owner) {
        if (owner->isFatal() && !isFatal()) copyFatalFrom(owner);
    } else if (!isFatal()) {
        setFatal(noOwner, 0, KZ_NET_NO_NATIVE);
    }
}

bool KzNetObject::leaveParent(KzNetObject* held, KzNetObject* parent, s32 noParent) {
    if (!parent || held != parent) return false;
    followFatal(parent, noParent);
    if (!isFatal()) setFatal(noParent, 0, KZ_NET_NO_NATIVE);
    return true;
}

void KzNetObject::lock() {
    if (!mIsThreadSafe) return;
    mCriticalSection.lock();
    ++mLockCount;
}

void KzNetObject::unlock() {
    if (!mIsThreadSafe) return;
    --mLockCount;
    mCriticalSection.unlock();
}
